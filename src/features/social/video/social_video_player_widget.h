#pragma once

#include "features/social/video/social_media_address.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QToolButton;

namespace zv {

class BusySpinner;
class SocialVideoServices;

namespace platform {
class VideoPlayer;
}

// One social video inside another view (a story, a picked video's preview, a post's media): a loading face, an
// error face with "Thử lại", or the looping video with its overlays. It fetches the source's bytes itself and
// plays them from memory; the player is released when the source changes and when the view goes away.
// At most one player is alive per view: a new one is created only after the previous one was released.
class SocialVideoPlayerWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDefaultHeight = 240;
    static constexpr int kPlayHintSize = 58;

    struct Config
    {
        // An "mxc://" URI or an http(s) address; a local path only with `pickedHere`. Everything from the first
        // "#" on is a media-type hint, not part of the address.
        QString videoUrl;
        bool autoPlay = false;
        // The time badge, the mute (and fullscreen) button and the progress bar.
        bool showControls = false;
        std::optional<int> width;
        std::optional<int> height;
        // Without it there is no fullscreen button.
        std::function<void()> onFullscreen;
        // `videoUrl` is the path of a file the user picked on this device.
        bool pickedHere = false;
    };

    enum class Face { loading, error, ready };

    SocialVideoPlayerWidget(std::shared_ptr<SocialVideoServices> services, Config config, QWidget* parent = nullptr);
    ~SocialVideoPlayerWidget() override;

    // A new configuration: a `videoUrl` that differs as text releases the player and opens the new source; the
    // other fields take effect at the next paint (`autoPlay` at the next open).
    void setConfig(Config config);
    const Config& config() const { return config_; }

    Face face() const;
    bool isMuted() const { return muted_; }
    bool isInitialized() const { return initialized_; }
    platform::VideoPlayer* player() const { return controller_.get(); }
    QPushButton* retryButton() const { return retry_; }
    QToolButton* muteButton() const { return mute_; }
    QToolButton* fullscreenButton() const { return fullscreen_; }

    // A tap on the ready view: pauses a playing video and plays a paused one; nothing before it is ready.
    void togglePlay();
    // Sound off and on; nothing before the video is ready.
    void toggleMute();

    // "<position> / <duration>" as mm:ss, the minutes within the hour.
    static QString timeText(qint64 positionMs, qint64 durationMs);
    // The frame's width over height: 16:9 for a ratio that is not a positive number.
    static double frameAspect(double reported);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // The face shown changed (loading, error, ready).
    void faceChanged();
    // The source opened: its duration in milliseconds.
    void opened(qint64 durationMs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void initController();
    void disposeController();
    static QCoro::Task<void> open(QPointer<SocialVideoPlayerWidget> self, quint64 attempt,
                                  std::shared_ptr<SocialVideoServices> services, Config config);
    // True while `attempt` still owns the view's player `player`.
    bool owns(quint64 attempt, const platform::VideoPlayer* player) const;
    void fail(const QString& error);
    void applyVolume();
    void refreshChildren();
    QRectF progressBar() const;
    void seekAt(qreal x);

    std::shared_ptr<SocialVideoServices> services_;
    Config config_;
    std::unique_ptr<platform::VideoPlayer> controller_;
    int listenerId_ = 0;
    quint64 attempt_ = 0;
    bool initialized_ = false;
    bool hasError_ = false;
    bool muted_ = false;
    bool scrubbing_ = false;
    BusySpinner* spinner_ = nullptr;
    QPushButton* retry_ = nullptr;
    QToolButton* mute_ = nullptr;
    QToolButton* fullscreen_ = nullptr;
};

} // namespace zv
