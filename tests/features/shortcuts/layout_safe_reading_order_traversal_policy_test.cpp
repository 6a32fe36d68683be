#include "features/shortcuts/logic/layout_safe_reading_order_traversal_policy.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using shortcuts::LayoutSafeReadingOrderTraversalPolicy;

// A page that moves focus with the policy, as the root view installs it.
class Page : public QWidget
{
protected:
    bool focusNextPrevChild(bool next) override
    {
        return LayoutSafeReadingOrderTraversalPolicy::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
    }
};

// Buttons placed by hand, created in an order unlike where they stand.
class TraversalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page.resize(400, 300);
        bottomRight = place(u"bottom right"_s, QRect(220, 200, 120, 30));
        topRight = place(u"top right"_s, QRect(220, 12, 120, 30)); // a little lower than top left: same row
        middle = place(u"middle"_s, QRect(100, 100, 120, 30));
        topLeft = place(u"top left"_s, QRect(20, 10, 120, 30));
        page.show();
        page.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    }

    QPushButton* place(const QString& name, const QRect& geometry)
    {
        auto* button = new QPushButton(name, &page);
        button->setObjectName(name);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setGeometry(geometry);
        return button;
    }

    // The names of the widgets that Tab (or Shift+Tab) visits from the first focus on.
    QStringList tabOrder(int steps, bool forward = true)
    {
        QStringList visited;
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &page,
                            forward ? Qt::Key_Tab : Qt::Key_Backtab);
            visited.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        return visited;
    }

    Page page;
    QPushButton* bottomRight = nullptr;
    QPushButton* topRight = nullptr;
    QPushButton* middle = nullptr;
    QPushButton* topLeft = nullptr;
};

TEST_F(TraversalTest, TabVisitsRowsTopToBottomAndLeftToRightAndWraps)
{
    topLeft->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(tabOrder(4), (QStringList{u"top right"_s, u"middle"_s, u"bottom right"_s, u"top left"_s}));
    EXPECT_EQ(tabOrder(2, false), (QStringList{u"bottom right"_s, u"middle"_s}));
}

TEST_F(TraversalTest, WidgetsWithoutLaidOutGeometryComeLastInTheirGivenOrder)
{
    // Two fields that have no size yet, created after the buttons.
    auto* pendingA = new QLineEdit(&page);
    pendingA->setObjectName(u"pending a"_s);
    pendingA->setGeometry(0, 0, 0, 0);
    auto* pendingB = new QLineEdit(&page);
    pendingB->setObjectName(u"pending b"_s);
    pendingB->setGeometry(10, 0, 0, 0);
    pendingA->show();
    pendingB->show();
    EXPECT_FALSE(LayoutSafeReadingOrderTraversalPolicy::hasLaidOutGeometry(pendingA));
    EXPECT_TRUE(LayoutSafeReadingOrderTraversalPolicy::hasLaidOutGeometry(middle));

    const QList<QWidget*> given = {pendingB, bottomRight, pendingA, topLeft, middle, topRight};
    EXPECT_EQ(LayoutSafeReadingOrderTraversalPolicy::sortDescendants(given, &page),
              (QList<QWidget*>{topLeft, topRight, middle, bottomRight, pendingB, pendingA}));

    topLeft->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(tabOrder(6), (QStringList{u"top right"_s, u"middle"_s, u"bottom right"_s, u"pending a"_s, u"pending b"_s,
                                        u"top left"_s}));
}

TEST_F(TraversalTest, HiddenAndDisabledWidgetsAreSkipped)
{
    middle->hide();
    topRight->setEnabled(false);
    EXPECT_EQ(LayoutSafeReadingOrderTraversalPolicy::focusableDescendants(&page).size(), 2);
    topLeft->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(tabOrder(2), (QStringList{u"bottom right"_s, u"top left"_s}));
}

TEST(TraversalPolicy, AScopeWithNothingToFocusLeavesTheFocusAlone)
{
    QWidget scope;
    scope.resize(100, 100);
    scope.show();
    EXPECT_FALSE(LayoutSafeReadingOrderTraversalPolicy::moveFocus(&scope, true));
    EXPECT_FALSE(LayoutSafeReadingOrderTraversalPolicy::hasLaidOutGeometry(nullptr));
}

} // namespace
} // namespace zv
