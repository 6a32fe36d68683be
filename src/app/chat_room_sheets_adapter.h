#pragma once

#include "features/chat_room/receipts/read_receipts_source.h"
#include "features/chat_room/members/room_member_services.h"
#include "features/chat_room/pinned/pinned_banner_controller.h"
#include "features/chat_room/room_info/room_info_services.h"
#include "platform/state/subscription.h"

#include <map>

namespace zv {

class MatrixRoomService;
class MatrixRoomServiceImpl;
class MatrixService;

namespace platform::state {
class ProviderContainer;
}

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
    std::optional<RoomNotifyState> notifyState(const QString& roomId) const override;
    QCoro::Task<void> setNotifyState(QString roomId, RoomNotifyState state) override;

private:
    MatrixService& matrix_;
    MatrixRoomService& rooms_;
};

// The member section's services over the Matrix service, the process's room service and the session's member
// store (read through the providers, followed per room once asked).
class ChatRoomMemberAdapter final : public RoomMemberServices
{
    Q_OBJECT

public:
    ChatRoomMemberAdapter(MatrixService& matrix, MatrixRoomService& rooms,
        platform::state::ProviderContainer& providers, QObject* parent = nullptr);
    ~ChatRoomMemberAdapter() override;

    QString ownUserId() const override;
    bool hasRoom(const QString& roomId) const override;
    int powerLevel(const QString& roomId, const QString& userId) const override;
    bool canKick(const QString& roomId) const override;
    QString memberDisplayName(const QString& roomId, const QString& userId) const override;
    std::optional<QString> memberAvatarUrl(const QString& roomId, const QString& userId) const override;
    std::optional<RoomMembersSnapshot> liveSnapshot(const QString& roomId) const override;
    std::optional<AutoMemberLoadState> autoLoadState(const QString& roomId) const override;
    QCoro::Task<void> kick(QString roomId, QString userId) override;
    QCoro::Task<void> ban(QString roomId, QString userId) override;
    QCoro::Task<void> unban(QString roomId, QString userId) override;
    QCoro::Task<QString> createDM(QString userId) override;

private:
    // Follows the room's snapshot and loader state from the first question about it.
    void follow(const QString& roomId) const;
    MatrixRoomServiceImpl& impl() const;

    MatrixService& matrix_;
    MatrixRoomService& rooms_;
    platform::state::ProviderContainer& providers_;
    mutable std::map<QString, std::vector<platform::state::Subscription>> follows_;
};

// The pinned banner's lookups over the room service's cached lists and open timelines.
PinnedMessageLookup chatPinnedMessageLookup(MatrixRoomService& rooms);

} // namespace zv
