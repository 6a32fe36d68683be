#pragma once

#include "features/video_view/video_bubble_renderer.h"

#include <QCoro/QCoroTask>

#include <memory>

class QWidget;

namespace zv {

class VideoPlayback;
class VideoPlayerFullscreenScreen;
class VideoViewServices;

// What a video message's buttons do beyond its own state: full screen, sharing and saving. `context` is the
// widget the view is shown in; snack bars go to its page and the full-window page covers its window.
namespace VideoViewActions {

// Carries out a tap on `hit`.
void activate(VideoPlayback& playback, const VideoHit& hit, QWidget* context,
              const std::shared_ptr<VideoViewServices>& services);

// With a room: the room's media viewer at the event (the player keeps its state). Without one, or while the
// application has no media viewer, the player's own full-window page, only once the player is initialised.
void openFullscreen(VideoPlayback& playback, QWidget* context, const std::shared_ptr<VideoViewServices>& services);
// The room's media viewer on a video: the full-window page over the window of `context`, playing `kept` (a
// bubble's initialised playback, which keeps playing when the page closes) when given, else a playback of the
// page's own that loads the message at once and stops when the page closes. Null without a context.
VideoPlayerFullscreenScreen* openInViewer(QWidget* context, const QString& roomId, const TimelineMessage& message,
                                          VideoPlayback* kept, const std::shared_ptr<VideoViewServices>& services);
// Saves the attachment into the Downloads folder under `fileName`; the saver shows its own messages.
void download(const VideoPlayback& playback, const QString& fileName, QWidget* context,
              const std::shared_ptr<VideoViewServices>& services);
// Prepares a decrypted copy and hands it to the share sheet, with its messages on the page of `context`.
QCoro::Task<void> shareVideo(QString eventId, QString fileName, QString roomId, QPointer<QWidget> context,
                             std::shared_ptr<VideoViewServices> services);

} // namespace VideoViewActions

} // namespace zv
