#include "platform/state/family.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/provider_container.h"
#include "platform/state/state_holder.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace zv::platform::state;
using namespace Qt::StringLiterals;

namespace {

// A notifier in the shape screens use: a holder with operations that change its state.
class Counter : public StateHolder<int> {
public:
    explicit Counter(QString owner) : owner_(std::move(owner)) {}
    void increment() { set(value() + 1); }
    const QString& owner() const { return owner_; }

private:
    QString owner_;
};

} // namespace

TEST(NotifierProvider, HolderChangeNotifiesListenersAndRebuildsWatchersWithoutANewHolder)
{
    int holders = 0;
    NotifierProvider<Counter> counter([&](Ref&) {
        ++holders;
        return std::make_unique<Counter>(u"me"_s);
    });
    Provider<QString> badge([&](Ref& ref) { return QString::number(ref.watch(counter).value()); });
    ProviderContainer container;
    int calls = 0;
    auto subscription = container.listen(counter, [&] { ++calls; });
    auto badgeSubscription = container.listen(badge, [] {});

    container.read(counter).increment();
    container.read(counter).increment();

    EXPECT_EQ(calls, 2);
    EXPECT_EQ(container.read(badge), u"2"_s);
    EXPECT_EQ(holders, 1);
}

TEST(NotifierProvider, DependencyChangeReplacesTheHolder)
{
    NotifierProvider<StateHolder<QString>> userId(
        [](Ref&) { return std::make_unique<StateHolder<QString>>(u"@a:x"_s); });
    NotifierProvider<Counter> timeline([&](Ref& ref) { return std::make_unique<Counter>(ref.watch(userId).value()); });
    ProviderContainer container;
    int calls = 0;
    auto subscription = container.listen(timeline, [&] { ++calls; });
    QPointer<Counter> first = &container.read(timeline);
    first->increment();
    calls = 0;

    container.read(userId).set(u"@b:x"_s);

    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(container.read(timeline).owner(), u"@b:x"_s);
    EXPECT_EQ(container.read(timeline).value(), 0);
}

TEST(NotifierProvider, HolderInvalidatedWhileItSignalsIsDeletedAfterTheSignal)
{
    NotifierProvider<Counter> counter([](Ref&) { return std::make_unique<Counter>(u"me"_s); });
    ProviderContainer container;
    // A listener that resets a counter that went up: the holder being dropped is the one signalling.
    auto subscription = container.listen(counter, [&] {
        if (container.read(counter).value() > 0)
            container.invalidate(counter);
    });
    QPointer<Counter> first = &container.read(counter);

    first->increment();

    ASSERT_FALSE(first.isNull()); // still inside its own signal when the listener ran
    EXPECT_NE(&container.read(counter), first.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}
