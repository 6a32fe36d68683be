#pragma once

#include "core/matrix/rooms/timeline_message.h"
#include "core/theme/app_theme.h"
#include "features/chat_room/bubbles/message_bubble_rules.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace zv {

struct BubbleHit;

// A kind of message content the conversation draws through a media view of its own (videos): the bubble keeps
// its frame, corners, caption and time line and leaves the content box to the view, which paints it from the
// per-message state it keeps (no widget per row) and carries out its taps.
class BubbleMediaEmbed : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The content box of the message when at most `available` px wide.
    virtual QSizeF sizeFor(const QString& roomId, const TimelineMessage& message, qreal available) const = 0;
    virtual void paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
                       const AppThemeData& theme) const = 0;
    // What a point of the box does, as a hit of action `media` whose payload only the embed reads (region in the
    // coordinates of `box`); none where a tap does nothing.
    virtual std::optional<BubbleHit> hitTest(const QString& roomId, const TimelineMessage& message, const QRectF& box,
                                             const QPointF& point) const = 0;
    // Carries out a hit it answered; `context` is the widget the row is drawn in.
    virtual void activate(QWidget* context, const QString& roomId, const TimelineMessage& message,
                          const BubbleHit& hit) = 0;
    // Changes whenever the message's box changes size, so that cached row layouts are made again.
    virtual quint64 revision(const QString& roomId, const TimelineMessage& message) const = 0;
    // The room left the screen: players of its messages stop.
    virtual void releaseRoom(const QString& roomId) = 0;

signals:
    // A message's view shows something new: repaint.
    void changed();
    // A message's box changed size: measure again.
    void resized();
};

// The media views the application installs, by content; the painter asks here before drawing its stand-in card.
namespace BubbleMediaEmbeds {

void install(BubbleContent content, std::shared_ptr<BubbleMediaEmbed> embed);
BubbleMediaEmbed* of(BubbleContent content);
std::vector<BubbleMediaEmbed*> all();
// The sum of the installed embeds' revisions of the message.
quint64 revision(const QString& roomId, const TimelineMessage& message);
void releaseRoom(const QString& roomId);

} // namespace BubbleMediaEmbeds

} // namespace zv
