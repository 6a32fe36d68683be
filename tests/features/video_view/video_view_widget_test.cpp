// A video message's widget on the offscreen platform: the placeholder until play is pressed, the failures when
// nothing can be loaded (no room service yet, no media address), the corner buttons of each state, and the
// full-window page over a real player with its speed button. Pictures of each state in both themes.
#include "core/theme/app_theme.h"
#include "features/video_view/matrix_video_widget.h"
#include "features/video_view/video_bubble_renderer.h"
#include "features/video_view/video_playback.h"
#include "features/video_view/video_player_fullscreen_screen.h"
#include "features/video_view/video_view_actions.h"
#include "platform/video_player/lazy_video_player_service.h"
#include "tests/support/video_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

QString screenshotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("ZV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = zv::test::inBuildTree(QStringLiteral(ZV_TEST_SCREENSHOT_DIR));
    QDir().mkpath(dir);
    return dir + u"/video_view_"_s + name + u".png"_s;
}

// A page in the theme's colours with the widgets in it, as bubbles would hold them.
struct Page
{
    explicit Page(bool dark)
    {
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        widget = std::make_unique<QWidget>();
        widget->setAutoFillBackground(true);
        widget->resize(420, 320);
        auto* column = new QVBoxLayout(widget.get());
        column->setContentsMargins(24, 24, 24, 24);
        widget->show();
    }
    ~Page()
    {
        widget.reset();
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    void add(QWidget* child)
    {
        child->setParent(widget.get());
        static_cast<QVBoxLayout*>(widget->layout())->addWidget(child, 0, Qt::AlignLeft | Qt::AlignTop);
        child->show();
        widget->layout()->activate();
    }
    std::unique_ptr<QWidget> widget;
};

TimelineMessage videoMessage(std::optional<QString> mediaUrl)
{
    TimelineMessage message;
    message.id = u"$video"_s;
    message.eventId = u"$video"_s;
    message.type = MessageType::video;
    message.body = u"Hop_giao_ban_thang_12.mp4"_s;
    message.filename = u"Hop_giao_ban_thang_12.mp4"_s;
    message.fileSize = 12897485;
    message.mediaUrl = std::move(mediaUrl);
    return message;
}

QPoint centre(const MatrixVideoWidget& widget)
{
    const QSizeF size = VideoBubbleRenderer::sizeFor(widget.playback().snapshot(), widget.width());
    return QPointF(size.width() / 2, (size.height()) / 2).toPoint();
}

struct FailureCase { std::optional<const char*> mediaUrl; const char* text; };
void PrintTo(const FailureCase& c, std::ostream* out) { *out << (c.mediaUrl ? *c.mediaUrl : "no address"); }
class VideoWidgetWithoutBytes : public ::testing::TestWithParam<FailureCase> {};

TEST_P(VideoWidgetWithoutBytes, PressingPlayEndsInTheErrorPanelWithTheReason)
{
    std::optional<QString> url;
    if (GetParam().mediaUrl)
        url = QString::fromUtf8(*GetParam().mediaUrl);
    // No room service has been created: nothing is loaded through it and no other address is fetched.
    MatrixVideoWidget widget(nullptr, u"!room:localhost"_s, videoMessage(url));
    widget.resize(340, 200);
    widget.show();
    EXPECT_FALSE(widget.playback().isLoading());
    QTest::mouseClick(&widget, Qt::LeftButton, {}, centre(widget));
    ASSERT_TRUE(test::waitUntil([&] { return widget.playback().hasFailed(); }, 5s));
    EXPECT_FALSE(widget.playback().isLoading());
    EXPECT_EQ(widget.playback().failureText(), std::optional<QString>(QString::fromUtf8(GetParam().text)));
    EXPECT_FALSE(widget.playback().player());

    // Only share and download stay in the corner; the panel offers the download and the reason on hover.
    const VideoViewSnapshot s = widget.playback().snapshot();
    const QRectF box(QPointF(0, 0), VideoBubbleRenderer::sizeFor(s, widget.width()));
    QStringList corner;
    for (int x = int(box.right()) - 4; x > box.right() - 120; x -= 4) {
        const VideoHit hit = VideoBubbleRenderer::hitTest(box, s, QPointF(x, 20));
        if (!hit.toolTip.isEmpty() && !corner.contains(hit.toolTip))
            corner << hit.toolTip;
    }
    EXPECT_EQ(corner, (QStringList{u"Tải video về máy"_s, u"Chia sẻ video"_s}));
    bool details = false;
    bool download = false;
    for (int y = 0; y < box.height(); y += 2) {
        const VideoHit hit = VideoBubbleRenderer::hitTest(box, s, QPointF(box.center().x(), y));
        details = details || (hit.control == VideoControl::failureDetails && hit.toolTip == s.failureText);
        download = download || hit.control == VideoControl::failureDownload;
    }
    EXPECT_TRUE(details);
    EXPECT_TRUE(download);
}

INSTANTIATE_TEST_SUITE_P(Table, VideoWidgetWithoutBytes, ::testing::Values(
    FailureCase{"mxc://localhost/abcdef", "Không có dữ liệu media URL."},
    FailureCase{"https://cdn.example.org/clip.mp4", "Không có dữ liệu media URL."},
    FailureCase{std::nullopt, "Dữ liệu video không khả dụng."},
    FailureCase{"  ", "Dữ liệu video không khả dụng."}));

TEST(VideoWidgetPictures, IdleAndFailedInBothThemes)
{
    for (const bool dark : {false, true}) {
        const QString theme = dark ? u"dark"_s : u"light"_s;
        Page page(dark);
        auto* idle = new MatrixVideoWidget(nullptr, u"!room:localhost"_s, videoMessage(u"mxc://localhost/abc"_s));
        auto* failed = new MatrixVideoWidget(nullptr, u"!room:localhost"_s, videoMessage(u"mxc://localhost/abc"_s));
        page.add(idle);
        page.add(failed);
        page.widget->resize(420, 480);
        QTest::mouseClick(failed, Qt::LeftButton, {}, centre(*failed));
        ASSERT_TRUE(test::waitUntil([&] { return failed->playback().hasFailed(); }, 5s));
        EXPECT_EQ(idle->height(), 191);
        EXPECT_TRUE(page.widget->grab().save(screenshotPath(u"bubble_idle_failed_"_s + theme)));
    }
}

class VideoPage : public ::testing::Test
{
protected:
    static platform::LazyVideoPlayerService& players()
    {
        static platform::LazyVideoPlayerService service;
        return service;
    }

    std::shared_ptr<platform::VideoPlayer> startedPlayer()
    {
        const QByteArray video = test::makeTestVideo(320, 180, 75);
        EXPECT_FALSE(video.isEmpty());
        QString error;
        std::shared_ptr<platform::VideoPlayer> player(players().open(video, u"clip.mp4"_s, &error).release());
        EXPECT_TRUE(player) << error.toStdString();
        if (!player)
            return nullptr;
        player->play();
        EXPECT_TRUE(test::waitUntil([&] { return !player->currentFrame().isNull(); }, 20s));
        return player;
    }
};

TEST_F(VideoPage, TheSpeedCyclesAndStartsAt1xEachTimeThePageOpens)
{
    auto player = startedPlayer();
    ASSERT_TRUE(player);
    QWidget window;
    window.resize(800, 520);
    window.show();
    QStringList downloads;
    auto* page = VideoPlayerFullscreenScreen::open(&window, player, u"Hop_giao_ban.mp4"_s,
        [&](QWidget*) { downloads << u"download"_s; }, [&](QWidget*) { downloads << u"share"_s; });
    EXPECT_EQ(page->geometry(), window.rect());
    EXPECT_EQ(page->speedButton()->text(), u"1x"_s);
    QStringList labels;
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(page->speedButton(), Qt::LeftButton);
        labels << page->speedButton()->text();
    }
    EXPECT_EQ(labels, (QStringList{u"1.5x"_s, u"2.0x"_s, u"1x"_s}));
    QTest::mouseClick(page->speedButton(), Qt::LeftButton);
    EXPECT_EQ(page->speed(), 1.5);

    // A tap on the video hides the overlays and another shows them again.
    QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());
    EXPECT_FALSE(page->overlaysShown());
    QTest::mouseClick(page, Qt::LeftButton, {}, page->rect().center());
    EXPECT_TRUE(page->overlaysShown());
    QTest::mouseClick(page->findChild<QToolButton*>(u"videoPageDownload"_s), Qt::LeftButton);
    QTest::mouseClick(page->findChild<QToolButton*>(u"videoPageShare"_s), Qt::LeftButton);
    EXPECT_EQ(downloads, (QStringList{u"download"_s, u"share"_s}));

    QPointer<VideoPlayerFullscreenScreen> closing(page);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntilDeleted(closing));
    // The page never releases the player it shared.
    EXPECT_FALSE(player->value().error);
    EXPECT_TRUE(player->value().initialized);

    page = VideoPlayerFullscreenScreen::open(&window, player, u"Hop_giao_ban.mp4"_s, {}, {});
    EXPECT_EQ(page->speedButton()->text(), u"1x"_s);
    EXPECT_EQ(page->speed(), 1.0);
}

TEST_F(VideoPage, PicturesInBothThemes)
{
    auto player = startedPlayer();
    ASSERT_TRUE(player);
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        QWidget window;
        window.resize(900, 560);
        window.show();
        auto* page = VideoPlayerFullscreenScreen::open(&window, player, u"Hop_giao_ban_thang_12.mp4"_s, {}, {});
        player->pause();
        ASSERT_TRUE(test::waitUntil([&] { return !player->value().playing; }, 10s));
        QTest::qWait(100);
        EXPECT_TRUE(window.grab().save(screenshotPath(u"page_"_s + (dark ? u"dark"_s : u"light"_s))));
        page->close();
        player->play();
    }
    QApplication::setPalette(QApplication::style()->standardPalette());
}

TEST(VideoViewerPage, AVideoThatCannotBeLoadedShowsWhyAndOffersTheDownload)
{
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? AppTheme::dark().palette() : AppTheme::light().palette());
        QWidget window;
        window.resize(900, 560);
        window.show();
        // No room service: the page's own playback finds neither bytes nor a usable address.
        auto* page = VideoViewActions::openInViewer(&window, u"!room:localhost"_s,
                                                    videoMessage(u"mxc://localhost/abc"_s), nullptr, nullptr);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->geometry(), window.rect());
        ASSERT_TRUE(test::waitUntil([&] { return page->hasFailed(); }, 5s));
        EXPECT_FALSE(page->isLoading());
        EXPECT_FALSE(page->player());
        auto* details = page->findChild<QLabel*>(u"videoPageFailureDetails"_s);
        ASSERT_TRUE(details);
        EXPECT_TRUE(details->isVisibleTo(page));
        EXPECT_EQ(details->toolTip(), u"Không có dữ liệu media URL."_s);
        EXPECT_TRUE(page->failureDownloadButton()->isVisible());
        EXPECT_TRUE(page->failureDownloadButton()->text().endsWith(u"Tải về máy để xem"_s));
        EXPECT_FALSE(page->findChild<QWidget*>(u"videoPageBottom"_s)->isVisible()) << "no seek bar without a player";
        EXPECT_TRUE(window.grab().save(screenshotPath(u"viewer_failed_"_s + (dark ? u"dark"_s : u"light"_s))));
    }
    QApplication::setPalette(QApplication::style()->standardPalette());
}

TEST_F(VideoPage, APageWaitingForItsPlayerShowsTheLoadingStateThenPlays)
{
    QWidget window;
    window.resize(800, 480);
    window.show();
    auto* page = VideoPlayerFullscreenScreen::open(&window, nullptr, u"Tong_ket.mp4"_s, {}, {});
    page->showLoading();
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(window.grab().save(screenshotPath(u"viewer_loading"_s)));
    auto player = startedPlayer();
    ASSERT_TRUE(player);
    page->setPlayer(player);
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->player(), player);
    // A failure reported after the player came in changes nothing.
    page->showFailure(u"late"_s);
    EXPECT_FALSE(page->hasFailed());
    EXPECT_TRUE(page->findChild<QWidget*>(u"videoPageBottom"_s)->isVisible());
}

} // namespace
} // namespace zv
