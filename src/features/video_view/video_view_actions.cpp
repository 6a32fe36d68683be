#include "features/video_view/video_view_actions.h"

#include "core/matrix/rooms/detached_work.h"
#include "features/video_view/video_player_fullscreen_screen.h"
#include "features/video_view/video_playback.h"
#include "features/video_view/video_view_rules.h"
#include "features/video_view/video_view_services.h"
#include "shared/widgets/snack_bar_overlay.h"

#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace {

const QString kVideoMime = u"video/mp4"_s;

void showMessage(QWidget* context, const QString& text, SnackBar::Style style, std::chrono::milliseconds duration)
{
    SnackBar bar;
    bar.text = text;
    bar.style = style;
    bar.duration = duration;
    if (!context)
        return;
    if (SnackBarHost* host = SnackBarOverlay::hostFor(context))
        host->show(bar);
}

// The full-window page over the window of `context` with the download and share of the message.
VideoPlayerFullscreenScreen* openPage(QWidget* context, std::shared_ptr<platform::VideoPlayer> player,
                                      const TimelineMessage& message, const QString& roomId,
                                      const std::shared_ptr<VideoViewServices>& services)
{
    const QString fileName = VideoViewRules::fileNameOrDefault(message);
    const QString eventId = message.eventId;
    const std::optional<QString> mediaUrl = message.mediaUrl;
    auto onDownload = [services, eventId, fileName, roomId, mediaUrl](QWidget* page) {
        if (services)
            services->downloadAndSave(eventId, fileName, mediaUrl, roomId, SnackBarOverlay::hostFor(page), kVideoMime);
    };
    auto onShare = [services, eventId, fileName, roomId](QWidget* page) {
        runQuietly(VideoViewActions::shareVideo(eventId, fileName, roomId, QPointer<QWidget>(page), services));
    };
    return VideoPlayerFullscreenScreen::open(context, std::move(player), VideoViewRules::title(message), onDownload,
                                             onShare);
}

} // namespace

void VideoViewActions::activate(VideoPlayback& playback, const VideoHit& hit, QWidget* context,
                                const std::shared_ptr<VideoViewServices>& services)
{
    switch (hit.control) {
    case VideoControl::play:
        playback.initializeVideo();
        return;
    case VideoControl::frame:
        playback.toggleControls();
        return;
    case VideoControl::mute:
        playback.toggleMute();
        return;
    case VideoControl::fullscreen:
    case VideoControl::barFullscreen:
        openFullscreen(playback, context, services);
        return;
    case VideoControl::share:
        runQuietly(shareVideo(playback.message().eventId, VideoViewRules::fileNameOrDefault(playback.message()),
                              playback.roomId(), QPointer<QWidget>(context), services));
        return;
    case VideoControl::download:
    case VideoControl::failureDownload:
        download(playback, VideoViewRules::title(playback.message()), context, services);
        return;
    case VideoControl::barPlayPause:
        playback.togglePlayPause();
        return;
    case VideoControl::seek:
        playback.seekTo(hit.seekValue);
        return;
    case VideoControl::failureDetails:
    case VideoControl::none:
        return;
    }
}

void VideoViewActions::openFullscreen(VideoPlayback& playback, QWidget* context,
                                      const std::shared_ptr<VideoViewServices>& services)
{
    const TimelineMessage& message = playback.message();
    if (!playback.roomId().isEmpty() && services
        && services->openRoomMediaViewer(context, message.eventId, playback.roomId()))
        return;
    if (!playback.isInitialized() || !context)
        return;
    openPage(context, playback.player(), message, playback.roomId(), services);
}

VideoPlayerFullscreenScreen* VideoViewActions::openInViewer(QWidget* context, const QString& roomId,
                                                            const TimelineMessage& message, VideoPlayback* kept,
                                                            const std::shared_ptr<VideoViewServices>& services)
{
    if (!context)
        return nullptr;
    if (kept && kept->isInitialized())
        return openPage(context, kept->player(), kept->message(), roomId, services);
    VideoPlayerFullscreenScreen* page = openPage(context, nullptr, message, roomId, services);
    // The page's own playback goes with the page: closing it stops the video.
    auto* playback = new VideoPlayback(services, roomId, message, page);
    QPointer<VideoPlayerFullscreenScreen> shown(page);
    auto follow = [shown, playback] {
        if (!shown)
            return;
        if (playback->isInitialized())
            shown->setPlayer(playback->player());
        else if (playback->hasFailed())
            shown->showFailure(playback->failureText());
        else if (playback->isLoading())
            shown->showLoading();
    };
    QObject::connect(playback, &VideoPlayback::changed, page, follow);
    playback->initializeVideo();
    follow();
    return page;
}

void VideoViewActions::download(const VideoPlayback& playback, const QString& fileName, QWidget* context,
                                const std::shared_ptr<VideoViewServices>& services)
{
    if (!services)
        return;
    const TimelineMessage& message = playback.message();
    services->downloadAndSave(message.eventId, fileName, message.mediaUrl, playback.roomId(),
                              context ? SnackBarOverlay::hostFor(context) : nullptr, kVideoMime);
}

QCoro::Task<void> VideoViewActions::shareVideo(QString eventId, QString fileName, QString roomId,
                                               QPointer<QWidget> context, std::shared_ptr<VideoViewServices> services)
{
    showMessage(context, u"Đang chuẩn bị video để chia sẻ..."_s, SnackBar::Style::plain, 2000ms);
    if (!services)
        co_return;
    auto preparing = services->prepareDecryptedFileForShare(eventId, fileName, roomId, kVideoMime);
    MediaDownloadResult result = co_await std::move(preparing);
    if (!result.isSuccess) {
        QString text = u"Không thể chuẩn bị video để chia sẻ."_s;
        if (result.errorMessage && !result.errorMessage->isEmpty())
            text = *result.errorMessage;
        showMessage(context, text, SnackBar::Style::error, 4000ms);
        co_return;
    }
    bool shared = false;
    if (result.hasFile()) {
        auto sharing = services->shareDecryptedFile(result.filename, result.mimeType, *result.path);
        shared = co_await std::move(sharing);
    } else if (result.hasBytes()) {
        auto sharing = services->shareDecryptedBytes(*result.bytes, result.filename, result.mimeType);
        shared = co_await std::move(sharing);
    }
    if (shared)
        co_return;
    showMessage(context, u"Không thể mở bảng chia sẻ video."_s, SnackBar::Style::plain, 4000ms);
}

} // namespace zv
