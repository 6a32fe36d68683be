#pragma once

#include "features/chat_room/bubbles/bubble_media_embed.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>

namespace zv {

class PollBubbleCard;
class MatrixRoomServiceImpl;

// A poll message of a conversation drawn as its poll card. The list paints rows, so each poll message keeps
// one card that is never shown on screen: the row paints it, a tap goes to the control under the point, and
// the card's changes repaint and remeasure the row. Votes and closes go to the room service.
class PollCardEmbed final : public BubbleMediaEmbed
{
    Q_OBJECT

public:
    struct Services
    {
        std::function<QString()> userId;
        std::function<QCoro::Task<void>(QString roomId, QString pollEventId, QString pollId, QStringList ids)> vote;
        std::function<QCoro::Task<void>(QString roomId, QString pollEventId, QString pollId)> close;
    };

    explicit PollCardEmbed(Services services);
    ~PollCardEmbed() override;

    QSizeF sizeFor(const QString& roomId, const TimelineMessage& message, qreal available) const override;
    void paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
               const AppThemeData& theme) const override;
    std::optional<BubbleHit> hitTest(const QString& roomId, const TimelineMessage& message, const QRectF& box,
                                     const QPointF& point) const override;
    void activate(QWidget* context, const QString& roomId, const TimelineMessage& message, const BubbleHit& hit) override;
    quint64 revision(const QString& roomId, const TimelineMessage& message) const override;
    void releaseRoom(const QString& roomId) override;

    // The card of a poll message, made on first use and given the message's current poll.
    PollBubbleCard* cardOf(const QString& roomId, const TimelineMessage& message) const;

private:
    Services services_;
    struct Entry
    {
        QString roomId;
        std::unique_ptr<PollBubbleCard> card;
        int height = 0;
        quint64 revision = 0;
    };
    mutable std::map<QString, Entry> cards_;
};

// Draws every poll message of the conversations as its poll card for as long as it lives.
class PollCardBinding : public QObject
{
    Q_OBJECT

public:
    PollCardBinding(MatrixRoomServiceImpl* rooms, QObject* parent = nullptr);
    ~PollCardBinding() override;
};

} // namespace zv
