#include "app/shell_services.h"

#include "app/call_card_binding.h"
#include "app/live_card_binding.h"
#include "app/chat_room_message_actions_adapter.h"
#include "app/chat_room_media_send_adapter.h"
#include "app/chat_room_sheets_adapter.h"
#include "app/client_room_feed.h"
#include "app/heap_trimmer.h"
#include "app/media_image_binding.h"
#include "app/media_saver_binding.h"
#include "app/room_media_viewer_binding.h"
#include "app/room_participants_binding.h"
#include "app/shell_adapters.h"
#include "app/social_feed_badges.h"
#include "app/video_view_adapter.h"
#include "app/workspace_rail_wiring.h"
#include "features/office/office_launcher.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "features/office/office_settings.h"
#include "features/social/state/feed_notifier.h"

namespace zv {

ShellServices::ShellServices(MatrixService& matrix, MatrixRoomService& roomService, QObject* parent)
    : QObject(parent)
{
    rooms_ = new ClientRoomFeed(matrix, roomService, this);
    workspace_ = new ClientWorkspaceServices(*rooms_, this);
    socialFeed_ = new SocialFeedBadgeSource(this);
    bottomNav_ = new ClientBottomNavSource(*rooms_, *socialFeed_, this);
    session_ = new ClientMatrixSessionSource(*rooms_, this);
    office_ = new OfficeLauncher(OfficeSettings::fromBuild(), session_, this);
    settings_ = std::make_unique<MatrixSettingsDashboardServices>(*rooms_);
    roomService_ = std::make_shared<MatrixRoomServiceAccessAdapter>(*rooms_);
    roomList_ = std::make_shared<MatrixRoomListServices>(*rooms_);
    readReceipts_ = new ChatReadReceiptsAdapter(roomService, this);
    roomInfo_ = std::make_shared<ChatRoomInfoAdapter>(matrix, roomService);
    messageActions_ = std::make_shared<ChatRoomMessageActionsAdapter>(matrix, roomService);
    // File saves and media views reach the signed-in session through the room service and the session's token.
    new MediaSaverBinding(matrix, qobject_cast<MatrixRoomServiceImpl*>(&roomService), this);
    // Picture messages draw through the picture view and reach their bytes through the room service.
    new MediaImageBinding(matrix, qobject_cast<MatrixRoomServiceImpl*>(&roomService), this);
    // Video messages in conversations play through the room service's bytes and the host's video player.
    auto videos = std::make_shared<VideoViewAdapter>(matrix, qobject_cast<MatrixRoomServiceImpl*>(&roomService));
    new ChatRoomVideoEmbedding(matrix, videos, this);
    // Pictures and videos open in the room's media viewer.
    new RoomMediaViewerBinding(
        std::make_shared<RoomMediaViewerAdapter>(qobject_cast<MatrixRoomServiceImpl*>(&roomService), videos), this);
    // Call messages in conversations draw as call history cards.
    new CallCardBinding(roomService, this);
    // Poll and task messages draw as live cards that act through the room service.
    new LiveCardBinding(qobject_cast<MatrixRoomServiceImpl*>(&roomService), this);
    // Reply quotes in conversations show the replied-to picture's or video's thumbnail.
    new ChatReplyThumbnailBinding(roomService, this);
    // Mentions in message text ("@name", member ids) become pills of the room's members.
    new RoomParticipantsBinding(roomService, this);
    heapTrimmer_ = new HeapTrimmer(this);
    connect(rooms_, &ClientRoomFeed::roomsChanged, heapTrimmer_, &HeapTrimmer::poke);
}

ShellServices::~ShellServices() = default;

FeedBadgeSource& ShellServices::socialFeed() const
{
    return *socialFeed_;
}

void ShellServices::bindSocialFeed(platform::state::ProviderContainer& providers)
{
    socialFeed_->bind(providers);
    // A feed pass reads the window of every joined room and lets go of most of it when it ends.
    providers.listen(feedProvider, heapTrimmer_, [trimmer = heapTrimmer_] { trimmer->poke(); });
}

void ShellServices::setAccountSwitcher(const std::function<void(QWidget*)>& switcher)
{
    settings_->setAccountSwitcher(switcher);
    if (auto* roomList = dynamic_cast<MatrixRoomListServices*>(roomList_.get()))
        roomList->setAccountSwitcher(switcher);
}

} // namespace zv
