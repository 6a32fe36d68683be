#include "features/social/state/feed_direct_messages.h"

#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/social/social_ids.h"

using namespace Qt::StringLiterals;

namespace zv {

RoomServiceDirectMessages::RoomServiceDirectMessages(ServiceSource source)
    : source_(std::move(source))
{
}

MatrixRoomServiceImpl* RoomServiceDirectMessages::service() const
{
    if (source_)
        return source_();
    return qobject_cast<MatrixRoomServiceImpl*>(MatrixServiceSessionAccess::instance().roomService());
}

QCoro::Task<QString> RoomServiceDirectMessages::createDM(QString userId)
{
    MatrixRoomServiceImpl* rooms = service();
    if (!rooms)
        throw SocialDeletionException(SocialDeletionErrorCode::unauthenticated, u"Người dùng chưa đăng nhập Matrix."_s);
    auto creating = rooms->creation().createDM(std::move(userId));
    QString roomId = co_await std::move(creating);
    co_return roomId;
}

bool RoomServiceDirectMessages::hasRoom(const QString& roomId) const
{
    MatrixRoomServiceImpl* rooms = service();
    return rooms && rooms->getRoomById(roomId) != nullptr;
}

QCoro::Task<QString> RoomServiceDirectMessages::sendTextMessage(QString roomId, QString text)
{
    MatrixRoomServiceImpl* rooms = service();
    if (!rooms)
        throw SocialDeletionException(SocialDeletionErrorCode::unauthenticated, u"Người dùng chưa đăng nhập Matrix."_s);
    auto sending = rooms->sends().sendTextMessage(std::move(roomId), std::move(text));
    QString eventId = co_await std::move(sending);
    co_return eventId;
}

} // namespace zv
