#pragma once

#include "core/matrix/rooms/timeline_message.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QSlider;
class QToolButton;

namespace zv {

class BusySpinner;
class RoomMediaViewerServices;
class VideoPlayback;

// What every page of the room media viewer tells the viewer: a tap (after the double-click time, so that a
// double tap is no tap), a horizontal swipe, and that its item cannot be loaded.
class RoomMediaPage : public QWidget
{
    Q_OBJECT

public:
    // How far a drag must go sideways to turn the page.
    static constexpr int kSwipeDistance = 60;

    RoomMediaPage(TimelineMessage message, QWidget* parent);

    const TimelineMessage& message() const { return message_; }
    const QString& eventId() const { return message_.eventId; }
    virtual void setQuarterTurns(int quarterTurns);
    int quarterTurns() const { return quarterTurns_; }
    // Whether the viewer shows this page now.
    virtual void setCurrent(bool current) { current_ = current; }
    bool isCurrent() const { return current_; }

signals:
    void tapped();
    // +1 towards older items, -1 towards newer ones.
    void swiped(int direction);
    void loadFailed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // A drag that moves the content instead of turning the page (a zoomed picture).
    virtual bool dragsContent() const { return false; }
    virtual void dragContent(const QPointF&) {}
    virtual void doubleTapped(const QPointF&) {}
    // Reports a failure once until the page loads again.
    void reportFailure();
    void clearFailure() { failureReported_ = false; }
    // The box a picture of `size` takes when fitted inside the page after the quarter turns.
    QRectF fittedBox(QSizeF size) const;
    // Draws `image` fitted and turned by the quarter turns.
    void drawTurned(QPainter& painter, const QImage& image) const;

    TimelineMessage message_;
    int quarterTurns_ = 0;
    bool current_ = false;

private:
    QTimer tapTimer_;
    bool pressed_ = false;
    bool dragged_ = false;
    QPointF pressAt_;
    QPointF lastAt_;
    bool failureReported_ = false;
};

// One picture: its bytes from the memory cache, else the room service, else the homeserver's media; zoom
// (0.8 to 5 times) by the wheel and a double tap (2.5 times at the tap), panned by dragging while zoomed.
class RoomImagePage final : public RoomMediaPage
{
    Q_OBJECT

public:
    static constexpr double kMinScale = 0.8;
    static constexpr double kMaxScale = 5.0;
    static constexpr double kDoubleTapScale = 2.5;
    static constexpr double kZoomedAbove = 1.01;
    static constexpr double kWheelStep = 1.2;
    // The widest a picture is decoded at.
    static constexpr int kDecodeWidthLimit = 4096;

    RoomImagePage(std::shared_ptr<RoomMediaViewerServices> services, QString roomId, TimelineMessage message,
                  int quarterTurns, bool current, QWidget* parent = nullptr);

    void setCurrent(bool current) override;
    void setQuarterTurns(int quarterTurns) override;
    const QTransform& transform() const { return transform_; }
    void setTransform(const QTransform& transform);
    // The largest axis scale of the transform.
    double scale() const;
    bool isZoomed() const { return zoomed_; }
    bool isLoading() const { return loading_; }
    const QImage& picture() const { return picture_; }
    // True once the page has nothing more to load: a picture, or the broken-image icon.
    bool isSettled() const { return settled_; }
    bool showsBrokenImage() const { return broken_; }

    // A double tap: 2.5 times around `at` from the identity, else back to the identity.
    void handleDoubleTap(std::optional<QPointF> at);
    // Scales around a point, within the scale limits.
    void zoomBy(double factor, const QPointF& around);

signals:
    void zoomChanged(bool zoomed);
    // A picture was drawn or the page settled on the broken-image icon.
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool dragsContent() const override { return zoomed_; }
    void dragContent(const QPointF& delta) override;
    void doubleTapped(const QPointF& at) override { handleDoubleTap(at); }

private:
    void start();
    static QCoro::Task<void> loadImage(QPointer<RoomImagePage> self, std::shared_ptr<RoomMediaViewerServices> services,
                                       QString roomId, TimelineMessage message);
    static QCoro::Task<void> decode(QPointer<RoomImagePage> self, QByteArray bytes);
    void setLoading(bool loading);
    void onTransformChanged();
    // Scales the picture to its unzoomed box on the decoding threads.
    static QCoro::Task<void> fit(QPointer<RoomImagePage> self);

    std::shared_ptr<RoomMediaViewerServices> services_;
    QString roomId_;
    QTransform transform_;
    QImage picture_;
    // The picture already scaled to the box it fills unzoomed, so that painting it is a plain copy; null when the
    // page's size or turns changed since.
    QImage fitted_;
    bool loading_ = false;
    bool decoding_ = false;
    bool broken_ = false;
    bool settled_ = false;
    bool zoomed_ = false;
    BusySpinner* spinner_ = nullptr;
};

// One video: its poster until the user presses play, then the video played from memory (never from a file)
// with a bar of play/pause, mute and a progress slider.
class RoomVideoPage final : public RoomMediaPage
{
    Q_OBJECT

public:
    RoomVideoPage(std::shared_ptr<RoomMediaViewerServices> services, QString roomId, TimelineMessage message,
                  int quarterTurns, QWidget* parent = nullptr);
    ~RoomVideoPage() override;

    VideoPlayback& playback() const { return *playback_; }
    const QImage& poster() const { return poster_; }
    QToolButton* playButton() const { return play_; }
    QWidget* controlBar() const { return bar_; }
    QToolButton* muteButton() const { return mute_; }

    // The play button: fetches and starts the video, else plays or pauses it.
    void initVideo();
    void toggleMute();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void refresh();
    void placeControls();
    static QCoro::Task<void> loadPoster(QPointer<RoomVideoPage> self, std::shared_ptr<RoomMediaViewerServices> services,
                                        TimelineMessage message);

    std::shared_ptr<RoomMediaViewerServices> services_;
    VideoPlayback* playback_ = nullptr;
    QImage poster_;
    QToolButton* play_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    QWidget* bar_ = nullptr;
    QToolButton* playPause_ = nullptr;
    QToolButton* mute_ = nullptr;
    QSlider* progress_ = nullptr;
    bool seeking_ = false;
};

// The card shown instead of a page: an item that could not be loaded (with "Thử lại"), or a format the viewer
// does not draw (with "Tải về" and "Mở ngoài").
class RoomMediaCard final : public RoomMediaPage
{
    Q_OBJECT

public:
    enum class Kind { loadFailure, unsupported };

    RoomMediaCard(Kind kind, TimelineMessage message, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    QWidget* card() const { return card_; }

signals:
    void retryRequested();
    void downloadRequested();
    void openOutsideRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Kind kind_;
    QWidget* card_ = nullptr;
};

} // namespace zv
