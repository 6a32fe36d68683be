#pragma once

#include "features/chat_room/receipts/read_receipts_source.h"
#include "features/chat_room/room_info/room_info_services.h"

namespace zv {

class MatrixRoomService;
class MatrixService;

// The readers sheet's source over the process's room service: its room objects, its readers of a message and
// its receipt updates. A room service without read state (not the application's) answers nobody.
class ChatReadReceiptsAdapter final : public ReadReceiptsSource
{
    Q_OBJECT

public:
    explicit ChatReadReceiptsAdapter(MatrixRoomService& rooms, QObject* parent = nullptr);

    std::shared_ptr<const void> roomHandle(const QString& roomId) const override;
    QList<ReadReceiptInfo> eventReadReceipts(const QString& roomId, const QString& eventId) const override;

private:
    MatrixRoomService& rooms_;
};

// The room info sheet's services over the Matrix service and the process's room service. The thread read state
// is not part of this build: no thread counts as unread and marking threads opened does nothing.
class ChatRoomInfoAdapter final : public RoomInfoServices
{
public:
    ChatRoomInfoAdapter(MatrixService& matrix, MatrixRoomService& rooms);

    bool roomServiceExists() const override;
    bool isPersonalRoom(const QString& roomId) const override;
    int unreadThreadCount(const QString& roomId) const override;
    QCoro::Task<bool> markAsRead(QString roomId) override;
    QCoro::Task<void> markAllThreadsOpened(QString roomId) override;
    QCoro::Task<bool> leaveRoom(QString roomId) override;
    qint64 sessionGeneration() const override;

private:
    MatrixService& matrix_;
    MatrixRoomService& rooms_;
};

} // namespace zv
