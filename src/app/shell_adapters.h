#pragma once

#include "features/navigation/bottom_nav_source.h"
#include "features/office/matrix_session_source.h"
#include "features/personal_cloud/matrix_room_service_access.h"
#include "features/room_list/room_list_services.h"
#include "features/settings_dashboard/settings_dashboard_services.h"
#include "features/workspace_rail/workspace_rail_services.h"
#include "shared/widgets/scaffold/workspace_services.h"

#include <QPointer>

#include <functional>

namespace zv {

class ClientRoomFeed;
class MatrixRoomServiceImpl;

// The workspace's rooms and account from the Matrix service's client; incoming calls go to the call screens.
class ClientWorkspaceServices final : public WorkspaceServices
{
    Q_OBJECT

public:
    explicit ClientWorkspaceServices(ClientRoomFeed& feed, QObject* parent = nullptr);

    QList<WorkspaceRoom> rooms() const override;
    std::optional<WorkspaceRoom> room(const QString& roomId) const override;
    std::optional<QString> currentUserId() const override;
    std::optional<QString> notificationActiveRoom() const override { return activeRoom_; }
    void setNotificationActiveRoom(const std::optional<QString>& roomId) override { activeRoom_ = roomId; }
    void presentIncomingCall(QWidget* context) override;

private:
    ClientRoomFeed& feed_;
    std::optional<QString> activeRoom_;
};

// The bottom bar's counts from the client's rooms and the social feed's badge. There is no room list stream in
// this build: the list value stands alone.
class ClientBottomNavSource final : public BottomNavSource
{
    Q_OBJECT

public:
    ClientBottomNavSource(ClientRoomFeed& feed, FeedBadgeSource& socialFeed, QObject* parent = nullptr);

    std::optional<QList<BottomNavRoom>> streamedRooms() const override { return std::nullopt; }
    std::optional<QList<BottomNavRoom>> roomList() const override;
    FeedBadgeState feed() const override;
    void markFeedAsSeen() override;

private:
    ClientRoomFeed& feed_;
    FeedBadgeSource& socialFeed_;
};

// The homeserver and user of the Matrix service's client for the office entry.
class ClientMatrixSessionSource final : public MatrixSessionSource
{
    Q_OBJECT

public:
    explicit ClientMatrixSessionSource(ClientRoomFeed& feed, QObject* parent = nullptr);

    QString homeserverUrl() const override;
    QString userId() const override;

private:
    ClientRoomFeed& feed_;
};

// The settings dashboard's session services over the Matrix service. `showAccountSwitcher` opens the account
// switcher when one is set (the account switcher belongs to the workspace administration feature).
class MatrixSettingsDashboardServices final : public SettingsDashboardServices
{
public:
    using AccountSwitcher = std::function<void(QWidget* context)>;

    explicit MatrixSettingsDashboardServices(ClientRoomFeed& feed, AccountSwitcher switcher = {});
    void setAccountSwitcher(AccountSwitcher switcher) { switcher_ = std::move(switcher); }

    QString signedInUserId() const override;
    // Asks the homeserver for the current key backup version; any failure counts as no backup.
    QCoro::Task<bool> hasKeyBackup() override;
    QCoro::Task<void> logout() override;
    void showAccountSwitcher(QWidget* context) override;

private:
    ClientRoomFeed& feed_;
    AccountSwitcher switcher_;
};

// The personal cloud's access to the room service: the process's room service finds or creates the user's
// personal room.
class MatrixRoomServiceAccessAdapter final : public MatrixRoomServiceAccess
{
public:
    explicit MatrixRoomServiceAccessAdapter(ClientRoomFeed& feed);

    bool roomServiceExists() const override { return true; }
    bool isLoggedIn() const override;
    QCoro::Task<QString> getOrCreateSelfChatRoom() override;

private:
    ClientRoomFeed& feed_;
};

// The room lists' read state and room actions on the process's room service (the room service's components
// for read markers and the room list actions).
class MatrixRoomListServices final : public RoomListServices
{
public:
    explicit MatrixRoomListServices(ClientRoomFeed& feed);
    void setAccountSwitcher(std::function<void(QWidget*)> switcher) { switcher_ = std::move(switcher); }

    void markAsReadInBackground(const QString& roomId) override;
    QCoro::Task<void> markAsRead(QString roomId) override;
    QCoro::Task<int> markAllRoomsAsRead() override;
    QCoro::Task<void> markRoomUnread(QString roomId) override;
    QCoro::Task<void> toggleFavorite(QString roomId) override;
    QCoro::Task<void> movePinnedRoomToTop(QString roomId) override;
    QCoro::Task<bool> setMuted(QString roomId, bool muted) override;
    QCoro::Task<bool> leaveRoom(QString roomId) override;
    void startSyncManually() override;
    QSet<QString> roomIdsInSpace(const QString& spaceId) const override;
    void showAccountSwitcher(QWidget* context) override
    {
        if (switcher_)
            switcher_(context);
    }

private:
    // The room service's implementation; throws when the process runs another one.
    MatrixRoomServiceImpl& rooms() const;

    ClientRoomFeed& feed_;
    std::function<void(QWidget*)> switcher_;
};

} // namespace zv
