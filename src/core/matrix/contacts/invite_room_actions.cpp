#include "core/matrix/contacts/invite_room_actions.h"

#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"

#include <QPointer>

namespace zv {

MatrixInviteRoomActions::MatrixInviteRoomActions(std::function<MatrixRoomServiceImpl*()> rooms)
    : rooms_(std::move(rooms))
{
}

QCoro::Task<void> MatrixInviteRoomActions::join(QString roomId)
{
    MatrixRoomServiceImpl* rooms = rooms_ ? rooms_() : nullptr;
    if (!rooms || !rooms->getRoomById(roomId))
        throw InviteRoomMissing();
    QPointer<matrix::Client> client(&rooms->client());
    auto joining = client->joinRoom(roomId);
    co_await std::move(joining);
}

QCoro::Task<void> MatrixInviteRoomActions::reject(QString roomId)
{
    MatrixRoomServiceImpl* rooms = rooms_ ? rooms_() : nullptr;
    if (!rooms || !rooms->getRoomById(roomId))
        throw InviteRoomMissing();
    QPointer<matrix::Client> client(&rooms->client());
    auto leaving = client->leaveRoom(roomId);
    co_await std::move(leaving);
    if (!client)
        co_return;
    auto forgetting = client->forgetRoom(roomId);
    co_await std::move(forgetting);
}

const platform::state::Provider<std::shared_ptr<InviteRoomActions>> inviteRoomActionsProvider(
    [](platform::state::Ref& ref) -> std::shared_ptr<InviteRoomActions> {
        MatrixRoomService* service = ref.watch(matrixRoomServiceProvider);
        QPointer<MatrixRoomServiceImpl> rooms = qobject_cast<MatrixRoomServiceImpl*>(service);
        return std::make_shared<MatrixInviteRoomActions>([rooms]() -> MatrixRoomServiceImpl* { return rooms.data(); });
    });

} // namespace zv
