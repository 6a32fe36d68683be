#include "app/call_card_binding.h"

#include "core/matrix/room_service.h"
#include "features/calls/call_history_card.h"
#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "features/chat_room/calls/room_calls.h"

using namespace Qt::StringLiterals;

namespace zv {

CallCardEmbed::CallCardEmbed(std::function<bool(const QString& roomId)> offersCallBack)
    : offersCallBack_(std::move(offersCallBack))
{
}

QSizeF CallCardEmbed::sizeFor(const QString&, const TimelineMessage&, qreal available) const
{
    return CallHistoryCard::sizeFor(available);
}

void CallCardEmbed::paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
                          const AppThemeData& theme) const
{
    if (message.callHistory)
        CallHistoryCard::paint(painter, box, *message.callHistory, theme, offersCallBack_ && offersCallBack_(roomId));
}

std::optional<BubbleHit> CallCardEmbed::hitTest(const QString& roomId, const TimelineMessage& message,
                                                const QRectF& box, const QPointF& point) const
{
    const bool offered = offersCallBack_ && offersCallBack_(roomId);
    if (!message.callHistory || !CallHistoryCard::showsCallBack(*message.callHistory, offered))
        return std::nullopt;
    const QRectF button = CallHistoryCard::callBackRect(*message.callHistory, box);
    if (!button.contains(point))
        return std::nullopt;
    BubbleHit hit;
    hit.action = BubbleAction::media;
    hit.payload = u"call-back:"_s + message.callHistory->eventId;
    hit.region = button.translated(-box.topLeft()).toAlignedRect();
    hit.toolTip = u"Gọi lại"_s;
    return hit;
}

void CallCardEmbed::activate(QWidget* context, const QString& roomId, const TimelineMessage& message, const BubbleHit&)
{
    if (!message.callHistory)
        return;
    // The conversation that draws the row owns the room's calls; its confirmation decides the rest.
    for (QWidget* widget = context; widget; widget = widget->parentWidget()) {
        for (RoomCalls* calls : widget->findChildren<RoomCalls*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (calls->roomId() == roomId) {
                calls->confirmCallAgain(*message.callHistory);
                return;
            }
        }
    }
}

quint64 CallCardEmbed::revision(const QString& roomId, const TimelineMessage& message) const
{
    return message.callHistory && offersCallBack_ && offersCallBack_(roomId) ? 1 : 0;
}

CallCardBinding::CallCardBinding(MatrixRoomService& rooms, QObject* parent) : QObject(parent)
{
    QPointer<MatrixRoomService> service(&rooms);
    BubbleMediaEmbeds::install(BubbleContent::callCard, std::make_shared<CallCardEmbed>([service](const QString& roomId) {
        if (!service)
            return false;
        const std::optional<RoomInfo> info = service->getRoomInfoById(roomId);
        return !info || info->isDirect;
    }));
}

CallCardBinding::~CallCardBinding()
{
    BubbleMediaEmbeds::install(BubbleContent::callCard, nullptr);
}

} // namespace zv
