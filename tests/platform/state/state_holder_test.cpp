#include "platform/state/state_holder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zv::platform::state;
using namespace Qt::StringLiterals;

namespace {

struct Opaque { // deliberately without operator==
    int n = 0;
};

} // namespace

TEST(StateHolder, SignalsOnlyWhenAComparableValueChanges)
{
    StateHolder<QString> holder(u"a"_s);
    QSignalSpy spy(&holder, &StateHolderBase::changed);

    holder.set(u"a"_s);
    EXPECT_EQ(spy.count(), 0);

    holder.set(u"b"_s);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(holder.value(), u"b"_s);
}

TEST(StateHolder, SignalsEverySetOfAValueThatCannotBeCompared)
{
    StateHolder<Opaque> holder(Opaque{1});
    QSignalSpy spy(&holder, &StateHolderBase::changed);

    holder.set(Opaque{1});
    holder.set(Opaque{1});

    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(holder.value().n, 1);
}
