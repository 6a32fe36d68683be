// What a video message's view derives from the message and its player: the texts, the frame's shape, the seek
// bar, the clock and the speed button.
#include "features/video_view/video_bubble_renderer.h"
#include "features/video_view/video_view_rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct SizeCase { std::optional<qint64> bytes; const char* text; };
void PrintTo(const SizeCase& c, std::ostream* out) { *out << (c.bytes ? std::to_string(*c.bytes) : "none"); }
class VideoSizeText : public ::testing::TestWithParam<SizeCase> {};
TEST_P(VideoSizeText, IsMebibytesWithOneDecimal)
{
    EXPECT_EQ(VideoViewRules::sizeText(GetParam().bytes), QString::fromUtf8(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Table, VideoSizeText, ::testing::Values(
    SizeCase{std::nullopt, ""}, SizeCase{0, "0.0 MB"}, SizeCase{1572864, "1.5 MB"},
    SizeCase{12897485, "12.3 MB"}, SizeCase{52428, "0.0 MB"}));

struct RatioCase { std::optional<double> player; double frame; };
void PrintTo(const RatioCase& c, std::ostream* out) { *out << (c.player ? std::to_string(*c.player) : "none"); }
class VideoFrameRatio : public ::testing::TestWithParam<RatioCase> {};
TEST_P(VideoFrameRatio, IsClampedBetweenPortraitAndPanorama)
{
    EXPECT_NEAR(VideoViewRules::frameAspectRatio(GetParam().player), GetParam().frame, 1e-9);
}
INSTANTIATE_TEST_SUITE_P(Table, VideoFrameRatio, ::testing::Values(
    RatioCase{std::nullopt, 16.0 / 9.0}, RatioCase{9.0 / 16.0, 0.7}, RatioCase{21.0 / 9.0, 2.2},
    RatioCase{4.0 / 3.0, 4.0 / 3.0}, RatioCase{0.0, 16.0 / 9.0}));

struct ClockCase { qint64 position; qint64 duration; const char* text; };
void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.position << " of " << c.duration; }
class VideoClock : public ::testing::TestWithParam<ClockCase> {};
TEST_P(VideoClock, ShowsMinutesWithinTheHourAndSeconds)
{
    EXPECT_EQ(VideoViewRules::timeText(GetParam().position, GetParam().duration), QString::fromUtf8(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Table, VideoClock, ::testing::Values(
    ClockCase{0, 0, "00:00 / 00:00"}, ClockCase{61999, 125000, "01:01 / 02:05"},
    ClockCase{(3600 + 120 + 3) * 1000, (3600 + 120 + 3) * 1000, "02:03 / 02:03"}));

struct SeekCase { qint64 position; qint64 duration; double value; };
void PrintTo(const SeekCase& c, std::ostream* out) { *out << c.position << " of " << c.duration; }
class VideoSeekBar : public ::testing::TestWithParam<SeekCase> {};
TEST_P(VideoSeekBar, IsThePositionOverTheDuration)
{
    EXPECT_NEAR(VideoViewRules::seekValue(GetParam().position, GetParam().duration), GetParam().value, 1e-9);
}
INSTANTIATE_TEST_SUITE_P(Table, VideoSeekBar, ::testing::Values(
    SeekCase{500, 0, 0}, SeekCase{0, 0, 0}, SeekCase{250, 1000, 0.25}, SeekCase{1500, 1000, 1}, SeekCase{-5, 1000, 0}));

TEST(VideoSeekBar, MovingItSeeksToTheNearestMillisecond)
{
    EXPECT_EQ(VideoViewRules::seekTarget(0.3333, 1000), 333);
    EXPECT_EQ(VideoViewRules::seekTarget(0.0005, 1000), 1);
    EXPECT_EQ(VideoViewRules::seekTarget(1.0, 61234), 61234);
}

TEST(VideoNames, AMessageWithoutAFileNameIsVideoOnTheBubbleAndVideoMp4ElseWhere)
{
    TimelineMessage message;
    EXPECT_EQ(VideoViewRules::title(message), u"Video"_s);
    EXPECT_EQ(VideoViewRules::fileNameOrDefault(message), u"video.mp4"_s);
    message.filename = u"Clip.MOV"_s;
    EXPECT_EQ(VideoViewRules::title(message), u"Clip.MOV"_s);
    EXPECT_EQ(VideoViewRules::fileNameOrDefault(message), u"Clip.MOV"_s);
}

TEST(VideoSpeed, CyclesOneOneAndAHalfTwoAndBack)
{
    double speed = 1.0;
    QStringList labels;
    for (int i = 0; i < 4; ++i) {
        speed = VideoViewRules::nextSpeed(speed);
        labels << VideoViewRules::speedLabel(speed);
    }
    EXPECT_EQ(labels, (QStringList{u"1.5x"_s, u"2.0x"_s, u"1x"_s, u"1.5x"_s}));
    EXPECT_EQ(VideoViewRules::nextSpeed(0.75), 1.0);
}

struct FrameCase { double ratio; bool bar; qreal available; QSizeF size; };
void PrintTo(const FrameCase& c, std::ostream* out)
{
    *out << "ratio " << c.ratio << (c.bar ? " with bar" : "") << " in " << c.available;
}
class VideoFrameBox : public ::testing::TestWithParam<FrameCase> {};
TEST_P(VideoFrameBox, Is240To340WideWithTheControlsBarUnderAPlayingVideo)
{
    VideoViewSnapshot snapshot;
    snapshot.aspectRatio = GetParam().ratio;
    snapshot.initialized = GetParam().bar;
    EXPECT_EQ(VideoBubbleRenderer::sizeFor(snapshot, GetParam().available), GetParam().size);
}
INSTANTIATE_TEST_SUITE_P(Table, VideoFrameBox, ::testing::Values(
    FrameCase{16.0 / 9.0, false, 600, QSizeF(340, 191)}, FrameCase{16.0 / 9.0, false, 180, QSizeF(240, 135)},
    FrameCase{0.7, false, 300, QSizeF(300, 429)}, FrameCase{2.2, true, 340, QSizeF(340, 155 + 44)}));

} // namespace
} // namespace zv
