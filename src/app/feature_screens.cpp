#include "app/feature_screens.h"

#include "app/account_screens.h"
#include "app/ai_config_screens.h"
#include "app/ai_compose_screens.h"
#include "app/ai_assistant_screens.h"
#include "app/ai_hub_screens.h"
#include "app/ai_editor_screens.h"
#include "app/face_liveness_screens.h"
#include "app/birthdays_screens.h"
#include "app/face_tag_screens.h"
#include "app/call_screens_binding.h"
#include "app/pending_room_screen.h"
#include "app/screen_registry.h"
#include "app/security_verification_wiring.h"
#include "app/security_setup_wiring.h"
#include "app/user_profile_wiring.h"
#include "core/l10n/l10n_providers.h"
#include "core/sign_in/sign_in_completion.h"
// The screen headers keep guarded pointers to types they only declare; these complete them.
#include "shared/widgets/language_sheet.h"
#include "features/settings/widgets/theme_store_widgets.h"

#include "features/create_group/create_group_screen.h"
#include "features/discover/global_search_screen.h"
#include "features/forward_message/forward_message_screen.h"
#include "features/onboarding/screens/onboarding_screen.h"
#include "features/room_tools/group_info_screen.h"
#include "features/room_tools/pinned_messages_screen.h"
#include "features/room_tools/secondary_chat_screens.h"
#include "features/room_tools/voice_message_screen.h"
#include "features/sample_media/sample_media_screens.h"
#include "features/settings/screens/appearance_settings_screen.h"
#include "features/settings/screens/theme_store_screen.h"
#include "features/tasks_dashboard/tasks_dashboard_screen.h"
#include "features/sign_on/screens/sso_callback_screen.h"
#include "features/sign_on/services/desktop_sign_on_launcher.h"
#include "features/sign_in/screens/login_screen.h"
#include "features/thread_list/thread_list_screen.h"
#include "app/screen_page_overlay.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/web_nav_section.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// What a completed sign-in asks of the wide-window shell: forget the previous account's room, show all chats.
void resetShellSelection(platform::state::ProviderContainer& providers)
{
    providers.read(webSelectedRoomProvider).set(std::nullopt);
    providers.read(webActiveSectionProvider).set(WebNavSection::allChats);
}

} // namespace

void registerFeatureScreens(ScreenRegistry& screens)
{
    SignInCompletion::setShellReset(resetShellSelection);
    registerAccountScreens(screens);
    registerPendingRoomScreen(screens);
    registerSecurityVerificationScreens(screens);
    registerSecuritySetupScreens(screens);
    registerCallScreens(screens);
    registerAiConfigScreens(screens);
    registerAiComposeScreens(screens);
    registerAiHubScreens(screens);
    registerAiAssistantScreens(screens);
    registerAiEditorScreens(screens);
    registerFaceLivenessScreens(screens);
    registerBirthdaysScreens(screens);
    registerFaceTagScreens(screens);
    registerContactsScreens(screens);
    screens.registerScreen(u"OnboardingScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new onboarding::OnboardingScreen(context.providers, context.router);
    });
    screens.registerScreen(u"AppearanceSettingsScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new AppearanceSettingsScreen(context.providers, context.router,
                                            context.providers.read(l10nProvider));
    });
    screens.registerScreen(u"ThemeStoreScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new ThemeStoreScreen(context.providers, context.router, context.providers.read(l10nProvider));
    });
    screens.registerScreen(u"CreateGroupScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new CreateGroupScreen(context.providers, context.router);
    });
    screens.registerScreen(u"ForwardMessageScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new ForwardMessageScreen(context.providers, context.router,
                                        context.arguments.value(u"messageId"_s).toString());
    });
    screens.registerScreen(u"PinnedMessagesScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new PinnedMessagesScreen(context.providers, context.router,
                                        context.arguments.value(u"roomId"_s).toString(), 0);
    });
    // A room's thread list; a thread opens over it in the thread view, and the list follows what changed there.
    screens.registerScreen(u"ThreadListScreen"_s, [&screens](const ScreenContext& context) -> QWidget* {
        const ThreadFilter filter = context.arguments.value(u"initialFilter"_s).toString() == toString(ThreadFilter::unread)
            ? ThreadFilter::unread
            : ThreadFilter::all;
        auto shown = std::make_shared<QPointer<QWidget>>();
        ThreadListScreen::Options options;
        options.openThread = [registry = &screens, providers = &context.providers, router = context.router,
                              shown](const QString& roomId, const QString& threadRootId, std::function<void()> closed) {
            if (!*shown)
                return;
            ScreenPageOverlay* page = ScreenPageOverlay::show(*shown, *registry, *providers, router,
                u"ThreadViewScreen"_s,
                // The page's own back bar heads it: the view leaves its title bar out.
                {{u"roomId"_s, roomId}, {u"threadRootId"_s, threadRootId}, {u"embedded"_s, true}});
            if (page)
                QObject::connect(page, &QObject::destroyed, [closed = std::move(closed)] { closed(); });
        };
        auto* screen = new ThreadListScreen(context.providers, context.arguments.value(u"roomId"_s).toString(),
                                            filter, std::move(options));
        *shown = screen;
        return screen;
    });
    screens.registerScreen(u"TasksDashboardScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new TasksDashboardScreen(context.providers, context.router);
    });
    screens.registerScreen(u"GroupInfoScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new GroupInfoScreen(context.providers, context.router,
                                   context.arguments.value(u"groupId"_s).toString());
    });
    screens.registerScreen(u"VoiceMessageScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new VoiceMessageScreen(context.providers, context.router,
                                      context.arguments.value(u"roomId"_s).toString());
    });
    screens.registerScreen(u"RecalledMessagesScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new RecalledMessagesScreen(context.router, SampleMediaSettings::fromBuild(), loadPictureOverHttp);
    });
    screens.registerScreen(u"GroupManagementScreen"_s,
                           [](const ScreenContext& context) -> QWidget* { return new GroupManagementScreen(context.router); });
    screens.registerScreen(u"GroupPollScreen"_s,
                           [](const ScreenContext& context) -> QWidget* { return new GroupPollScreen(context.router); });
    screens.registerScreen(u"GroupMediaAlbumScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new GroupMediaAlbumScreen(context.router, SampleMediaSettings::fromBuild(), loadPictureOverHttp);
    });
    screens.registerScreen(u"MediaPickerScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new MediaPickerScreen(context.router, SampleMediaSettings::fromBuild(), loadPictureOverHttp);
    });
    screens.registerScreen(u"ShareLocationScreen"_s,
                           [](const ScreenContext& context) -> QWidget* { return new ShareLocationScreen(context.router); });
    screens.registerScreen(u"StickerPickerScreen"_s,
                           [](const ScreenContext& context) -> QWidget* { return new StickerPickerScreen(context.router); });
    screens.registerScreen(u"GlobalSearchScreen"_s,
                           [](const ScreenContext& context) { return createGlobalSearchScreen(context.router); });
    screens.registerScreen(u"FilterScreen"_s,
                           [](const ScreenContext& context) { return createFilterScreen(context.router); });
    screens.registerScreen(u"MediaViewerScreen"_s,
                           [](const ScreenContext& context) { return createMediaViewerScreen(context.router); });
    screens.registerScreen(u"MediaShareScreen"_s,
                           [](const ScreenContext& context) { return createMediaShareScreen(context.router); });
    screens.registerScreen(u"LinkPreviewScreen"_s, [](const ScreenContext& context) {
        return createLinkPreviewScreen(context.arguments.value(u"url"_s).toString());
    });
    screens.registerScreen(u"SsoCallbackScreen"_s, [](const ScreenContext& context) {
        return createSsoCallbackScreen(context.providers, context.router, context.arguments);
    });
    screens.registerScreen(u"LoginScreen"_s, [](const ScreenContext& context) {
        // The sign-in screen starts single sign-on through the desktop sign-on pages.
        return sign_in::createLoginScreen(context.providers, context.router,
                                          context.arguments.value(u"addAccount"_s).toBool(),
                                          desktopSignOnLauncher(signInDeployment().organisationDomain));
    });
}

} // namespace zv
