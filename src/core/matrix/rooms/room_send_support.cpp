#include "core/matrix/rooms/room_send_support.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_timelines.h"

using namespace Qt::StringLiterals;

namespace zv {

ForegroundSendScope::ForegroundSendScope(MatrixRoomServiceImpl& service)
    : service_(service)
    , generation_(service.generation())
{
    service_.timelines().beginForegroundSend();
}

ForegroundSendScope::~ForegroundSendScope()
{
    if (service_.generation() == generation_)
        service_.timelines().endForegroundSend();
}

bool MatrixRoomServiceImpl::isDirectRoomPeerUnavailable(const QString& roomId) const
{
    const auto room = getRoomById(roomId);
    if (!room || !isDirectChatRoom(*room))
        return false;
    const auto peer = getOtherUserIdInRoom(*room, viewerId());
    if (!peer || peer->isEmpty())
        return false;
    const auto state = room->state(u"m.room.member"_s, *peer);
    if (!state)
        return false;
    const auto& content = state->content();
    const auto membership = content.find("membership");
    if (membership == content.end() || !membership->is_string())
        return false;
    const auto& value = membership->get_ref<const std::string&>();
    return value == "leave" || value == "ban";
}

void MatrixRoomServiceImpl::ensureDirectPeerIsActive(const QString& roomId) const
{
    if (isDirectRoomPeerUnavailable(roomId))
        throw MessageSendException::peerInactive();
}

} // namespace zv
