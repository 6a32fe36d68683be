#include "app/notification_wiring.h"
#include "app/app_entry.h"
#include "app/security_verification_wiring.h"

#include "app/app_router.h"
#include "app/app_startup.h"
#include "app/call_screens_binding.h"
#include "app/draft_quit_flush.h"
#include "app/feature_screens.h"
#include "app/matrix_service_session.h"
#include "app/user_profile_wiring.h"
#include "app/mention_actions_binding.h"
#include "app/matrix_session_lease.h"
#include "app/matrix_session_waiting_app.h"
#include "app/security_sessions_binding.h"
#include "app/secure_storage_gate.h"
#include "app/security_setup_wiring.h"
#include "app/notification_presentation_setup.h"
#include "core/ai/ai_config_service.h"
#include "core/ai/ai_summary_history_service.h"
#include "core/ai/direct_smart_reply_notifier.h"
#include "core/ai/http_direct_ai_client.h"
#include "core/ai/system_message_speech_service.h"
#include "core/matrix/session/pending_sign_ons.h"
#include "app/shell_adapters.h"
#include "app/room_admin_wiring.h"
#include "app/room_service_setup.h"
#include "app/root_view.h"
#include "app/screen_registry.h"
#include "app/shell_screens.h"
#include "app/shell_services.h"
#include "core/connectivity/connectivity_service.h"
#include "core/l10n/onboarding_service.h"
#include "core/l10n/qt_translations.h"
#include "core/matrix/presence/direct_peer_profiles.h"
#include "core/matrix/presence/matrix_presence_repository.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/session/sdk_log_bridge.h"
#include "core/sign_in/sign_in_completion.h"
#include "features/social/state/feed_notifier.h"
#include "app/social_story_adapter.h"
#include "app/notification_push_setup.h"
#include "core/notifications/push/push_notification_service.h"
#include "core/services/web_memory_cleaner_service.h"
#include "core/theme/app_fonts.h"
#include "core/voip/call_kit_service.h"
#include "core/theme/theme_controller.h"
#include "platform/router/router.h"
#include "platform/services/platform_registry.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/first_frame.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The organisation's homeserver: the deployment's build setting, or ZV_DEFAULT_HOMESERVER when the
// environment names one (the development scripts point the app at the local homeserver so).
QString defaultHomeserverUrl()
{
    const QString overridden = qEnvironmentVariable("ZV_DEFAULT_HOMESERVER");
    if (!overridden.isEmpty())
        return overridden;
    return QStringLiteral(ZV_DEFAULT_HOMESERVER_URL);
}

// What the application keeps while its view lives; a child of the view, so it goes before the Qt
// application does. The root view goes first: its pages still hold the router.
class Application : public QObject
{
public:
    explicit Application(QWidget* view) : QObject(view), view_(view) {}
    ~Application() override
    {
        zv::NotificationPresentationSetup::instance().detachNavigation();
        delete rootView.data();
        delete waitingApp.data();
    }

    // The waiting screen, while another window holds the Matrix store; shown at most once.
    void showWaitingApp(zv::Brightness brightness)
    {
        if (rootView || waitingApp)
            return;
        waitingApp = new zv::MatrixSessionWaitingApp(brightness, view_);
        view_->layout()->addWidget(waitingApp);
    }

    // The real application in place of whatever was shown; the redirect decides the first page.
    void mountRootView()
    {
        router = std::make_unique<zv::AppRouter>(zv::AppRouter::Dependencies{
            .providers = providers,
            .screens = screens,
            .session = *session,
            .signOns = signOns,
            .defaultHomeserverUrl = defaultHomeserverUrl(),
        });
        zv::RootWrappers wrappers = zv::applicationWrappers();
        zv::addSecureStorageGate(wrappers, zv::MatrixService::instance());
        zv::NotificationWiring::addRootWrappers(wrappers, providers, *router);
        zv::addVerificationListener(wrappers, *router);
        zv::addEncryptionSetupGate(wrappers, providers, *router);
        rootView = new zv::RootView(providers, *router, std::move(wrappers), view_);
        // Call screens come over the root view's window: incoming calls, the outgoing screen, the in-call bar.
        new zv::CallScreensBinding(providers, router->router(), rooms ? &rooms->service() : nullptr, rootView);
        // Mention pills and permalinks of message text open their person, room or message through the router.
        new zv::MentionActionsBinding(providers, router->router(), rootView);
        // Every screen opens a person's profile card through UserProfileModal::show.
        new zv::UserProfileHostsBinding(providers, router->router(), screens, rootView);
        delete waitingApp.data();
        view_->layout()->addWidget(rootView);
        routeLinksOfOtherWindows();
        // Notification taps open their routes from now on; one that came before is handled now.
        QPointer<QWidget> view = view_;
        zv::NotificationPresentationSetup::instance().attachNavigation(
            &router->router(), [view] { return view ? view->size() : QSize(); },
            [this](const QString& roomId) {
                if (shell)
                    shell->workspace().setNotificationActiveRoom(roomId);
            });
    }

private:
    // A sign-in link opened in another window of the user reaches this one; the router's redirect decides
    // what it may do (a login token counts only on the callback of a sign-on this process started).
    void routeLinksOfOtherWindows()
    {
        zv::MatrixSessionLease* lease = zv::platformMatrixSessionLease();
        if (!lease)
            return;
        connect(lease, &zv::MatrixSessionLease::linkReceived, this, [this](const QString& link) {
            const auto location = zv::MatrixSessionLease::loginLinkLocation(link);
            if (location && router)
                router->router().go(*location);
        });
        // A link on this process's own command line.
        for (const QString& argument : QCoreApplication::arguments().mid(1)) {
            if (zv::MatrixSessionLease::isLoginLink(argument))
                lease->handOver(argument);
        }
    }

    QWidget* view_;

public:
    zv::platform::state::ProviderContainer providers;
    std::unique_ptr<zv::ThemeController> theme;
    std::unique_ptr<zv::QtTranslations> qtTexts;
    zv::ScreenRegistry screens;
    zv::PendingSignOns signOns;
    std::unique_ptr<zv::SessionStateSource> session;
    std::unique_ptr<zv::NotificationPushSetup> push;
    std::unique_ptr<zv::RoomServiceSetup> rooms;
    std::unique_ptr<zv::ShellServices> shell;
    std::unique_ptr<zv::AppRouter> router;
    QPointer<zv::MatrixSessionWaitingApp> waitingApp;
    QPointer<zv::RootView> rootView;
};

// Hands the sign-in links of this process's command line to the window that holds the Matrix store.
void handOverCommandLineLinks(zv::MatrixSessionLeaseAttempt attempt)
{
    zv::MatrixSessionLease* lease = zv::platformMatrixSessionLease();
    if (!lease || lease->isHeld() || !attempt.waiting->value())
        return;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (zv::MatrixSessionLease::isLoginLink(argument))
            lease->handOver(argument);
    }
}

// A coroutine of its own, not a coroutine lambda inside the exported entry: GCC 12 emits such a lambda's body
// twice under one symbol there, and the assembler refuses the file.
QCoro::Task<void> requestPushPermission(zv::NotificationPushSetup* push)
{
    auto asking = push->push().requestPermission();
    co_await std::move(asking);
}

} // namespace

extern "C" Q_DECL_EXPORT int zv_app_main(zv::platform::PlatformRegistry* registry, QWidget* view)
{
    if (!registry || !view)
        return 1;
    zv::platform::setRegistry(registry);

    // The system's brightness, before the user's theme dresses the application.
    const zv::Brightness systemBrightness = zv::systemBrightness();
    auto* app = new Application(view);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    // The families the first frame can draw with; the rest wait for the screen that shows them.
    zv::AppFonts::loadStartupFonts();
    app->theme = std::make_unique<zv::ThemeController>(app->providers);
    app->qtTexts = std::make_unique<zv::QtTranslations>(app->providers);
    zv::registerFeatureScreens(app->screens);

    zv::MatrixService& matrix = zv::MatrixService::instance();
    matrix.setDefaultHomeserverUrl(defaultHomeserverUrl());
    matrix.attachSyncServices(std::make_shared<zv::MatrixPresenceSessionImpl>(),
        std::make_shared<zv::DirectPeerProfileSessionImpl>());
    // The AI features reach their providers over HTTP and book every call for the signed-in user; the client is
    // only an object until a feature asks it something.
    zv::AIAccount::setCurrentUserIdSource([] { return zv::MatrixService::instance().currentUserId(); });
    zv::DirectAIClient::setInstance(zv::HttpDirectAIClient::withUsageRecording());
    // Chat summaries are kept sealed in their vault; nothing is read until the history is asked for.
    zv::AISummaryHistoryService::setInstance(std::make_shared<zv::AISummaryHistoryService>());
    // A room's reply suggestions come from the language model.
    zv::DirectSmartReplyNotifier::install();
    // Reading aloud loads its speech engine and audio player with the first reading; the service is let go
    // when the application quits, so that no engine outlives the Qt application.
    zv::MessageSpeechService::setInstance(std::make_shared<zv::SystemMessageSpeechService>());
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
        [] { zv::MessageSpeechService::setInstance(nullptr); });
    app->session = std::make_unique<zv::MatrixServiceSession>(matrix);
    app->push = std::make_unique<zv::NotificationPushSetup>(matrix);
    app->rooms = std::make_unique<zv::RoomServiceSetup>(matrix, zv::MatrixServiceSessionAccess::instance());
    // The signed-in shell's screens come after the features': a feature's own room list replaces its stand-in.
    app->shell = std::make_unique<zv::ShellServices>(matrix, app->rooms->service());
    // The social feed's holder follows the account: a sign-in drops it after the room service's providers, and
    // the rail and the bottom bar show its badge.
    zv::SignInCompletion::setFeedProvider(&zv::feedProvider);
    // A post made while no user id is known names its author with the deployment's domain.
    zv::setFeedNotifierDependencies([] {
        zv::FeedNotifierDependencies dependencies;
        if (const QString domain = zv::defaultHomeserverDomain(); !domain.isEmpty())
            dependencies.defaultMatrixDomain = domain;
        return dependencies;
    });
    // The stories bar, viewer and creation sheet reach the holder, media, pickers and AI through these.
    zv::installStoryServices(std::make_shared<zv::SocialStoryAdapter>(matrix, &app->rooms->service(), app->providers,
        [alive = QPointer<Application>(app)]() -> zv::platform::router::Router* {
            if (!alive || !alive->router)
                return nullptr;
            return &alive->router->router();
        }));
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { zv::installStoryServices(nullptr); });
    zv::registerShellScreens(app->screens, *app->shell);
    zv::NotificationWiring::registerScreens(app->screens, matrix);
    zv::registerSecuritySessionScreens(app->screens, matrix);
    // Closing the window ends the process: the drafts typed just before are written first.
    zv::installDraftFlushOnQuit(app);

    const QPointer<Application> alive(app);
    zv::StartupSteps steps;
    steps.registerFontLicenses = [] { zv::AppFonts::registerLicenses(); };
    steps.installSdkLogBridge = [] { zv::SdkLogBridge::install(); };
    steps.initializeImageCache = [] { zv::WebMemoryCleanerService::instance().initialize(); };
    steps.initializeConnectivity = [] { zv::ConnectivityService::instance().initialize(); };
    zv::NotificationWiring::addStartupSteps(steps);
    // Push, the call bridge, the store-owner keeper and the notification context purge.
    zv::NotificationPushSetup* push = app->push.get();
    steps.initializePushNotifications = [push] { return push->initializePushNotifications(); };
    steps.requestPushPermission = [push] { return requestPushPermission(push); };
    steps.cancelBackgroundSummaryOnResume = [push] { push->cancelBackgroundSummaryOnResume(); };
    steps.initializeCallKit = [] { return zv::CallKitService::instance().initialize(); };
    steps.startStoreOwnershipKeeper = [push] { return push->startStoreOwnershipKeeper(); };
    steps.purgeNotificationContextIfDue = [push] { push->purgeNotificationContextIfDue(); };
    steps.acquireLease = [] {
        zv::MatrixSessionLeaseAttempt attempt = zv::acquireMatrixSessionLease();
        handOverCommandLineLinks(attempt);
        return attempt;
    };
    steps.initializeMatrix = [] { return zv::MatrixService::instance().initialize(); };
    steps.readOnboardingFlag = [] { zv::OnboardingService::hasSeenOnboarding(); };
    steps.showWaitingApp = [alive, systemBrightness] {
        if (alive)
            alive->showWaitingApp(systemBrightness);
    };
    steps.mountRootView = [alive] {
        if (alive)
            alive->mountRootView();
    };
    steps.afterFirstFrame = [alive](std::function<void()> painted) {
        if (!alive || !alive->rootView)
            return;
        zv::runAfterFirstFrame(alive->rootView, alive->rootView, [alive, painted = std::move(painted)] {
            // The rail's and the bottom bar's feed badges follow the feed state holder, which reads its sealed
            // caches off this thread and then walks every joined room: the first frame could not show the badge
            // anyway, so the holder is made once that frame is out.
            if (alive && alive->shell)
                alive->shell->bindSocialFeed(alive->providers);
            painted();
        });
    };
    auto startup = zv::startApplication(std::move(steps));
    return 0;
}
