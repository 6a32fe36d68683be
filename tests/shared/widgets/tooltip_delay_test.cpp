// Tooltips woken after a widget's own wait: places of a painted widget, each with its wait, duration and placement,
// on the offscreen platform with real pointer moves and the real tooltip window.
#include "shared/widgets/tooltip_delay.h"

#include "tests/support/shown_text.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zv::test::waitUntil;

namespace zv {
namespace {

using Clock = std::chrono::steady_clock;

// The visible tooltip window, if any.
QWidget* tipWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == u"qtooltip_label"_s && top->isVisible())
            return top;
    }
    return nullptr;
}

class ToolTipSpots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QToolTip::hideText();
        ASSERT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }, 2s));
        widget.setGeometry(100, 200, 400, 200);
        widget.show();
        QCoreApplication::processEvents();
        setToolTipSpots(&widget, [this](QPoint at) {
            for (const ToolTipSpot& spot : spots) {
                if (spot.region.contains(at))
                    return spot;
            }
            return ToolTipSpot{};
        });
        // The pointer starts over an empty place.
        QTest::mouseMove(&widget, QPoint(390, 190));
    }
    void TearDown() override { QToolTip::hideText(); }

    // Rests the pointer on `at` until the tip shows: how long that took, or none.
    std::optional<std::chrono::milliseconds> restOn(QPoint at, std::chrono::milliseconds limit = 3s)
    {
        const auto start = Clock::now();
        QTest::mouseMove(&widget, at);
        if (!waitUntil([] { return QToolTip::isVisible(); }, limit))
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }

    QWidget widget;
    std::vector<ToolTipSpot> spots;
};

struct WaitCase
{
    const char* name;
    int wakeMs;
};

class ToolTipWaits : public ToolTipSpots, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(ToolTipWaits, ShowAfterTheSpotsOwnRest)
{
    const int platform = widget.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &widget);
    const int wait = GetParam().wakeMs >= 0 ? GetParam().wakeMs : platform;
    spots = {ToolTipSpot{u"👍  Lan, Minh"_s, QRect(40, 60, 50, 26), GetParam().wakeMs}};
    const auto took = restOn(QPoint(60, 70));
    ASSERT_TRUE(took);
    EXPECT_EQ(QToolTip::text(), u"👍  Lan, Minh"_s);
    // Timers may fire a few per cent early, never much.
    EXPECT_GE(took->count(), wait * 9 / 10);
    if (GetParam().wakeMs >= 0 && GetParam().wakeMs < platform)
        EXPECT_LT(took->count(), platform);
}

INSTANTIATE_TEST_SUITE_P(Table, ToolTipWaits, ::testing::Values(
    WaitCase{"chip", 150}, WaitCase{"quick_bar", 300}, WaitCase{"platform", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A reaction's tip names the people who reacted, by the names they chose.
TEST_F(ToolTipSpots, ShowTheirTextAsWritten)
{
    spots = {ToolTipSpot{u"👍  <b>Lan</b>, <i>Minh</i>"_s, QRect(40, 60, 50, 26), 0}};
    ASSERT_TRUE(restOn(QPoint(60, 70)));
    auto* label = qobject_cast<QLabel*>(tipWindow());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(test::shownText(label->text(), label->textFormat()), u"👍  <b>Lan</b>, <i>Minh</i>"_s);
}

TEST_F(ToolTipSpots, AboveTheSpotForItsDurationThenGone)
{
    spots = {ToolTipSpot{u"❤️  Bạn"_s, QRect(40, 60, 50, 26), 150, 3000, true}};
    ASSERT_TRUE(restOn(QPoint(60, 70)));
    QWidget* tip = tipWindow();
    ASSERT_TRUE(tip);
    EXPECT_LE(tip->geometry().bottom(), widget.mapToGlobal(QPoint(40, 60)).y());
    // Still up after two seconds, gone by its three (the platform keeps short texts for ten).
    EXPECT_FALSE(waitUntil([] { return !QToolTip::isVisible(); }, 2s));
    EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }, 2500ms));
}

TEST_F(ToolTipSpots, MovesInsideASpotKeepItsWaitAndAnotherSpotWaitsAfresh)
{
    spots = {ToolTipSpot{u"Trả lời"_s, QRect(40, 60, 24, 24), 300},
             ToolTipSpot{u"Thích"_s, QRect(68, 60, 24, 24), 300}};
    const auto start = Clock::now();
    QTest::mouseMove(&widget, QPoint(45, 65));
    ASSERT_FALSE(waitUntil([] { return QToolTip::isVisible(); }, 150ms));
    // A small move inside the control does not start the wait again.
    QTest::mouseMove(&widget, QPoint(50, 70));
    ASSERT_TRUE(waitUntil([] { return QToolTip::isVisible(); }, 3s));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 150 + 300 * 19 / 20);
    EXPECT_EQ(QToolTip::text(), u"Trả lời"_s);
    // The next control names itself after its own rest.
    const auto next = Clock::now();
    QTest::mouseMove(&widget, QPoint(80, 70));
    ASSERT_TRUE(waitUntil([] { return QToolTip::isVisible() && QToolTip::text() == u"Thích"_s; }, 3s));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - next).count(), 300 * 9 / 10);
    // An empty place closes it (after the platform's short fade-out wait); a press stops a wait.
    QTest::mouseMove(&widget, QPoint(200, 150));
    EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }, 1s));
    QTest::mouseMove(&widget, QPoint(45, 65));
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(45, 65));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(45, 65));
    EXPECT_FALSE(waitUntil([] { return QToolTip::isVisible(); }, 600ms));
}

// Names from other users go into tooltips as written: the real tooltip window draws no markup of theirs.
TEST(PlainToolTip, TheTooltipWindowShowsTheTextAsWritten)
{
    QWidget widget;
    widget.resize(200, 100);
    widget.show();
    for (const QString& text : {u"<b>x</b>"_s, u"<img src=\"a.png\"> & <i>Tên</i>"_s, u"R&D &lt; QA"_s,
             u"Laptop Công Ty"_s}) {
        QToolTip::showText(widget.mapToGlobal(QPoint(20, 20)), plainToolTip(text), &widget);
        ASSERT_TRUE(waitUntil([] { return tipWindow() != nullptr; }, 2s)) << text.toStdString();
        auto* label = qobject_cast<QLabel*>(tipWindow());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(test::shownText(label->text(), label->textFormat()), text) << text.toStdString();
        QToolTip::hideText();
        ASSERT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }, 2s));
    }
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

} // namespace
} // namespace zv
