#include "app/notification_wiring.h"

#include "app/app_router.h"
#include "app/notification_push_setup.h"
#include "app/app_startup.h"
#include "app/root_view.h"
#include "app/screen_registry.h"
#include "app/social_service_setup.h"
#include "core/matrix/devices/security_alert_service.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/notifications/alerts/app_badge_service.h"
#include "core/notifications/banners/in_app_notification_service.h"
#include "core/notifications/push/push_notification_service.h"
#include "core/notifications/settings/notification_settings_service.h"
#include "core/reminders/task_reminder_service.h"
#include "features/chat_cards/floating_chat_bubble_overlay.h"
#include "features/notifications/app_badge_synchronizer.h"
#include "features/notifications/in_app_notification_listener.h"
#include "features/notifications/screens/notification_settings_screen.h"
#include "features/notifications/screens/system_notifications_screen.h"
#include "platform/router/router.h"
#include "platform/services/local_notification_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/web_nav_section.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The window the root view is in, whose title carries the unread count.
QPointer<QWidget>& badgeHost()
{
    static QPointer<QWidget> host;
    return host;
}

// The badge of the running application: the window switcher's label.
AppBadgeService& appBadge()
{
    static AppBadgeService badge([](int count) -> QCoro::Task<void> {
        if (QWidget* host = badgeHost())
            host->window()->setWindowTitle(AppBadgeService::labelFor(count));
        co_return;
    });
    return badge;
}

std::function<void()> popOf(platform::router::Router* router)
{
    QPointer<platform::router::Router> target = router;
    return [target] {
        if (target)
            target->pop();
    };
}

NotificationSettingsScreenServices settingsScreenServices(const ScreenContext& context, MatrixService& matrix)
{
    NotificationSettingsScreenServices services;
    services.currentUserId = [&matrix] { return matrix.currentUserId(); };
    services.settings = &NotificationSettingsService::instance();
    services.banners = &InAppNotificationService::instance();
    services.showNotification = [](QString title, QString body) -> QCoro::Task<void> {
        auto notifications = platform::registry().service<platform::LocalNotificationService>(
            platform::names::localNotifications);
        if (!notifications)
            co_return;
        platform::LocalNotification notification;
        notification.title = title;
        notification.body = body;
        // A tap opens the system notices page.
        notification.payload = uR"({"route":"/notifications/system"})"_s;
        notifications->show(notification, [](quint32, QString) {});
    };
    services.updateBadgeCount = [](int count) -> QCoro::Task<void> {
        co_await appBadge().updateBadgeCount(count);
    };
    // The push service and its Matrix pusher, when this build has them.
    services.requestPermission = []() -> QCoro::Task<void> {
        if (NotificationPushSetup* push = NotificationPushSetup::current())
            co_await push->push().requestPermission();
    };
    services.checkNotificationPermission = []() -> QCoro::Task<bool> {
        NotificationPushSetup* push = NotificationPushSetup::current();
        if (!push)
            co_return true;
        bool enabled = co_await push->push().areNotificationsEnabled();
        co_return enabled;
    };
    services.getToken = []() -> QCoro::Task<QString> {
        NotificationPushSetup* push = NotificationPushSetup::current();
        if (!push)
            co_return QString();
        std::optional<QString> token = co_await push->push().getToken();
        co_return token.value_or(QString());
    };
    services.registerMatrixPusher = []() -> QCoro::Task<void> {
        if (NotificationPushSetup* push = NotificationPushSetup::current())
            co_await push->push().registerMatrixPusher();
    };
    services.pusherRegistered = [] {
        NotificationPushSetup* push = NotificationPushSetup::current();
        return push && push->push().pusherState() == MatrixPusherRegistrationState::registered;
    };
    services.gatewayNotifyUrl = [] {
        NotificationPushSetup* push = NotificationPushSetup::current();
        const auto url = push ? push->push().notifyUrl() : std::nullopt;
        return url ? url->toString() : QString();
    };
    auto* providers = &context.providers;
    services.roomIds = [providers] {
        QStringList ids;
        if (MatrixRoomService* rooms = providers->read(matrixRoomServiceProvider)) {
            for (const auto& room : rooms->getRooms())
                ids.append(room.roomId);
        }
        return ids;
    };
    services.serverName = [&matrix] {
        const QString user = matrix.currentUserId().value_or(QString());
        return user.section(u':', 1);
    };
    services.pickSoundFile = [](QWidget* parent) -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(parent, u"Tệp âm thanh tùy chọn"_s, {},
                                                          u"Âm thanh (*.mp3 *.wav *.ogg *.m4a *.aac *.flac)"_s);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    // The social switches: the preference into the social account data, and the push rules at once.
    services.saveSocialPreference = [](const QString& key, bool value) {
        runQuietly(configuredSocialService().savePreference(key, value));
    };
    services.ensureSocialPushRules = [](const NotificationSettings& settings) {
        runQuietly(configuredSocialService().ensureSocialPushRulesConfigured(true, settings));
    };
    if (context.router)
        services.goBack = popOf(context.router);
    return services;
}

} // namespace

void NotificationWiring::registerScreens(ScreenRegistry& screens, MatrixService& matrix)
{
    screens.registerScreen(u"NotificationSettingsScreen"_s, [&matrix](const ScreenContext& context) -> QWidget* {
        return new NotificationSettingsScreen(settingsScreenServices(context, matrix));
    });
    screens.registerScreen(u"SystemNotificationsScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new SystemNotificationsScreen(context.router ? popOf(context.router) : std::function<void()>());
    });
    // A post a notification links to is the social post detail screen of that post and comment, nothing more.
    screens.registerScreen(u"PostNotificationScreen"_s, [&screens](const ScreenContext& context) -> QWidget* {
        ScreenContext detail = context;
        detail.arguments.clear();
        detail.arguments.insert(u"postId"_s, context.arguments.value(u"postId"_s).toString());
        if (context.arguments.contains(u"commentId"_s))
            detail.arguments.insert(u"commentId"_s, context.arguments.value(u"commentId"_s));
        return screens.build(u"PostDetailScreen"_s, detail);
    });
}

void NotificationWiring::addRootWrappers(RootWrappers& wrappers, platform::state::ProviderContainer& providers,
                                         AppRouter& router)
{
    auto* providerContainer = &providers;
    QPointer<platform::router::Router> target = &router.router();
    wrappers.inAppNotifications = [providerContainer, target](QWidget* inside) -> QWidget* {
        InAppNotificationListener::Navigation navigation;
        navigation.push = [target](const QString& location) {
            if (target)
                target->push(location);
        };
        navigation.go = [target](const QString& location) {
            if (target)
                target->go(location);
        };
        navigation.selectRoom = [providerContainer](const QString& roomId) {
            providerContainer->read(webSelectedRoomProvider).set(roomId);
        };
        return new InAppNotificationListener(inside, InAppNotificationService::instance(), std::move(navigation),
                                             &SecurityAlertService::instance());
    };
    wrappers.floatingChatBubble = [providerContainer, target](QWidget* inside) -> QWidget* {
        InAppNotificationService& bus = InAppNotificationService::instance();
        FloatingChatBubbleOverlay::Services services;
        services.bubblesEnabled = [] { return NotificationSettingsService::instance().currentSettings().enableChatBubbles; };
        services.roomOnScreen = [] { return InAppNotificationService::instance().activeRoomId(); };
        // The conversation reports itself as the room on screen once it is shown.
        services.selectRoom = [providerContainer](const QString& roomId) {
            providerContainer->read(webSelectedRoomProvider).set(roomId);
        };
        services.go = [target](const QString& location) {
            if (target)
                target->go(location);
        };
        services.push = [target](const QString& location) {
            if (target)
                target->push(location);
        };
        auto* overlay = new FloatingChatBubbleOverlay(inside, std::move(services));
        QObject::connect(&bus, &InAppNotificationService::notificationPosted, overlay, &FloatingChatBubbleOverlay::take);
        return overlay;
    };
    wrappers.badgeSynchronizer = [providerContainer](QWidget* inside) -> QWidget* {
        AppBadgeSynchronizer::Sources sources;
        sources.loggedIn = [] { return MatrixService::instance().isLoggedIn(); };
        sources.unreadCount = [providerContainer] { return providerContainer->read(totalUnreadCountProvider); };
        sources.userId = [] { return MatrixService::instance().currentUserId(); };
        auto* synchronizer = new AppBadgeSynchronizer(inside, appBadge(), NotificationSettingsService::instance(),
                                                      std::move(sources));
        badgeHost() = synchronizer;
        QPointer<AppBadgeSynchronizer> self(synchronizer);
        providerContainer->listen(totalUnreadCountProvider, synchronizer, [self] { if (self) self->sync(false); });
        providerContainer->listen(matrixPresenceRevisionProvider, synchronizer, [self] { if (self) self->sync(true); });
        providerContainer->listen(matrixStateProvider, synchronizer, [self] { if (self) self->sync(true); });
        return synchronizer;
    };
}

void NotificationWiring::addStartupSteps(StartupSteps& steps)
{
    // Reminders that fall due while the app is in front show as banners too.
    TaskReminderService::instance().setInAppNotificationSink(InAppNotificationService::sink());
    steps.initializeNotificationSettings = []() -> QCoro::Task<void> {
        NotificationSettingsService::instance().setAlertSound([] { QApplication::beep(); });
        co_await NotificationSettingsService::instance().initialize();
    };
}

void NotificationWiring::attachRoomService(MatrixRoomServiceImpl* rooms)
{
    auto& bus = InAppNotificationService::instance();
    if (!rooms) {
        bus.setMuteCheck({});
        return;
    }
    QPointer<MatrixRoomServiceImpl> service(rooms);
    bus.setMuteCheck([service](const QString& roomId) {
        return service && service->getRoomPushRuleState(roomId) == matrix::PushRuleState::DontNotify;
    });
}

} // namespace zv
