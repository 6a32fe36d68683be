#pragma once

#include "features/chat_room/bubbles/bubble_media_embed.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace zv {

class MatrixRoomService;

// A call message of a conversation drawn as its call history card. Where `offersCallBack` says so for the
// room (rooms that are not groups), the card carries the call-back button, whose tap runs the conversation's
// own call-again confirmation.
class CallCardEmbed final : public BubbleMediaEmbed
{
    Q_OBJECT

public:
    explicit CallCardEmbed(std::function<bool(const QString& roomId)> offersCallBack);

    QSizeF sizeFor(const QString& roomId, const TimelineMessage& message, qreal available) const override;
    void paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
               const AppThemeData& theme) const override;
    std::optional<BubbleHit> hitTest(const QString& roomId, const TimelineMessage& message, const QRectF& box,
                                     const QPointF& point) const override;
    void activate(QWidget* context, const QString& roomId, const TimelineMessage& message, const BubbleHit& hit) override;
    quint64 revision(const QString& roomId, const TimelineMessage& message) const override;
    void releaseRoom(const QString&) override {}

private:
    std::function<bool(const QString&)> offersCallBack_;
};

// Draws every call message of the conversations as its call history card for as long as it lives, offering
// call-back in the rooms the room service knows as direct chats.
class CallCardBinding : public QObject
{
    Q_OBJECT

public:
    explicit CallCardBinding(MatrixRoomService& rooms, QObject* parent = nullptr);
    ~CallCardBinding() override;
};

} // namespace zv
