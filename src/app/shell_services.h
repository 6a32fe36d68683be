#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace zv {

namespace platform::state {
class ProviderContainer;
}

class ChatReadReceiptsAdapter;
class ChatRoomInfoAdapter;
class ChatRoomMessageActionsAdapter;
class ClientBottomNavSource;
class ClientMatrixSessionSource;
class ClientRoomFeed;
class ClientWorkspaceServices;
class FeedBadgeSource;
class SocialFeedBadgeSource;
class HeapTrimmer;
class MatrixRoomService;
class MatrixRoomServiceAccess;
class MatrixService;
class MatrixSettingsDashboardServices;
class OfficeLauncher;
class RoomListServices;

// The services of the signed-in shell, connected to the Matrix service: the rooms and account the workspace
// and the bars show, the office entry, the settings dashboard's session operations and the personal cloud's
// room access. One set lives as long as the application's view. Changes of the room list and of the feed also
// drive the heap trimmer, which gives back what the allocator keeps after a large sync or feed pass.
class ShellServices : public QObject
{
    Q_OBJECT

public:
    ShellServices(MatrixService& matrix, MatrixRoomService& roomService, QObject* parent = nullptr);
    ~ShellServices() override;

    ClientRoomFeed& rooms() const { return *rooms_; }
    ClientWorkspaceServices& workspace() const { return *workspace_; }
    ClientBottomNavSource& bottomNav() const { return *bottomNav_; }
    ClientMatrixSessionSource& session() const { return *session_; }
    OfficeLauncher& office() const { return *office_; }
    MatrixSettingsDashboardServices& settings() const { return *settings_; }
    std::shared_ptr<MatrixRoomServiceAccess> roomService() const { return roomService_; }
    // The room lists' read state and room actions.
    std::shared_ptr<RoomListServices> roomList() const { return roomList_; }
    // The readers sheet's receipts of the chat room screen.
    ChatReadReceiptsAdapter& readReceipts() const { return *readReceipts_; }
    // The room info sheet's room actions.
    std::shared_ptr<ChatRoomInfoAdapter> roomInfo() const { return roomInfo_; }
    // The message menus' and reactions' services of the chat room screen.
    std::shared_ptr<ChatRoomMessageActionsAdapter> messageActions() const { return messageActions_; }
    // The social feed's badge state, from the feed state holder once bound.
    FeedBadgeSource& socialFeed() const;
    // The feed badges follow the feed state holder of these providers.
    void bindSocialFeed(platform::state::ProviderContainer& providers);
    // How the settings dashboard and the room list header open the account switcher.
    void setAccountSwitcher(const std::function<void(QWidget*)>& switcher);

private:
    ClientRoomFeed* rooms_ = nullptr;
    ClientWorkspaceServices* workspace_ = nullptr;
    ClientBottomNavSource* bottomNav_ = nullptr;
    ClientMatrixSessionSource* session_ = nullptr;
    OfficeLauncher* office_ = nullptr;
    std::unique_ptr<MatrixSettingsDashboardServices> settings_;
    std::shared_ptr<MatrixRoomServiceAccess> roomService_;
    std::shared_ptr<RoomListServices> roomList_;
    ChatReadReceiptsAdapter* readReceipts_ = nullptr;
    std::shared_ptr<ChatRoomInfoAdapter> roomInfo_;
    std::shared_ptr<ChatRoomMessageActionsAdapter> messageActions_;
    SocialFeedBadgeSource* socialFeed_ = nullptr;
    HeapTrimmer* heapTrimmer_ = nullptr;
};

} // namespace zv
