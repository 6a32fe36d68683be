#include "app/chat_room_sheets_adapter.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_list_actions.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/session/matrix_service.h"
#include "features/room_list/room_list_stand_ins.h"
#include "platform/matrix/model/room.h"

namespace zv {

ChatReadReceiptsAdapter::ChatReadReceiptsAdapter(MatrixRoomService& rooms, QObject* parent)
    : ReadReceiptsSource(parent)
    , rooms_(rooms)
{
    if (auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_))
        connect(&impl->readState(), &RoomReadState::receiptUpdate, this, &ReadReceiptsSource::receiptsChanged);
}

std::shared_ptr<const void> ChatReadReceiptsAdapter::roomHandle(const QString& roomId) const
{
    return rooms_.getRoomById(roomId);
}

QList<ReadReceiptInfo> ChatReadReceiptsAdapter::eventReadReceipts(const QString& roomId, const QString& eventId) const
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    if (!impl)
        return {};
    return impl->readState().getEventReadReceipts(roomId, eventId);
}

ChatRoomInfoAdapter::ChatRoomInfoAdapter(MatrixService& matrix, MatrixRoomService& rooms)
    : matrix_(matrix)
    , rooms_(rooms)
{
}

bool ChatRoomInfoAdapter::roomServiceExists() const
{
    return qobject_cast<MatrixRoomServiceImpl*>(&rooms_) != nullptr;
}

bool ChatRoomInfoAdapter::isPersonalRoom(const QString& roomId) const
{
    const std::shared_ptr<matrix::Room> room = rooms_.getRoomById(roomId);
    return room && RoomCreation::isPersonalRoomCandidate(*room);
}

int ChatRoomInfoAdapter::unreadThreadCount(const QString& roomId) const
{
    Q_UNUSED(roomId);
    return 0;
}

QCoro::Task<bool> ChatRoomInfoAdapter::markAsRead(QString roomId)
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    if (!impl)
        co_return false;
    MarkAsReadOptions options;
    options.force = true;
    options.includeAllEvents = true;
    const bool marked = co_await impl->readState().markAsReadWithOutcome(std::move(roomId), options);
    co_return marked;
}

QCoro::Task<void> ChatRoomInfoAdapter::markAllThreadsOpened(QString roomId)
{
    co_await markAllRoomThreadsOpenedDirect(std::move(roomId));
}

QCoro::Task<bool> ChatRoomInfoAdapter::leaveRoom(QString roomId)
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    if (!impl)
        co_return false;
    const bool left = co_await impl->actions().leaveRoom(std::move(roomId));
    co_return left;
}

qint64 ChatRoomInfoAdapter::sessionGeneration() const
{
    return matrix_.sessionGeneration();
}

} // namespace zv
