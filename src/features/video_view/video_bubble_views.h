#pragma once

#include "core/theme/app_theme.h"
#include "features/video_view/video_bubble_renderer.h"

#include <QObject>

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

class QPainter;
class QWidget;

namespace zv {

class VideoPlayback;
class VideoViewServices;

// The video messages of the painted conversation: each row paints the view of its message from the state kept
// here, so no row has a widget of its own and a player exists only for a video that was pressed. A message has
// no state until its first tap; the states of the most recently tapped messages are kept (also while their
// rows are scrolled out) and the least recently tapped one beyond that is dropped with its player.
class VideoBubbleViews : public QObject
{
    Q_OBJECT

public:
    static constexpr int kKeptStates = 24;

    explicit VideoBubbleViews(std::shared_ptr<VideoViewServices> services, QObject* parent = nullptr);
    ~VideoBubbleViews() override;

    QSizeF sizeFor(const QString& roomId, const TimelineMessage& message, qreal available) const;
    void paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
               const AppThemeData& theme) const;
    VideoHit hitTest(const QString& roomId, const TimelineMessage& message, const QRectF& box, const QPointF& point) const;
    // Carries out a tap; the message's state is made on its first tap.
    void activate(QWidget* context, const QString& roomId, const TimelineMessage& message, const VideoHit& hit);
    // Advances whenever the message's view changes size.
    quint64 revision(const QString& roomId, const TimelineMessage& message) const;

    // The room's media viewer on a video message (the message when it is known): the full-window page, playing
    // the message's kept player when it has an initialised one, else loading the message on its own. False when
    // neither the message nor a kept player is known.
    bool openInViewer(QWidget* context, const QString& roomId, const QString& eventId,
                      const std::optional<TimelineMessage>& message);

    // The message's state; null before its first tap or after it was dropped.
    VideoPlayback* playbackOf(const QString& roomId, const QString& eventId) const;
    int keptCount() const { return int(states_.size()); }
    // Drops the states (and players) of one room, or of all (sign-out).
    void releaseRoom(const QString& roomId);
    void releaseAll();

signals:
    void changed();
    void resized();

private:
    struct State;
    static QString keyOf(const QString& roomId, const TimelineMessage& message);
    VideoViewSnapshot snapshotOf(const QString& roomId, const TimelineMessage& message) const;
    VideoPlayback& stateFor(const QString& roomId, const TimelineMessage& message);
    void trim();

    std::shared_ptr<VideoViewServices> services_;
    std::unordered_map<QString, std::unique_ptr<State>> states_;
    // Keys, least recently tapped first.
    std::deque<QString> order_;
};

} // namespace zv
