#include "app/right_pane_wiring.h"

#include "app/chat_room_screen_adapter.h"
#include "app/client_room_feed.h"
#include "app/shell_services.h"
#include "app/thread_view_wiring.h"
#include "app/user_profile_wiring.h"
#include "features/chat_cards/create_task_dialog.h"
#include "features/right_pane/right_pane_room_access.h"
#include "features/right_pane/web_right_detail_pane.h"
#include "features/thread_view/room_service_thread_access.h"

#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QPointer>

namespace zv {

QWidget* createRightDetailPane(ShellServices& services, platform::state::ProviderContainer& providers,
    platform::router::Router* router, const RightPaneInputs& inputs, WebWorkspaceController& controller,
    RoomInfoTabFactory roomInfoTab)
{
    std::shared_ptr<RoomServiceThreadAccess> access = shellThreadAccess(services, providers);
    QPointer<MatrixRoomService> rooms = &services.rooms().roomService();
    RoomServiceLookup lookup = [rooms] { return rooms ? roomServiceImpl(*rooms) : nullptr; };
    QPointer<platform::router::Router> target = router;
    platform::state::ProviderContainer* container = &providers;
    ShellServices* shell = &services;

    WebRightDetailPane::Dependencies dependencies;
    dependencies.providers = &providers;
    dependencies.threads = access;
    dependencies.sends = access;
    dependencies.actions = access;
    dependencies.messageServices = access;
    dependencies.room = std::make_shared<RoomServiceRightPaneAccess>(lookup);
    dependencies.roomInfoTab = std::move(roomInfoTab);
    dependencies.focusedThread = [shell, container, target](const ThreadViewScreen::Arguments& arguments,
                                     QWidget* parent) -> QWidget* {
        ThreadViewScreen* screen = createThreadViewScreen(*shell, *container, target.data(), arguments);
        screen->setParent(parent);
        return screen;
    };
    dependencies.openForward = [container, target](QWidget* context, const QString& room,
                                   const TimelineMessage& message) {
        openForwardPage(context, *container, target.data(), room, message);
    };
    dependencies.openProfile = openProfileHook();
    // "Tạo việc / Lịch" on a thread message: the task dialog of the conversation, sending into the pane's room.
    auto chat = std::make_shared<MatrixChatRoomAccess>(services.rooms(), services.workspace(), providers);
    dependencies.createTask = [chat](QWidget* context, const QString& roomId, const QString& text) {
        CreateTaskDialog::Services taskServices;
        taskServices.userId = [chat] { return chat->signedInUserId(); };
        taskServices.userName = [chat, roomId] { return chat->ownRoomName(roomId); };
        taskServices.send = [chat, roomId](MatrixTask task) -> QCoro::Task<void> {
            co_await chat->sendTask(roomId, std::move(task));
        };
        if (!text.trimmed().isEmpty())
            taskServices.initialText = text;
        CreateTaskDialog::show(context, std::move(taskServices), nullptr);
    };
    return new WebRightDetailPane(std::move(dependencies), inputs, controller);
}

} // namespace zv
