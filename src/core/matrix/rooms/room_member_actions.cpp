#include "core/matrix/rooms/room_member_actions.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"

using namespace Qt::StringLiterals;

namespace zv {
namespace {

std::shared_ptr<matrix::Api> apiOf(MatrixRoomServiceImpl& service)
{
    matrix::Client* client = service.clientOrNull();
    if (!client)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    return client->sharedApi();
}

} // namespace

RoomMemberActions::RoomMemberActions(MatrixRoomServiceImpl& service)
    : service_(service)
{
}

QCoro::Task<void> RoomMemberActions::kick(QString roomId, QString userId)
{
    std::shared_ptr<matrix::Api> api = apiOf(service_);
    co_await matrix::kickUser(*api, std::move(roomId), std::move(userId));
}

QCoro::Task<void> RoomMemberActions::ban(QString roomId, QString userId)
{
    std::shared_ptr<matrix::Api> api = apiOf(service_);
    co_await matrix::banUser(*api, std::move(roomId), std::move(userId));
}

QCoro::Task<void> RoomMemberActions::unban(QString roomId, QString userId)
{
    std::shared_ptr<matrix::Api> api = apiOf(service_);
    co_await matrix::unbanUser(*api, std::move(roomId), std::move(userId));
}

} // namespace zv
