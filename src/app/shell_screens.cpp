#include "app/user_profile_wiring.h"
#include "app/shell_screens.h"

#include "app/chat_room_bubbles_adapter.h"
#include "app/chat_room_calls_adapter.h"
#include "app/chat_room_composer_adapter.h"
#include "app/chat_room_message_actions_adapter.h"
#include "app/chat_room_contact_card_adapter.h"
#include "app/chat_room_media_send_adapter.h"
#include "app/chat_room_message_list_adapter.h"
#include "app/chat_room_screen_adapter.h"
#include "app/chat_room_sheets_adapter.h"
#include "app/client_room_feed.h"
#include "app/room_admin_wiring.h"
#include "app/media_gallery_binding.h"
#include "app/right_pane_wiring.h"
#include "app/room_info_wiring.h"
#include "app/route_pages.h"
#include "app/feed_screens.h"
#include "app/post_screens.h"
#include "app/screen_page_overlay.h"
#include "app/screen_registry.h"
#include "app/shell_adapters.h"
#include "app/shell_services.h"
#include "core/l10n/l10n_providers.h"
#include "core/theme/app_colors.h"
#include "app/thread_view_wiring.h"
#include "app/workspace_rooms_wiring.h"
#include "app/workspace_rail_wiring.h"
#include "app/birthdays_screens.h"
#include "features/chat_room/chat_detail_screen.h"
#include "features/discover/discover_screen.h"
#include "features/navigation/vanu_bottom_nav.h"
#include "features/office/office_launcher.h"
#include "features/office/office_screen.h"
#include "features/personal_cloud/my_cloud_screen.h"
#include "features/room_list/chat_list_screen.h"
#include "features/settings/screens/appearance_settings_screen.h"
#include "features/settings/screens/theme_store_screen.h"
#include "features/settings_dashboard/security_links_page.h"
#include "features/settings_dashboard/web_settings_dashboard.h"
#include "features/shortcuts/widgets/keyboard_shortcuts_help_dialog.h"
#include "features/shortcuts/widgets/keyboard_shortcuts_view.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/scaffold/web_persistent_rail_wrapper.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/widget_theme.h"
// The settings screens keep guarded pointers to types they only declare; these complete them.
#include "features/settings/widgets/theme_store_widgets.h"

#include <QFile>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using platform::router::RouteState;

// A screen of another feature, built through the registry as its route would show it; the router's
// "Page not found: " page for `location` while that feature is not part of the build.
QWidget* featureScreen(const ScreenRegistry& screens, platform::state::ProviderContainer& providers,
                       platform::router::Router* router, const QString& screen, const QVariantMap& arguments,
                       const QString& location)
{
    RouteState state;
    state.location = location;
    state.path = location;
    const ScreenContext context{providers, router, state, arguments, QSize()};
    if (QWidget* built = screens.build(screen, context))
        return built;
    return new PageNotFoundPage(location);
}

// Where each settings page lives as a location of its own, and the screen that shows it there.
struct SettingsPageRoute
{
    WebSettingsTab tab;
    const char* screen;
    const char* location;
};

const SettingsPageRoute kSettingsPages[] = {
    {WebSettingsTab::profile, "ProfileScreen", "/settings/profile"},
    {WebSettingsTab::language, "LanguageSettingsScreen", "/settings/language"},
    {WebSettingsTab::translation, "TranslationSettingsScreen", "/settings/translation"},
    {WebSettingsTab::preferences, "PreferencesSettingsScreen", "/settings/preferences"},
    {WebSettingsTab::notifications, "NotificationSettingsScreen", "/settings/notifications"},
    {WebSettingsTab::aiPreferences, "AIConfigScreen", "/settings/ai-preferences"},
    {WebSettingsTab::privacy, "PrivacySettingsScreen", "/settings/privacy"},
    {WebSettingsTab::sessions, "SessionManagementScreen", "/settings/sessions"},
    {WebSettingsTab::socialPrivacy, "SocialPrivacyScreen", "/settings/social-privacy"},
    {WebSettingsTab::changePassword, "ChangePasswordScreen", "/settings/change-password"},
    {WebSettingsTab::storage, "StorageManagementScreen", "/settings/storage"},
    {WebSettingsTab::backup, "BackupRestoreScreen", "/settings/backup"},
    {WebSettingsTab::about, "AboutAppScreen", "/settings/about"},
    {WebSettingsTab::help, "HelpSupportScreen", "/settings/help"},
    {WebSettingsTab::logs, "DebugLogsScreen", "/settings/logs"},
};

// The menu's title of a settings page.
QString settingsEntryTitle(WebSettingsTab tab)
{
    for (const SettingsMenuEntry& entry : webSettingsMenu()) {
        if (entry.tab == tab)
            return entry.title;
    }
    return {};
}

QWidget* settingsPage(WebSettingsTab tab, const ScreenRegistry& screens, platform::state::ProviderContainer& providers,
                      platform::router::Router* router)
{
    switch (tab) {
    case WebSettingsTab::appearance:
        return new AppearanceSettingsScreen(providers, router, providers.read(l10nProvider));
    case WebSettingsTab::themeStore:
        return new ThemeStoreScreen(providers, router, providers.read(l10nProvider));
    case WebSettingsTab::shortcuts:
        return new shortcuts::KeyboardShortcutsView(false);
    default:
        break;
    }
    for (const SettingsPageRoute& page : kSettingsPages) {
        if (page.tab != tab)
            continue;
        // Until the privacy and backup pages are part of the build, both list the security screens.
        const QString screen = QString::fromLatin1(page.screen);
        if ((tab == WebSettingsTab::privacy || tab == WebSettingsTab::backup) && !screens.contains(screen))
            return new SecurityLinksPage(settingsEntryTitle(tab), router);
        QVariantMap arguments;
        // The profile page embedded without its own header bar.
        if (tab == WebSettingsTab::profile)
            arguments = {{u"embedded"_s, true}, {u"header"_s, false}};
        // The AI configuration stays on the page after a save.
        if (tab == WebSettingsTab::aiPreferences)
            arguments = {{u"embedded"_s, true}};
        return featureScreen(screens, providers, router, QString::fromLatin1(page.screen), arguments,
                             QString::fromLatin1(page.location));
    }
    return nullptr;
}

// The content of a section other than the chat sections.
QWidget* sectionScreen(WebNavSection section, WebWorkspaceController& controller, const ScreenRegistry& screens,
                       ShellServices& services, platform::state::ProviderContainer& providers,
                       platform::router::Router* router)
{
    switch (section) {
    case WebNavSection::settings: {
        QPointer<platform::router::Router> target = router;
        const ScreenRegistry* registry = &screens;
        auto* providerContainer = &providers;
        return createWebSettingsDashboard(controller, &services.settings(), router,
                                          [registry, providerContainer, target](WebSettingsTab tab) {
                                              return settingsPage(tab, *registry, *providerContainer, target.data());
                                          });
    }
    case WebNavSection::discover:
        return createDiscoverScreen(providers, router, &services.office(), &services.bottomNav());
    case WebNavSection::feed:
        return featureScreen(screens, providers, router, u"FeedScreen"_s, {}, u"/feed"_s);
    case WebNavSection::aiAssistant:
        return featureScreen(screens, providers, router, u"AIAssistantScreen"_s, {}, u"/ai"_s);
    case WebNavSection::contacts:
        return featureScreen(screens, providers, router, u"ContactsScreen"_s, {}, u"/contacts"_s);
    case WebNavSection::profile: {
        const QString userId = services.settings().signedInUserId();
        return featureScreen(screens, providers, router, u"SocialProfileScreen"_s, {{u"userId"_s, userId}},
                             u"/user/"_s + userId);
    }
    case WebNavSection::allChats:
    case WebNavSection::directMessages:
    case WebNavSection::groups:
        break;
    }
    return nullptr;
}

// The conversation screen of a room over the process's room service: full screen from the route table and the
// personal cloud, the workspace's centre pane with the pane callbacks.
ChatDetailScreen* chatDetailScreen(ShellServices& services, platform::state::ProviderContainer& providers,
                                   platform::router::Router* router, const QString& roomId, bool embedded,
                                   ChatDetailCallbacks callbacks = {}, const ScreenRegistry* screens = nullptr)
{
    ChatDetailScreen::Dependencies dependencies{
        .providers = providers,
        .router = router,
        .access = std::make_shared<MatrixChatRoomAccess>(services.rooms(), services.workspace(), providers),
        .listAccess = std::make_shared<ChatRoomMessageListAdapter>(services.rooms().matrix(),
                                                                   services.rooms().roomService(), &providers),
        .bubbleServices = std::make_shared<ChatRoomBubblesAdapter>(services.rooms()),
        .roomInfo = services.roomInfo(),
        .readReceipts = &services.readReceipts(),
        .composerAccess = std::make_shared<MatrixComposerAccess>(services.rooms().matrix(),
                                                                 services.rooms().roomService()),
        .mediaSend = makeChatMediaSendHooks(services.rooms().matrix(), services.rooms().roomService()),
        .openMediaGallery =
            [feed = &services.rooms(), container = &providers](QWidget* context, const QString& id, int tab) {
                MediaGalleryDialog::open(context, mediaGalleryDependencies(*feed, *container), id, tab);
            },
        .messageActions = services.messageActions(),
        .calls = std::make_shared<MatrixRoomCallServices>(services.rooms()),
        .pinnedLookup = chatPinnedMessageLookup(services.rooms().roomService()),
        .members = std::make_shared<ChatRoomMemberAdapter>(services.rooms().matrix(), services.rooms().roomService(),
                                                           providers),
        .openScreen = {},
        .contactCards = makeContactCardSource(services.rooms().matrix(), services.rooms().roomService()),
        .openRoomSettings = [container = &providers](QWidget* context, const QString& id) {
            openRoomSettingsDialog(context, *container, id);
        },
        .openAddMember = [container = &providers](QWidget* context, const QString& id) {
            openSmartAddMemberDialog(context, *container, id);
        },
        .birthdayBanner = chatBirthdayBannerMaker(providers, router),
        .openProfile = openProfileHook(),
    };
    if (screens) {
        QPointer<platform::router::Router> target = router;
        dependencies.openScreen = [screens, container = &providers, target](QWidget* context, const QString& screen,
                                                                            const QVariantMap& arguments) {
            ScreenPageOverlay::show(context, *screens, *container, target.data(), screen, arguments);
        };
    }
    // A conversation without a thread pane to open its threads in shows them as pages over itself.
    auto screen = std::make_shared<QPointer<QWidget>>();
    if (!embedded || !callbacks.onOpenThread)
        addThreadPageCallbacks(callbacks, screen, services, providers, router, roomId);
    auto* chat = new ChatDetailScreen(std::move(dependencies), roomId, embedded, std::move(callbacks));
    *screen = chat;
    return chat;
}

// The start-up benchmark (bench/startup) times the first frame of the signed-in shell. With
// ZV_SHELL_PAINT_MARK naming a file that does not exist yet, the shell's first paint writes the monotonic clock
// (nanoseconds of CLOCK_MONOTONIC) into it once the frame has gone out to the window; off without the variable.
class FirstPaintMark : public QObject
{
public:
    static void watch(QWidget* page)
    {
        const QString path = qEnvironmentVariable("ZV_SHELL_PAINT_MARK");
        if (!path.isEmpty())
            page->installEventFilter(new FirstPaintMark(path, page));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The paint pass flushes the frame before the event loop turns again.
            QTimer::singleShot(0, this, [this] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                QFile file(path_);
                if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                    file.write(QByteArray::number(qint64(std::chrono::nanoseconds(now).count())));
                deleteLater();
            });
        }
        return false;
    }

private:
    FirstPaintMark(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {}

    QString path_;
};

} // namespace

WorkspacePaneSlots shellPaneSlots(const ScreenRegistry& screens, ShellServices& services,
                                  platform::state::ProviderContainer& providers, platform::router::Router* router)
{
    QPointer<platform::router::Router> target = router;
    const ScreenRegistry* registry = &screens;
    ShellServices* shell = &services;
    auto* container = &providers;

    WorkspacePaneSlots panes;
    // Threads open in the right pane when the workspace has one, else as pages over the window.
    auto hasRightPane = std::make_shared<bool>(false);
    panes.rail = [container, shell, target, registry](const RailInputs& inputs) -> QWidget* {
        return createWorkspaceRail(*shell, *container, target.data(), *registry, inputs);
    };
    panes.roomListPane = [container, shell, target, registry](WebWorkspaceController& controller) -> QWidget* {
        return createShellRoomListPane(controller, *shell, *container, registry, target.data());
    };
    panes.conversation = [container, shell, target, registry, hasRightPane](const ConversationInputs& inputs) -> QWidget* {
        ChatDetailCallbacks callbacks{
            .onOpenThreads = inputs.onToggleThreads,
            .onOpenThread = *hasRightPane ? inputs.onOpenThread : std::function<void(const QString&)>(),
            .onOpenRoomInfo = inputs.onToggleRoomInfo,
            .onOpenPinned = inputs.onTogglePinned,
            .onOpenSearch = inputs.onToggleSearch,
            .onClose = inputs.onCloseRoom,
        };
        return chatDetailScreen(*shell, *container, target.data(), inputs.roomId, true, std::move(callbacks), registry);
    };
    panes.rightPane = [container, shell, target, registry](const RightPaneInputs& inputs,
                                                 WebWorkspaceController& controller) -> QWidget* {
        // The room information tab: a direct chat started from a member's menu opens in the workspace.
        QPointer<WebWorkspaceController> workspace(&controller);
        RoomInfoTabFactory roomInfo = [container, shell, inputs, workspace, registry, target](const QString&,
                                                                                             QWidget* parent) {
            return makeRoomInfoTab(*container, *shell, inputs, [workspace](const QString& roomId) {
                if (workspace)
                    workspace->onRoomSelected(roomId);
            }, parent, registry, target.data());
        };
        return createRightDetailPane(*shell, *container, target.data(), inputs, controller, std::move(roomInfo));
    };
    panes.sectionScreen = [registry, shell, container, target](WebNavSection section,
                                                               WebWorkspaceController& controller) -> QWidget* {
        return sectionScreen(section, controller, *registry, *shell, *container, target.data());
    };
    panes.push = [target](const QString& location) {
        if (target)
            target->push(location);
    };
    panes.showShortcutsHelp = [](QWidget* context) { shortcuts::KeyboardShortcutsHelpDialog::open(context); };
    *hasRightPane = bool(panes.rightPane);
    return panes;
}

MainShellPage::MainShellPage(const ScreenRegistry& screens, ShellServices& services,
                             platform::state::ProviderContainer& providers, platform::router::Router* router,
                             QSize viewSize, QWidget* parent)
    : QWidget(parent), screens_(screens), services_(services), providers_(providers), router_(router)
{
    setObjectName(u"MainShellPage"_s);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    follow(viewSize);
    FirstPaintMark::watch(this);
}

void MainShellPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow(window()->size());
}

void MainShellPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        follow(window()->size());
}

void MainShellPage::follow(QSize windowSize)
{
    const bool wide = isWideWindow(windowSize);
    if (wide_ == wide)
        return;
    wide_ = wide;
    if (wide && !wideForm_) {
        wideForm_ = createWebDesktopScaffold(providers_, &services_.workspace(),
                                             shellPaneSlots(screens_, services_, providers_, router_.data()),
                                             std::nullopt);
        stack_->addWidget(wideForm_);
    }
    if (!wide && !narrowForm_) {
        narrowForm_ = buildNarrow();
        stack_->addWidget(narrowForm_);
    }
    stack_->setCurrentWidget(wide ? wideForm_ : narrowForm_);
}

QWidget* MainShellPage::buildNarrow()
{
    services_.setAccountSwitcher(accountSwitcherOpener(services_, providers_, router_.data(), screens_));
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ChatListScreen({.providers = providers_, .router = router_.data(),
                                          .services = services_.roomList(),
                                          .openRoomOptions = narrowRoomOptionsOpener(services_, providers_, &screens_,
                                                                                     router_.data()),
                                          .birthdayBanner = birthdayTodayBannerMaker(providers_, router_.data())},
                                         page),
                      1);
    column->addWidget(createVanuBottomNav(providers_, &services_.bottomNav(), router_.data(), 0));
    return page;
}

void registerShellScreens(ScreenRegistry& screens, ShellServices& services)
{
    ShellServices* shell = &services;
    const ScreenRegistry* registry = &screens;
    if (!screens.contains(u"ChatListScreen"_s)) {
        screens.registerScreen(u"ChatListScreen"_s, [registry, shell](const ScreenContext& context) -> QWidget* {
            return new MainShellPage(*registry, *shell, context.providers, context.router, context.viewSize);
        });
    }
    screens.registerScreen(u"WebDesktopScaffold"_s, [registry, shell](const ScreenContext& context) -> QWidget* {
        const QString roomId = context.arguments.value(u"roomId"_s).toString();
        return createWebDesktopScaffold(context.providers, &shell->workspace(),
                                        shellPaneSlots(*registry, *shell, context.providers, context.router),
                                        roomId.isEmpty() ? std::nullopt : std::optional<QString>(roomId));
    });
    screens.registerScreen(u"ChatDetailScreen"_s, [shell, registry](const ScreenContext& context) -> QWidget* {
        return chatDetailScreen(*shell, context.providers, context.router,
                                context.arguments.value(u"roomId"_s).toString(), false, {}, registry);
    });
    // One thread of a room, shown by pages that open it by name (the thread list).
    screens.registerScreen(u"ThreadViewScreen"_s, [shell](const ScreenContext& context) -> QWidget* {
        const QVariantMap& arguments = context.arguments;
        auto optionalText = [&arguments](const QString& key) -> std::optional<QString> {
            const QString value = arguments.value(key).toString();
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        };
        return createThreadViewScreen(*shell, context.providers, context.router,
            {arguments.value(u"roomId"_s).toString(), arguments.value(u"threadRootId"_s).toString(),
                optionalText(u"targetEventId"_s), optionalText(u"searchQuery"_s),
                arguments.value(u"embedded"_s).toBool()});
    });
    screens.registerScreen(u"DiscoverScreen"_s, [shell](const ScreenContext& context) {
        return createDiscoverScreen(context.providers, context.router, &shell->office(), &shell->bottomNav());
    });
    screens.registerScreen(u"MyCloudScreen"_s, [registry, shell](const ScreenContext& context) {
        auto* providers = &context.providers;
        QPointer<platform::router::Router> router = context.router;
        return createMyCloudScreen(shell->roomService(), [registry, providers, router](const QString& roomId,
                                                                                      QWidget* parent) {
            QWidget* chat = featureScreen(*registry, *providers, router.data(), u"ChatDetailScreen"_s,
                                          {{u"roomId"_s, roomId}, {u"embedded"_s, false}}, u"/chat/"_s + roomId);
            chat->setParent(parent);
            return chat;
        });
    });
    registerFeedScreens(screens, services);
    registerPostScreens(screens);
    setContactsScreenBadges(&services.bottomNav());
    screens.registerScreen(u"OfficeScreen"_s,
                           [shell](const ScreenContext&) { return createOfficeScreen(shell->office()); });
    screens.registerRailWrapper([shell, registry](QWidget* screen, const QString& section, const ScreenContext& context) {
        auto* providers = &context.providers;
        QPointer<platform::router::Router> router = context.router;
        return wrapInWebRail(screen, section, context.providers, context.router,
                             [providers, shell, router, registry](const RailInputs& inputs) -> QWidget* {
                                 return createWorkspaceRail(*shell, *providers, router.data(), *registry, inputs);
                             });
    });
}

} // namespace zv
