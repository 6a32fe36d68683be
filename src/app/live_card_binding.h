#pragma once

#include "features/chat_room/bubbles/bubble_media_embed.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>

namespace zv {

class EmbeddedCard;
class MatrixRoomServiceImpl;

// Messages of a conversation drawn as cards with live controls (polls, tasks). The list paints rows, so each
// such message keeps one card that is never shown on screen: the row paints it, a tap goes to the control
// under the point, and the card's changes repaint and remeasure the row.
class LiveCardEmbed final : public BubbleMediaEmbed
{
    Q_OBJECT

public:
    struct Kind
    {
        // The card of a message that carries one; null for any other message.
        std::function<std::unique_ptr<EmbeddedCard>(const QString& roomId, const TimelineMessage& message)> make;
        // Hands the card the message as the room service delivers it now.
        std::function<void(EmbeddedCard* card, const TimelineMessage& message)> update;
    };

    explicit LiveCardEmbed(Kind kind);
    ~LiveCardEmbed() override;

    QSizeF sizeFor(const QString& roomId, const TimelineMessage& message, qreal available) const override;
    void paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
               const AppThemeData& theme) const override;
    std::optional<BubbleHit> hitTest(const QString& roomId, const TimelineMessage& message, const QRectF& box,
                                     const QPointF& point) const override;
    void activate(QWidget* context, const QString& roomId, const TimelineMessage& message, const BubbleHit& hit) override;
    quint64 revision(const QString& roomId, const TimelineMessage& message) const override;
    void releaseRoom(const QString& roomId) override;

    // The card of a message, made on first use and given the message as it is now.
    EmbeddedCard* cardOf(const QString& roomId, const TimelineMessage& message) const;

private:
    Kind kind_;
    struct Entry
    {
        QString roomId;
        std::unique_ptr<EmbeddedCard> card;
        quint64 revision = 0;
    };
    mutable std::map<QString, Entry> cards_;
};

// Draws every poll and task message of the conversations as its live card for as long as it lives; votes,
// closes, status changes, notes and reminders go to the room service.
class LiveCardBinding : public QObject
{
    Q_OBJECT

public:
    LiveCardBinding(MatrixRoomServiceImpl* rooms, QObject* parent = nullptr);
    ~LiveCardBinding() override;
};

} // namespace zv
