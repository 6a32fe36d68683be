#include "app/chat_room_calls_adapter.h"

#include "app/call_screens_binding.h"
#include "app/chat_room_screen_adapter.h"
#include "app/client_room_feed.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/voip/qvr_meet_service.h"

#include <QDebug>
#include <QDesktopServices>

using namespace Qt::StringLiterals;

namespace zv {

MatrixRoomCallServices::MatrixRoomCallServices(ClientRoomFeed& feed)
    : feed_(feed)
{
}

void MatrixRoomCallServices::startDirectCall(QWidget* context, const DirectCallRequest& request)
{
    OutgoingCallRequest call;
    call.roomId = request.roomId;
    call.peerUserId = request.calleeUserId;
    call.peerName = request.peerName;
    call.peerAvatarUrl = request.peerAvatar;
    call.isVideo = request.video;
    openOutgoingCallScreen(context, call);
}

QString MatrixRoomCallServices::meetingHost() const
{
    return QvrMeetService::meetHost();
}

bool MatrixRoomCallServices::openInBrowser(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

QString MatrixRoomCallServices::callerDisplayName(const QString& roomId) const
{
    MatrixRoomServiceImpl* service = roomServiceImpl(feed_.roomService());
    if (!service)
        return {};
    const QString own = service->viewerId();
    if (own.isEmpty())
        return {};
    const std::shared_ptr<matrix::Room> room = service->getRoomById(roomId);
    if (!room)
        return own;
    return service->safeGetUserFromMemory(*room, own).displayName();
}

} // namespace zv
