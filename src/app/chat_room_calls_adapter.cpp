#include "app/chat_room_calls_adapter.h"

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
    Q_UNUSED(context);
    qInfo().noquote() << u"☎️ [ChatDetail] "_s + (request.video ? u"video"_s : u"voice"_s) + u" call to "_s
            + request.calleeUserId + u" in "_s + request.roomId + u": the calls service is not installed"_s;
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
