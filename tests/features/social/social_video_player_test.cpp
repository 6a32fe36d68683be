// The social video player on the offscreen platform: which addresses it fetches (and which it refuses), its
// three faces, retry with a fresh player, a source change while the first open is pending, taps and mute before
// it is ready, the frame's shape, and a real MP4 through the platform's player with pictures in both themes.
#include "core/theme/app_theme.h"
#include "features/social/video/social_media_address.h"
#include "features/social/video/social_video_player_widget.h"
#include "platform/video_player/lazy_video_player_service.h"
#include "tests/features/social/story_test_services.h"
#include "tests/support/build_paths.h"
#include "tests/support/video_fixture.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using Face = SocialVideoPlayerWidget::Face;

QString playerScreenshotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    return dir + u"/social_"_s + name + u".png"_s;
}

struct AddressCase
{
    const char* reference;
    bool pickedHere;
    SocialMediaAddress::Kind kind;
    const char* address;
};
void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.reference << (c.pickedHere ? " (picked)" : ""); }
class SocialMediaAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SocialMediaAddresses, KeepTheAddressBeforeTheHashAndReadFilesOnlyWhenPickedHere)
{
    const SocialMediaAddress address = SocialMediaAddress::of(QString::fromUtf8(GetParam().reference), GetParam().pickedHere);
    EXPECT_EQ(address.kind, GetParam().kind);
    EXPECT_EQ(address.address, QString::fromUtf8(GetParam().address));
}

using Kind = SocialMediaAddress::Kind;
INSTANTIATE_TEST_SUITE_P(Table, SocialMediaAddresses, ::testing::Values(
    AddressCase{"mxc://localhost/abc", false, Kind::network, "mxc://localhost/abc"},
    AddressCase{"https://cdn.example.org/clip.mp4#video.mp4", false, Kind::network, "https://cdn.example.org/clip.mp4"},
    AddressCase{"HTTP://127.0.0.1:8008/_matrix/media/r0/download/localhost/x#video", false, Kind::network,
                "HTTP://127.0.0.1:8008/_matrix/media/r0/download/localhost/x"},
    // Another user's event cannot make the client read a file of this disk or a page's memory.
    AddressCase{"/home/user/.ssh/id_rsa", false, Kind::refused, "/home/user/.ssh/id_rsa"},
    AddressCase{"file:///etc/passwd", false, Kind::refused, "file:///etc/passwd"},
    AddressCase{"blob:https://web.example/1234", false, Kind::refused, "blob:https://web.example/1234"},
    AddressCase{"  ", false, Kind::refused, ""},
    AddressCase{"/tmp/picked/clip.mp4", true, Kind::localFile, "/tmp/picked/clip.mp4"},
    AddressCase{"", true, Kind::refused, ""}));

struct TimeCase { qint64 position; qint64 duration; const char* text; };
class VideoTimeText : public ::testing::TestWithParam<TimeCase> {};
TEST_P(VideoTimeText, ShowsMinutesWithinTheHourAndSeconds)
{
    EXPECT_EQ(SocialVideoPlayerWidget::timeText(GetParam().position, GetParam().duration), QString::fromUtf8(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Table, VideoTimeText, ::testing::Values(
    TimeCase{0, 0, "00:00 / 00:00"}, TimeCase{9500, 61000, "00:09 / 01:01"},
    TimeCase{65 * 60 * 1000, 65 * 60 * 1000 + 7000, "05:00 / 05:07"}, TimeCase{-20, 3599999, "00:00 / 59:59"}));

// One player view in a window of the theme's colours, over the recording services.
struct PlayerFixture
{
    explicit PlayerFixture(SocialVideoPlayerWidget::Config config)
    {
        services = std::make_shared<test::RecordingStoryServices>();
        services->media.insert(u"mxc://localhost/clip"_s, "video bytes");
        services->media.insert(u"https://cdn.example.org/clip.mp4"_s, "web video bytes");
        make(std::move(config));
    }
    void make(SocialVideoPlayerWidget::Config config)
    {
        widget = std::make_unique<SocialVideoPlayerWidget>(services, std::move(config));
        widget->resize(320, 240);
        widget->show();
    }
    test::ScriptedVideoPlayer* lastPlayer() const { return services->players.opened.back(); }
    std::shared_ptr<test::RecordingStoryServices> services;
    std::unique_ptr<SocialVideoPlayerWidget> widget;
};

SocialVideoPlayerWidget::Config configFor(const QString& url, bool autoPlay = true, bool controls = true)
{
    SocialVideoPlayerWidget::Config config;
    config.videoUrl = url;
    config.autoPlay = autoPlay;
    config.showControls = controls;
    return config;
}

TEST(SocialVideoPlayer, OpensHomeserverMediaLoopingAndPlaying)
{
    PlayerFixture f(configFor(u"mxc://localhost/clip#video.mp4"_s));
    EXPECT_EQ(f.widget->face(), Face::loading);
    ASSERT_TRUE(test::waitUntil([&] { return !f.services->players.opened.empty(); }, 5s));
    EXPECT_EQ(f.services->fetched, QStringList{u"mxc://localhost/clip"_s});
    EXPECT_EQ(f.lastPlayer()->bytes, QByteArray("video bytes"));
    // The player is kept before it has opened: it is what a release disposes.
    EXPECT_EQ(f.widget->player(), f.lastPlayer());
    EXPECT_EQ(f.widget->face(), Face::loading);
    f.lastPlayer()->finishLoading();
    ASSERT_TRUE(test::waitUntil([&] { return f.widget->face() == Face::ready; }, 5s));
    EXPECT_TRUE(f.lastPlayer()->looping_);
    EXPECT_TRUE(f.lastPlayer()->value().playing);
    EXPECT_TRUE(f.widget->muteButton()->isVisible());
    EXPECT_FALSE(f.widget->fullscreenButton()->isVisible());
    EXPECT_FALSE(f.widget->retryButton()->isVisible());
}

TEST(SocialVideoPlayer, AWebAddressIsFetchedWithoutItsFragment)
{
    PlayerFixture f(configFor(u"https://cdn.example.org/clip.mp4#video"_s, false));
    f.services->players.onOpen = [](test::ScriptedVideoPlayer& p) { p.finishLoading(); };
    ASSERT_TRUE(test::waitUntil([&] { return f.widget->face() == Face::ready; }, 5s));
    EXPECT_EQ(f.services->fetched, QStringList{u"https://cdn.example.org/clip.mp4"_s});
    // Without autoPlay it waits for a tap.
    EXPECT_FALSE(f.lastPlayer()->value().playing);
    QTest::mouseClick(f.widget.get(), Qt::LeftButton, {}, QPoint(160, 100));
    EXPECT_TRUE(f.lastPlayer()->value().playing);
    QTest::mouseClick(f.widget.get(), Qt::LeftButton, {}, QPoint(160, 100));
    EXPECT_FALSE(f.lastPlayer()->value().playing);
}

TEST(SocialVideoPlayer, RefusedAndMissingSourcesEndInTheErrorFace)
{
    for (const auto& [url, picked] : {std::pair{u"blob:https://web.example/1"_s, false},
                                      std::pair{u"/etc/hostname"_s, false},
                                      std::pair{u"mxc://localhost/unknown"_s, false},
                                      std::pair{u"/no/such/file.mp4"_s, true}}) {
        SCOPED_TRACE(url.toStdString());
        auto config = configFor(url);
        config.pickedHere = picked;
        PlayerFixture f(config);
        EXPECT_EQ(f.widget->face(), Face::loading);
        ASSERT_TRUE(test::waitUntil([&] { return f.widget->face() == Face::error; }, 5s));
        EXPECT_TRUE(f.widget->retryButton()->isVisible());
        EXPECT_TRUE(f.services->players.opened.empty());
        EXPECT_EQ(f.services->fetched.isEmpty(), !url.startsWith(u"mxc"_s));
    }
}

TEST(SocialVideoPlayer, RetryDisposesTheFailedPlayerAndOpensAFreshOne)
{
    PlayerFixture f(configFor(u"mxc://localhost/clip"_s, true, false));
    f.services->players.onOpen = [](test::ScriptedVideoPlayer& p) { p.failLoading(u"not decodable"_s); };
    ASSERT_TRUE(test::waitUntil([&] { return f.widget->face() == Face::error; }, 5s));
    // The failed player stays until it is released; the retry button is there without controls too.
    EXPECT_EQ(f.services->players.counters->created, 1);
    EXPECT_EQ(f.services->players.counters->destroyed, 0);
    ASSERT_TRUE(f.widget->retryButton()->isVisible());
    f.services->players.onOpen = [](test::ScriptedVideoPlayer& p) { p.finishLoading(); };
    QTest::mouseClick(f.widget->retryButton(), Qt::LeftButton);
    EXPECT_EQ(f.widget->face(), Face::loading);
    EXPECT_EQ(f.services->players.counters->destroyed, 1);
    ASSERT_TRUE(test::waitUntil([&] { return f.widget->face() == Face::ready; }, 5s));
    EXPECT_EQ(f.services->players.counters->created, 2);
    EXPECT_EQ(f.services->players.counters->destroyed, 1);
}

TEST(SocialVideoPlayer, ASourceChangeWhileTheFirstOpenIsPendingKeepsOnlyTheSecond)
{
    PlayerFixture f(configFor(u"mxc://localhost/clip"_s));
    ASSERT_TRUE(test::waitUntil([&] { return !f.services->players.opened.empty(); }, 5s));
    f.widget->setConfig(configFor(u"https://cdn.example.org/clip.mp4"_s));
    // The first player was released with the change.
    EXPECT_EQ(f.services->players.counters->destroyed, 1);
    ASSERT_TRUE(test::waitUntil([&] { return f.services->players.opened.size() == 2; }, 5s));
    EXPECT_EQ(f.services->players.counters->created, 2);
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(f.widget->face(), Face::loading);
    f.lastPlayer()->finishLoading();
    ASSERT_TRUE(test::waitUntil([&] { return f.widget->face() == Face::ready; }, 5s));
    EXPECT_EQ(f.widget->player(), f.lastPlayer());

    // A pending fetch of a replaced source opens nothing when it comes in.
    f.services->holdFetches = true;
    f.widget->setConfig(configFor(u"mxc://localhost/clip"_s));
    ASSERT_TRUE(test::waitUntil([&] { return f.services->fetched.size() == 3; }, 5s));
    f.widget->setConfig(configFor(u"https://cdn.example.org/clip.mp4"_s));
    ASSERT_TRUE(test::waitUntil([&] { return f.services->fetched.size() == 4; }, 5s));
    f.services->holdFetches = false;
    emit f.services->gate.released();
    ASSERT_TRUE(test::waitUntil([&] { return f.services->players.opened.size() >= 3; }, 5s));
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(f.services->players.opened.size(), 3u);
}

TEST(SocialVideoPlayer, SameSourceKeepsThePlayerAndItsPosition)
{
    PlayerFixture f(configFor(u"mxc://localhost/clip"_s));
    f.services->players.onOpen = [](test::ScriptedVideoPlayer& p) { p.finishLoading(); };
    ASSERT_TRUE(test::waitUntil([&] { return f.widget->face() == Face::ready; }, 5s));
    f.lastPlayer()->seekTo(4200);
    auto other = configFor(u"mxc://localhost/clip"_s, false, false);
    other.onFullscreen = [] {};
    f.widget->setConfig(other);
    EXPECT_EQ(f.services->players.counters->created, 1);
    EXPECT_EQ(f.widget->face(), Face::ready);
    EXPECT_EQ(f.lastPlayer()->value().positionMs, 4200);
    EXPECT_FALSE(f.widget->muteButton()->isVisible());
}

TEST(SocialVideoPlayer, TapsAndMuteDoNothingBeforeItIsReadyAndMuteCarriesToTheNextPlayer)
{
    PlayerFixture f(configFor(u"mxc://localhost/clip"_s, false));
    ASSERT_TRUE(test::waitUntil([&] { return !f.services->players.opened.empty(); }, 5s));
    f.widget->togglePlay();
    f.widget->toggleMute();
    EXPECT_FALSE(f.lastPlayer()->value().playing);
    EXPECT_FALSE(f.widget->isMuted());
    EXPECT_DOUBLE_EQ(f.lastPlayer()->volume_, 1.0);
    f.lastPlayer()->finishLoading();
    ASSERT_TRUE(test::waitUntil([&] { return f.widget->face() == Face::ready; }, 5s));
    QTest::mouseClick(f.widget->muteButton(), Qt::LeftButton);
    EXPECT_TRUE(f.widget->isMuted());
    EXPECT_DOUBLE_EQ(f.lastPlayer()->volume_, 0.0);
    EXPECT_EQ(f.widget->muteButton()->toolTip(), u"Bật tiếng"_s);
    // A new source's player starts silent when the view is muted, as its button says.
    f.widget->setConfig(configFor(u"https://cdn.example.org/clip.mp4"_s, false));
    ASSERT_TRUE(test::waitUntil([&] { return f.services->players.opened.size() == 2; }, 5s));
    EXPECT_DOUBLE_EQ(f.lastPlayer()->volume_, 0.0);
}

TEST(SocialVideoPlayer, FaceSizes)
{
    auto sized = configFor(u"mxc://localhost/clip"_s);
    PlayerFixture f(sized);
    // Loading and error views without a size: as wide as the space and 240 high.
    EXPECT_EQ(f.widget->heightForWidth(500), 240);
    ASSERT_TRUE(test::waitUntil([&] { return !f.services->players.opened.empty(); }, 5s));
    f.lastPlayer()->finishLoading(0);
    ASSERT_TRUE(test::waitUntil([&] { return f.widget->face() == Face::ready; }, 5s));
    // A reported ratio of 0 is drawn at 16:9.
    EXPECT_EQ(f.widget->heightForWidth(320), 180);
    sized.width = 200;
    sized.height = 150;
    f.widget->setConfig(sized);
    EXPECT_EQ(f.widget->heightForWidth(320), 150);
    EXPECT_EQ(f.widget->sizeHint(), QSize(200, 150));
}

// A real MP4 through the platform's player (its engine loaded from the plugin) from a file picked here, with
// the controls over it; the three faces drawn in both themes.
TEST(SocialVideoPlayerPictures, RealVideoAndTheOtherFacesInBothThemes)
{
    const QByteArray video = test::makeTestVideo(320, 180, 50);
    ASSERT_FALSE(video.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(u"picked.mp4"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(video);
    }
    struct RealServices final : SocialVideoServices
    {
        QCoro::Task<std::optional<QByteArray>> fetchMedia(QString) override { co_return std::nullopt; }
        platform::VideoPlayerService* videoPlayers() override { return &players; }
        platform::LazyVideoPlayerService players;
    };
    auto real = std::make_shared<RealServices>();
    for (const bool dark : {false, true}) {
        const QString theme = dark ? u"dark"_s : u"light"_s;
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        auto config = configFor(path);
        config.pickedHere = true;
        config.onFullscreen = [] {};
        SocialVideoPlayerWidget widget(real, config);
        widget.resize(360, 220);
        widget.show();
        EXPECT_TRUE(widget.grab().save(playerScreenshotPath(u"player_loading_"_s + theme)));
        ASSERT_TRUE(test::waitUntil([&] { return widget.face() != Face::loading; }, 20s));
        ASSERT_EQ(widget.face(), Face::ready);
        EXPECT_GT(widget.player()->value().durationMs, 1000);
        EXPECT_TRUE(test::waitUntil([&] { return !widget.player()->currentFrame().isNull()
                                                 && widget.player()->value().positionMs > 200; }, 10s));
        widget.togglePlay();
        test::waitUntil([&] { return !widget.player()->value().playing; }, 2s);
        widget.repaint();
        EXPECT_TRUE(widget.fullscreenButton()->isVisible());
        EXPECT_TRUE(widget.grab().save(playerScreenshotPath(u"player_ready_"_s + theme)));

        auto missing = configFor(u"mxc://localhost/gone"_s);
        SocialVideoPlayerWidget failed(real, missing);
        failed.resize(360, 220);
        failed.show();
        ASSERT_TRUE(test::waitUntil([&] { return failed.face() == Face::error; }, 5s));
        EXPECT_TRUE(failed.grab().save(playerScreenshotPath(u"player_error_"_s + theme)));
    }
    QApplication::setPalette(QApplication::style()->standardPalette());
}

} // namespace
} // namespace zv
