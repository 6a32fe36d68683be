#include "app/call_card_binding.h"

#include "core/matrix/room_service.h"
#include "features/calls/call_history_card.h"
#include "features/chat_room/bubbles/bubble_media_embed.h"
#include "features/chat_room/bubbles/message_bubble_painter.h"
#include "features/chat_room/calls/room_calls.h"
#include "shared/widgets/widget_theme.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

class CallCardEmbed final : public BubbleMediaEmbed
{
public:
    explicit CallCardEmbed(MatrixRoomService& rooms) : rooms_(&rooms) {}

    QSizeF sizeFor(const QString&, const TimelineMessage&, qreal available) const override
    {
        return CallHistoryCard::sizeFor(available);
    }

    void paint(QPainter& painter, const QRectF& box, const QString& roomId, const TimelineMessage& message,
               const AppThemeData& theme) const override
    {
        if (message.callHistory)
            CallHistoryCard::paint(painter, box, *message.callHistory, theme, offersCallBack(roomId));
    }

    std::optional<BubbleHit> hitTest(const QString& roomId, const TimelineMessage& message, const QRectF& box,
                                     const QPointF& point) const override
    {
        if (!message.callHistory || !CallHistoryCard::showsCallBack(*message.callHistory, offersCallBack(roomId)))
            return std::nullopt;
        const QRectF button = CallHistoryCard::callBackRect(*message.callHistory, box);
        if (!button.contains(point))
            return std::nullopt;
        BubbleHit hit;
        hit.action = BubbleAction::media;
        hit.payload = u"call-back"_s;
        hit.region = button.translated(-box.topLeft()).toAlignedRect();
        hit.toolTip = u"Gọi lại"_s;
        return hit;
    }

    void activate(QWidget* context, const QString& roomId, const TimelineMessage& message, const BubbleHit&) override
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

    quint64 revision(const QString& roomId, const TimelineMessage& message) const override
    {
        return message.callHistory && offersCallBack(roomId) ? 1 : 0;
    }

    void releaseRoom(const QString&) override {}

private:
    // Call-back is offered in rooms that are not group rooms.
    bool offersCallBack(const QString& roomId) const
    {
        if (!rooms_)
            return false;
        const std::optional<RoomInfo> info = rooms_->getRoomInfoById(roomId);
        return !info || info->isDirect;
    }

    QPointer<MatrixRoomService> rooms_;
};

} // namespace

CallCardBinding::CallCardBinding(MatrixRoomService& rooms, QObject* parent) : QObject(parent)
{
    BubbleMediaEmbeds::install(BubbleContent::callCard, std::make_shared<CallCardEmbed>(rooms));
}

CallCardBinding::~CallCardBinding()
{
    BubbleMediaEmbeds::install(BubbleContent::callCard, nullptr);
}

} // namespace zv
