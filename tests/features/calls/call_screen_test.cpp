#include "features/calls/call_button.h"
#include "features/calls/call_glyphs.h"
#include "features/calls/call_screen.h"

#include "tests/features/discover/shell_screen_test_support.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::WorkspaceEnvironment;

class CallScreenTest : public ::testing::TestWithParam<ThemeMode>
{
protected:
    CallScreen& open()
    {
        screen = std::make_unique<CallScreen>(true, u"Nguyễn Văn An"_s, [this] { ++closes; });
        screen->resize(420, 820);
        screen->show();
        test::settle();
        return *screen;
    }

    WorkspaceEnvironment env;
    std::unique_ptr<CallScreen> screen;
    int closes = 0;
};

TEST_F(CallScreenTest, ControlsFlipOnlyTheirOwnFlags)
{
    CallScreen& s = open();
    EXPECT_EQ(s.nameLabel()->text(), u"Nguyễn Văn An"_s);
    for (CallButton* control : {s.speakerControl(), s.cameraControl(), s.microphoneControl()})
        EXPECT_TRUE(CallScreen::isActive(control));
    EXPECT_TRUE(s.previewBox()->isVisible());
    // The preview box sits 16 px from the right and 160 px from the bottom.
    EXPECT_EQ(s.previewBox()->geometry(), QRect(420 - 16 - 100, 820 - 160 - 150, 100, 150));

    QTest::mouseClick(s.cameraControl(), Qt::LeftButton);
    EXPECT_FALSE(s.previewBox()->isVisible());
    EXPECT_EQ(s.cameraControl()->glyph(), callglyph::videocamOff);
    EXPECT_FALSE(CallScreen::isActive(s.cameraControl()));
    QTest::mouseClick(s.cameraControl(), Qt::LeftButton);
    EXPECT_TRUE(s.previewBox()->isVisible());

    QTest::mouseClick(s.microphoneControl(), Qt::LeftButton);
    EXPECT_TRUE(s.isMuted());
    EXPECT_EQ(s.microphoneControl()->glyph(), callglyph::micOff);
    EXPECT_FALSE(CallScreen::isActive(s.microphoneControl()));

    QTest::mouseClick(s.speakerControl(), Qt::LeftButton);
    EXPECT_EQ(s.speakerControl()->glyph(), callglyph::volumeOff);
    EXPECT_FALSE(CallScreen::isActive(s.speakerControl()));
    EXPECT_EQ(closes, 0);
}

TEST_F(CallScreenTest, DownArrowAndEndCloseWhilePersonAddDoesNothing)
{
    CallScreen& s = open();
    s.addPersonButton()->click();
    EXPECT_EQ(closes, 0);
    s.downButton()->click();
    EXPECT_EQ(closes, 1);
    QTest::mouseClick(s.endControl(), Qt::LeftButton);
    EXPECT_EQ(closes, 2);
}

TEST_P(CallScreenTest, Screenshot)
{
    env.setThemeMode(GetParam());
    CallScreen& s = open();
    const QString theme = GetParam() == ThemeMode::dark ? u"dark"_s : u"light"_s;
    EXPECT_TRUE(test::shoot(s, u"calls-active-sample-"_s + theme));
}

INSTANTIATE_TEST_SUITE_P(Themes, CallScreenTest, ::testing::Values(ThemeMode::dark, ThemeMode::light));

} // namespace
} // namespace zv
