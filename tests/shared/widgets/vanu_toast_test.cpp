#include "shared/widgets/vanu_toast.h"

#include "tests/core/ui_logic/test_printers.h"
#include "tests/shared/widgets/widget_test_support.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zv::VanuToast;

namespace {

class Toast : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window_.setPalette(zv::test::darkPalette());
        window_.resize(800, 600);
        window_.show();
    }

    void TearDown() override { VanuToast::show(nullptr, {}); }

    QWidget window_;
};

TEST_F(Toast, SecondToastReplacesTheFirstAndKeepsItsOwnTime)
{
    VanuToast::show(&window_, u"Đã sao chép toàn bộ tin nhắn"_s);
    QPointer<QWidget> first = VanuToast::current();
    ASSERT_TRUE(first);
    QTest::qWait(500);

    VanuToast::show(&window_, u"Lỗi mở chat: hết thời gian"_s);
    QPointer<QWidget> second = VanuToast::current();
    ASSERT_TRUE(second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_EQ(VanuToast::shownLines(), QStringList{u"Lỗi mở chat: hết thời gian"_s});

    // The first toast's timer would have fired 1300 ms into the second one: it must not take the second away.
    QTest::qWait(1600);
    EXPECT_EQ(VanuToast::current(), second.data());
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([] { return VanuToast::current() == nullptr; }, 600));
}

TEST_F(Toast, WithoutAWindowNothingShowsAndThePreviousGoes)
{
    VanuToast::show(&window_, u"trước"_s);
    ASSERT_TRUE(VanuToast::current());
    VanuToast::show(nullptr, u"sau"_s);
    EXPECT_EQ(VanuToast::current(), nullptr);
}

TEST_F(Toast, SitsBelowTheTopInset)
{
    VanuToast::show(&window_, u"không có lề"_s);
    QTest::qWait(VanuToast::kEntranceMs + 60);
    EXPECT_EQ(VanuToast::boxGeometry().top(), 24);

    window_.setContentsMargins(0, 28, 0, 0);
    VanuToast::show(&window_, u"có lề trên 28"_s);
    QTest::qWait(VanuToast::kEntranceMs + 60);
    EXPECT_EQ(VanuToast::boxGeometry().top(), 38);
    EXPECT_NEAR(VanuToast::boxGeometry().center().x(), window_.width() / 2, 1);
    EXPECT_LE(VanuToast::boxGeometry().width(), 440);
}

TEST_F(Toast, LongTextIsCutToTwoLines)
{
    const QString text = QStringList(30, u"một đoạn thông báo rất dài"_s).join(u' ');
    VanuToast::show(&window_, text);
    const QStringList lines = VanuToast::shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(u"…"_s));
    EXPECT_LE(VanuToast::boxGeometry().width(), 440);
}

TEST_F(Toast, TapRemovesIt)
{
    VanuToast::show(&window_, u"chạm để đóng"_s);
    QTest::qWait(VanuToast::kEntranceMs + 60);
    QWidget* toast = VanuToast::current();
    ASSERT_TRUE(toast);
    QTest::mouseClick(toast, Qt::LeftButton, {}, toast->mapFromParent(VanuToast::boxGeometry().center()));
    EXPECT_EQ(VanuToast::current(), nullptr);
}

} // namespace
