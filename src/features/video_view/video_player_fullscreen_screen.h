#pragma once

#include "platform/video_player/video_player_service.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace zv {

// The full-window page of a video message whose bubble has no room: the video centred at its aspect ratio on
// black; a tap on it shows or hides the overlays (back, title, share and download at the top; the seek bar,
// play/pause, the time and the speed at the bottom). It shares the bubble's player and never releases it; its
// speed starts at 1x each time it opens. Opened by the room's media viewer on a video not loaded yet, it starts
// without a player: "Đang tải & giải mã video..." until the player is handed over, or "Không thể phát trực tiếp"
// with "Tải về máy để xem" when loading failed.
class VideoPlayerFullscreenScreen : public QWidget
{
    Q_OBJECT

public:
    // Each action gets the page, for its messages.
    using Action = std::function<void(QWidget* page)>;

    VideoPlayerFullscreenScreen(std::shared_ptr<platform::VideoPlayer> player, QString title, Action download,
                                Action share, QWidget* parent = nullptr);
    ~VideoPlayerFullscreenScreen() override;

    // Covers the window of `context` with a new page and shows it.
    static VideoPlayerFullscreenScreen* open(QWidget* context, std::shared_ptr<platform::VideoPlayer> player,
                                             QString title, Action download, Action share);

    bool overlaysShown() const { return overlaysShown_; }
    double speed() const { return speed_; }
    const std::shared_ptr<platform::VideoPlayer>& player() const { return player_; }
    bool isLoading() const { return loading_; }
    bool hasFailed() const { return failed_; }

    // While no player is handed over: the loading state, then the player or the failure (with its details).
    void showLoading();
    void setPlayer(std::shared_ptr<platform::VideoPlayer> player);
    void showFailure(const std::optional<QString>& details);
    QPushButton* failureDownloadButton() const { return failureDownload_; }

    // The speed button: 1x -> 1.5x -> 2.0x -> 1x.
    void cycleSpeed();
    void toggleOverlays();

    QToolButton* speedButton() const { return speed_button_; }
    QToolButton* backButton() const { return back_; }
    QLabel* timeLabel() const { return time_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void build();
    void buildFailurePanel();
    void placeFailurePanel();
    void refresh();
    QRect videoRect() const;

    std::shared_ptr<platform::VideoPlayer> player_;
    int listenerId_ = 0;
    QString title_;
    Action download_;
    Action share_;
    bool overlaysShown_ = true;
    double speed_ = 1.0;
    bool seeking_ = false;
    bool loading_ = false;
    bool failed_ = false;
    QTimer spin_;
    int spinAngle_ = 0;

    QWidget* top_ = nullptr;
    QWidget* bottom_ = nullptr;
    QToolButton* back_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QSlider* seek_ = nullptr;
    QToolButton* playPause_ = nullptr;
    QLabel* time_ = nullptr;
    QToolButton* speed_button_ = nullptr;
    QWidget* failurePanel_ = nullptr;
    QLabel* failureDetails_ = nullptr;
    QPushButton* failureDownload_ = nullptr;
};

} // namespace zv
