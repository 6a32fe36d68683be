#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "platform/video_player/video_player_service.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace zv {

class VideoViewServices;

// Pauses a playing player and plays a paused one.
void togglePlaying(platform::VideoPlayer& player);

// What one video message's view shows at a moment; the renderer paints it and hit-tests against it.
struct VideoViewSnapshot
{
    QString title;
    QString sizeText;
    bool loading = false;
    bool failed = false;
    std::optional<QString> failureText;
    bool controlsShown = true;
    bool muted = false;
    // A player is kept and has loaded its media.
    bool initialized = false;
    bool playing = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    // The frame's width over height, already clamped.
    double aspectRatio = 16.0 / 9.0;
    QImage frame;
    // 0..1, turns the loading spinner.
    double spinnerPhase = 0;
};

// The state of one video message's view and what its buttons do to it: nothing is loaded until the first press
// of play; then the attachment's bytes come from the room service (else the signed-in homeserver's media) and
// a player plays them from memory. The view owns this object; destroying it releases the player, unless a
// full-window page still shares it. Main thread only.
class VideoPlayback : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kLoadingText = "Đang tải & giải mã video...";
    static constexpr const char* kNoDataText = "Dữ liệu video không khả dụng.";
    static constexpr const char* kNoUrlText = "Không có dữ liệu media URL.";
    static constexpr const char* kFetchFailedText = "Không tải được dữ liệu video.";

    VideoPlayback(std::shared_ptr<VideoViewServices> services, QString roomId, TimelineMessage message,
                  QObject* parent = nullptr);
    ~VideoPlayback() override;

    const QString& roomId() const { return roomId_; }
    const TimelineMessage& message() const { return message_; }
    // A newer copy of the same message (an edit of its caption, a new status).
    void setMessage(TimelineMessage message);

    bool isLoading() const { return loading_; }
    bool hasFailed() const { return failed_; }
    const std::optional<QString>& failureText() const { return failureText_; }
    bool controlsShown() const { return controlsShown_; }
    bool isMuted() const { return muted_; }
    // The kept player; null until the first successful start.
    const std::shared_ptr<platform::VideoPlayer>& player() const { return player_; }
    bool isInitialized() const;
    bool isPlaying() const;
    VideoViewSnapshot snapshot() const;

    // The circular play button: loads and starts the player on first use, else plays or pauses it.
    void initializeVideo();
    // The same, for callers that wait for the first start to end.
    QCoro::Task<void> initializeVideoAsync();
    // Sound off and on again; only with a player.
    void toggleMute();
    // A tap on the frames shows or hides the controls bar.
    void toggleControls();
    // The controls bar's icon: pauses a playing player and plays a paused one.
    void togglePlayPause();
    // Moves to `value` (0..1) of the duration.
    void seekTo(double value);
    // Stops and forgets the player (a page sharing it keeps its own reference).
    void release();

signals:
    // Anything shown changed: state, position, a new frame.
    void changed();
    // The view's height may have changed: the frame's shape or the controls bar.
    void shapeChanged();

private:
    static QCoro::Task<void> load(QPointer<VideoPlayback> self, std::shared_ptr<VideoViewServices> services,
                                  QString roomId, TimelineMessage message);
    void adopt(std::shared_ptr<platform::VideoPlayer> player);
    void fail(const QString& text);
    void setLoading(bool loading);
    void onPlayerChanged();
    double shapeKey() const;

    std::shared_ptr<VideoViewServices> services_;
    QString roomId_;
    TimelineMessage message_;
    std::shared_ptr<platform::VideoPlayer> player_;
    int listenerId_ = 0;
    bool loading_ = false;
    bool failed_ = false;
    std::optional<QString> failureText_;
    bool controlsShown_ = true;
    bool muted_ = false;
    double lastShape_ = 0;
    QTimer spinner_;
};

} // namespace zv
