// The wrapper that releases what its child holds once the child leaves the view tree: exactly once, whether the
// wrapper is destroyed, taken out of its window, or both.
#include "shared/widgets/dispose_on_unmount.h"

#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(DisposeOnUnmount, ShowsItsChildAndDisposesOnceWhenDestroyed)
{
    int disposed = 0;
    QWidget window;
    auto* field = new QLineEdit;
    auto* wrapper = new DisposeOnUnmount([&] { ++disposed; }, field, &window);
    window.show();
    EXPECT_EQ(field->parentWidget(), wrapper);
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(disposed, 0);
    delete wrapper;
    EXPECT_EQ(disposed, 1);
}

TEST(DisposeOnUnmount, TakingItOutOfItsWindowDisposesAndDestroyingItLaterDoesNotAgain)
{
    int disposed = 0;
    QWidget window;
    auto* wrapper = new DisposeOnUnmount([&] { ++disposed; }, new QLineEdit, &window);
    wrapper->setParent(nullptr);
    EXPECT_EQ(disposed, 1);
    EXPECT_TRUE(wrapper->isDisposed());
    delete wrapper;
    EXPECT_EQ(disposed, 1);
}

TEST(DisposeOnUnmount, ClosingTheWindowDisposesWithItsChildStillThere)
{
    QString seen;
    {
        QWidget window;
        auto* field = new QLineEdit(QStringLiteral("bí mật"));
        QPointer<QLineEdit> watched = field;
        new DisposeOnUnmount([&] {
            // The child is still alive while the callback runs, so it can release what it holds.
            if (watched)
                seen = watched->text();
            watched->clear();
        }, field, &window);
    }
    EXPECT_EQ(seen, QStringLiteral("bí mật"));
}

} // namespace
} // namespace zv
