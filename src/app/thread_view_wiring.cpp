#include "app/thread_view_wiring.h"
#include "app/user_profile_wiring.h"

#include "app/chat_room_composer_adapter.h"
#include "app/chat_room_screen_adapter.h"
#include "app/client_room_feed.h"
#include "app/shell_services.h"
#include "features/forward_message/forward_message_screen.h"
#include "features/thread_view/room_service_thread_access.h"
#include "features/thread_view/thread_view_page.h"
#include "platform/router/router.h"


using namespace Qt::StringLiterals;

namespace zv {

namespace {

ThreadViewScreen::Dependencies threadViewDependencies(ShellServices& services,
    platform::state::ProviderContainer& providers, platform::router::Router* router)
{
    std::shared_ptr<RoomServiceThreadAccess> access = shellThreadAccess(services, providers);
    QPointer<platform::router::Router> target = router;
    platform::state::ProviderContainer* container = &providers;
    ThreadViewScreen::Dependencies dependencies{
        .access = access,
        .sends = access,
        .actions = access,
        .messageServices = access,
    };
    dependencies.openForward = [container, target](QWidget* context, const QString& room,
                                   const TimelineMessage& message) {
        openForwardPage(context, *container, target.data(), room, message);
    };
    dependencies.openProfile = openProfileHook();
    return dependencies;
}

} // namespace

std::shared_ptr<RoomServiceThreadAccess> shellThreadAccess(ShellServices& services,
    platform::state::ProviderContainer& providers)
{
    MatrixService& matrix = services.rooms().matrix();
    QPointer<MatrixRoomService> rooms = &services.rooms().roomService();
    RoomServiceLookup lookup = [rooms] { return rooms ? roomServiceImpl(*rooms) : nullptr; };
    return std::make_shared<RoomServiceThreadAccess>(matrix, lookup, providers,
        std::make_shared<MatrixComposerAccess>(matrix, services.rooms().roomService()));
}

void openForwardPage(QWidget* context, platform::state::ProviderContainer& providers,
    platform::router::Router* router, const QString& roomId, const TimelineMessage& message)
{
    if (!context)
        return;
    auto* forward = new ForwardMessageScreen(providers, router, roomId, message);
    FullWindowPage* page = FullWindowPage::show(context, forward);
    QObject::connect(forward, &ForwardMessageScreen::closed, page, &QWidget::close);
}

ThreadViewScreen* createThreadViewScreen(ShellServices& services, platform::state::ProviderContainer& providers,
    platform::router::Router* router, ThreadViewScreen::Arguments arguments, std::function<void()> onBack)
{
    ThreadViewScreen::Dependencies dependencies = threadViewDependencies(services, providers, router);
    dependencies.onBack = std::move(onBack);
    return new ThreadViewScreen(std::move(dependencies), std::move(arguments));
}

void openThreadPage(QWidget* context, ShellServices& services, platform::state::ProviderContainer& providers,
    platform::router::Router* router, const QString& roomId, const QString& threadRootId,
    const std::optional<QString>& targetEventId)
{
    if (!context || roomId.isEmpty() || threadRootId.isEmpty())
        return;
    openThreadViewPage(context, threadViewDependencies(services, providers, router),
        {roomId, threadRootId, targetEventId, std::nullopt, false});
}

void addThreadPageCallbacks(ChatDetailCallbacks& callbacks, std::shared_ptr<QPointer<QWidget>> screen,
    ShellServices& services, platform::state::ProviderContainer& providers, platform::router::Router* router,
    const QString& roomId)
{
    ShellServices* shell = &services;
    platform::state::ProviderContainer* container = &providers;
    QPointer<platform::router::Router> target = router;
    // The conversation may show another room by then.
    auto roomOf = [screen, roomId] {
        auto* chat = qobject_cast<ChatDetailScreen*>(screen->data());
        return chat ? chat->roomId() : roomId;
    };
    if (!callbacks.onOpenThread)
        callbacks.onOpenThread = [screen, shell, container, target, roomOf](const QString& threadRootId) {
            openThreadPage(screen->data(), *shell, *container, target.data(), roomOf(), threadRootId, std::nullopt);
        };
    if (!callbacks.onOpenThreadReply)
        callbacks.onOpenThreadReply = [screen, shell, container, target, roomOf](const QString& threadRootId,
                                          const QString& replyEventId) {
            openThreadPage(screen->data(), *shell, *container, target.data(), roomOf(), threadRootId, replyEventId);
        };
}

} // namespace zv
