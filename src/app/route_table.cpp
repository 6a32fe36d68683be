#include "app/route_table.h"

#include "core/matrix/session/pending_sign_ons.h"
#include "app/route_pages.h"
#include "app/screen_registry.h"
#include "app/sign_in_redirect.h"

#include <QByteArray>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>
#include <QVariantList>

#include <cassert>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using platform::router::PageBuilder;
using platform::router::Route;
using platform::router::RouteState;

// The screen a route shows for one navigation, with its arguments. An empty screen name stands for a page
// the shell draws itself (the refused sign-in link).
struct ScreenChoice {
    QString screen{};
    QVariantMap arguments{};
    bool refusedLoginLink = false;
};

using Choose = std::function<ScreenChoice(const RouteState&, const RouteTableContext&)>;

// What a route shows: always the same screen with arguments read from the route state, or a choice made per
// navigation. `rail`: none shows the screen alone; an empty text puts it in the rail wrapper without a
// highlighted section; any other text names the section to highlight.
struct Entry {
    QString path{};
    QString name{};
    QString screen{};
    std::function<QVariantMap(const RouteState&)> arguments = {};
    std::optional<QString> rail = std::nullopt;
    Choose choose = {};
    QString redirectTo = {};
};

QWidget* showScreen(const RouteTableContext& context, const RouteState& state, const ScreenChoice& choice,
                    const std::optional<QString>& rail)
{
    assert(context.providers);
    if (choice.refusedLoginLink)
        return new LoginLinkNoticePage(*context.providers, context.router);
    const ScreenContext screenContext{*context.providers, context.router, state, choice.arguments,
                                      context.viewSize ? context.viewSize() : QSize()};
    QWidget* screen = context.screens ? context.screens->build(choice.screen, screenContext) : nullptr;
    if (!screen)
        return new PageNotFoundPage(state.location);
    if (rail)
        screen = context.screens->wrapInRail(screen, *rail, screenContext);
    return screen;
}

Route toRoute(const Entry& entry, const std::shared_ptr<RouteTableContext>& context)
{
    Route route{.path = entry.path, .name = entry.name};
    if (!entry.redirectTo.isEmpty()) {
        route.redirect = [to = entry.redirectTo](const RouteState&) { return std::optional<QString>(to); };
        return route;
    }
    route.builder = [context, entry](const RouteState& state) -> QWidget* {
        ScreenChoice choice;
        if (entry.choose) {
            choice = entry.choose(state, *context);
        } else {
            choice.screen = entry.screen;
            if (entry.arguments)
                choice.arguments = entry.arguments(state);
        }
        return showScreen(*context, state, choice, entry.rail);
    };
    return route;
}

QString pathParameter(const RouteState& state, const QString& name)
{
    return state.pathParameters.value(name);
}

// Whether the navigation's extra data is an object of the named type (a value type or a QObject subclass,
// in any namespace).
bool extraIs(const QVariant& extra, const char* typeName)
{
    if (!extra.isValid())
        return false;
    const QByteArray wanted(typeName);
    const auto matches = [&](const char* name) {
        const QByteArray candidate(name ? name : "");
        return candidate == wanted || candidate.endsWith("::" + wanted);
    };
    if (matches(extra.metaType().name()))
        return true;
    // A shared object travels as its shared pointer.
    const QByteArray name(extra.metaType().name() ? extra.metaType().name() : "");
    if (name.startsWith("std::shared_ptr<") && name.endsWith(">") && matches(name.mid(16, name.size() - 17).constData()))
        return true;
    if (extra.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        const QObject* object = extra.value<QObject*>();
        for (const QMetaObject* meta = object ? object->metaObject() : nullptr; meta; meta = meta->superClass()) {
            if (matches(meta->className()))
                return true;
        }
    }
    return false;
}

bool extraIsText(const QVariant& extra)
{
    return extra.metaType().id() == QMetaType::QString;
}

// The room open mode `pending`: an enumeration value whose name is "pending", or that text.
bool extraIsPendingRoom(const QVariant& extra)
{
    if (!extra.isValid())
        return false;
    if (extraIsText(extra))
        return false;
    return extra.metaType().flags().testFlag(QMetaType::IsEnumeration) && extra.toString() == u"pending"_s;
}

// The callback routes: a login token is taken only with the one-time state of a sign-on this process
// started and is waiting for, and only for the homeserver that sign-on began with; the homeserver keys of the
// link are never read. Without a token the screen opens for a hand-entered token on the default homeserver.
ScreenChoice chooseSignOnCallback(const RouteState& state, const RouteTableContext& context)
{
    const QString token = SignInRedirect::loginTokenOf(state.queryParameters);
    if (token.isEmpty())
        return {u"SsoCallbackScreen"_s, {{u"homeserverUrl"_s, context.defaultHomeserverUrl}}};
    const std::optional<QString> homeserver =
        context.signOns ? context.signOns->claim(state.queryParameters.value(u"state"_s)) : std::nullopt;
    if (!homeserver)
        return {.refusedLoginLink = true};
    return {u"SsoCallbackScreen"_s, {{u"loginToken"_s, token}, {u"homeserverUrl"_s, *homeserver}}};
}

ScreenChoice chooseRoomPage(const RouteState& state, const RouteTableContext& context)
{
    const QString roomId = pathParameter(state, u"chatId"_s);
    const QSize size = context.viewSize ? context.viewSize() : QSize();
    if (isWideWindow(size))
        return {u"WebDesktopScaffold"_s, {{u"roomId"_s, roomId}}};
    if (extraIsPendingRoom(state.extra))
        return {u"PendingRoomShell"_s, {{u"roomId"_s, roomId}}};
    return {u"ChatDetailScreen"_s, {{u"roomId"_s, roomId}, {u"embedded"_s, false}}};
}

ScreenChoice chooseDeviceVerification(const RouteState& state, const RouteTableContext&)
{
    if (extraIs(state.extra, "VerificationCoordinator"))
        return {u"DeviceVerificationEmojiScreen"_s, {{u"coordinator"_s, state.extra}}};
    if (extraIsText(state.extra))
        return {u"DeviceVerificationEmojiScreen"_s, {{u"deviceId"_s, state.extra.toString()}}};
    return {u"DeviceVerificationScreen"_s, {}};
}

ScreenChoice chooseVerifyQr(const RouteState& state, const RouteTableContext&)
{
    if (extraIs(state.extra, "VerificationCoordinator"))
        return {u"DeviceVerificationQrScreen"_s, {{u"coordinator"_s, state.extra}}};
    if (extraIsText(state.extra))
        return {u"DeviceVerificationQrScreen"_s, {{u"deviceId"_s, state.extra.toString()}}};
    return {u"DeviceVerificationQrScreen"_s, {}};
}

ScreenChoice chooseBirthdayCard(const RouteState& state, const RouteTableContext&)
{
    const QString userId = state.queryParameters.value(u"u"_s);
    if (!userId.startsWith(u'@'))
        return {u"BirthdaysScreen"_s, {}};
    const QString name = state.queryParameters.value(u"n"_s, userId);
    return {u"BirthdayCardScreen"_s, {{u"userId"_s, userId}, {u"name"_s, name}}};
}

// Arguments taken from the path parameter `parameter` (empty when absent) under `argument`.
std::function<QVariantMap(const RouteState&)> fromPath(const QString& parameter, const QString& argument)
{
    return [parameter, argument](const RouteState& state) {
        return QVariantMap{{argument, pathParameter(state, parameter)}};
    };
}

std::function<QVariantMap(const RouteState&)> fixed(QVariantMap arguments)
{
    return [arguments = std::move(arguments)](const RouteState&) { return arguments; };
}

// The query value of `key` under `argument`, left out when the query does not carry it.
void addQuery(QVariantMap& arguments, const RouteState& state, const QString& key, const QString& argument)
{
    if (state.queryParameters.contains(key))
        arguments.insert(argument, state.queryParameters.value(key));
}

std::vector<Entry> entries()
{
    const QString none; // rail wrapper without a highlighted section
    const auto postId = fromPath(u"postId"_s, u"postId"_s);
    return {
        {.path = u"/sso-callback"_s, .name = u"sso-callback"_s, .choose = chooseSignOnCallback},
        {.path = u"/login/sso-callback"_s, .name = u"login-sso-callback"_s, .choose = chooseSignOnCallback},
        {.path = u"/onboarding"_s, .name = u"onboarding"_s, .screen = u"OnboardingScreen"_s},
        {.path = u"/login"_s, .name = u"login"_s, .screen = u"LoginScreen"_s,
         .arguments = fixed({{u"addAccount"_s, false}})},
        {.path = u"/qr-login"_s, .name = u"qr-login"_s, .screen = u"QrLoginScreen"_s},
        {.path = u"/qr-scanner"_s, .name = u"qr-scanner"_s, .screen = u"QrScannerScreen"_s},
        {.path = u"/register"_s, .name = u"register"_s, .screen = u"RegisterScreen"_s,
         .arguments = [](const RouteState& state) {
             QVariantMap arguments;
             addQuery(arguments, state, u"homeserver"_s, u"homeserver"_s);
             return arguments;
         }},
        {.path = u"/forgot-password"_s, .name = u"forgot-password"_s, .screen = u"ForgotPasswordScreen"_s,
         .arguments = [](const RouteState& state) {
             QVariantMap arguments;
             addQuery(arguments, state, u"homeserver"_s, u"homeserver"_s);
             return arguments;
         }},
        {.path = u"/verify"_s, .name = u"verify"_s, .screen = u"VerifyAccountScreen"_s},
        {.path = u"/matrix-login"_s, .name = u"matrix-login"_s, .screen = u"MatrixLoginScreen"_s},
        {.path = u"/e2ee-setup"_s, .name = u"e2ee-setup"_s, .screen = u"E2EESetupScreen"_s},
        {.path = u"/device-verification"_s, .name = u"device-verification"_s, .choose = chooseDeviceVerification},
        {.path = u"/verify-device/:deviceId"_s, .name = u"verify-device"_s,
         .screen = u"DeviceVerificationEmojiScreen"_s,
         .arguments = [](const RouteState& state) {
             QVariantMap arguments;
             if (state.pathParameters.contains(u"deviceId"_s))
                 arguments.insert(u"deviceId"_s, pathParameter(state, u"deviceId"_s));
             else if (extraIsText(state.extra))
                 arguments.insert(u"deviceId"_s, state.extra.toString());
             return arguments;
         }},
        {.path = u"/recovery-key-setup"_s, .name = u"recovery-key-setup"_s, .screen = u"RecoveryKeySetupScreen"_s},
        {.path = u"/recovery-key-restore"_s, .name = u"recovery-key-restore"_s,
         .screen = u"RecoveryKeyRestoreScreen"_s,
         .arguments = [](const RouteState& state) {
             return QVariantMap{{u"initialTab"_s, recoveryKeyRestoreTab(state.queryParameters.value(u"tab"_s))}};
         }},
        {.path = u"/"_s, .name = u"home"_s, .screen = u"ChatListScreen"_s},
        {.path = u"/chat"_s, .name = u"chat"_s, .screen = u"ChatListScreen"_s},
        {.path = u"/chats/:chatId"_s, .name = u"chat-detail"_s, .choose = chooseRoomPage},
        {.path = u"/chat/:chatId"_s, .name = u"chat-detail-alias"_s, .choose = chooseRoomPage},
        {.path = u"/chat/:chatId/pinned"_s, .name = u"chat-pinned-messages"_s, .screen = u"PinnedMessagesScreen"_s,
         .arguments = fromPath(u"chatId"_s, u"roomId"_s)},
        {.path = u"/chats/:chatId/pinned"_s, .name = u"chats-pinned-messages-alias"_s,
         .screen = u"PinnedMessagesScreen"_s, .arguments = fromPath(u"chatId"_s, u"roomId"_s)},
        {.path = u"/create-group"_s, .name = u"create-group"_s, .screen = u"CreateGroupScreen"_s, .rail = none},
        {.path = u"/groups/:groupId"_s, .name = u"group-info"_s, .screen = u"GroupInfoScreen"_s,
         .arguments = fromPath(u"groupId"_s, u"groupId"_s), .rail = none},
        {.path = u"/feed"_s, .name = u"feed"_s, .screen = u"FeedScreen"_s, .rail = u"feed"_s},
        {.path = u"/create-post"_s, .screen = u"CreatePostScreen"_s, .rail = u"feed"_s},
        {.path = u"/posts/:postId"_s, .screen = u"PostDetailScreen"_s,
         .arguments = [](const RouteState& state) {
             QVariantMap arguments{{u"postId"_s, pathParameter(state, u"postId"_s)}};
             addQuery(arguments, state, u"commentId"_s, u"commentId"_s);
             addQuery(arguments, state, u"roomId"_s, u"roomId"_s);
             return arguments;
         },
         .rail = u"feed"_s},
        {.path = u"/contacts"_s, .name = u"contacts"_s, .screen = u"ContactsScreen"_s, .rail = u"contacts"_s},
        {.path = u"/discover"_s, .name = u"discover"_s, .screen = u"DiscoverScreen"_s, .rail = u"discover"_s},
        {.path = u"/profile"_s, .name = u"profile"_s, .screen = u"ProfileScreen"_s,
         .arguments = fixed({{u"embedded"_s, false}, {u"header"_s, false}}), .rail = u"profile"_s},
        {.path = u"/settings"_s, .name = u"settings"_s, .screen = u"SettingsScreen"_s, .rail = u"settings"_s},
        {.path = u"/ai"_s, .name = u"ai"_s, .screen = u"AIAssistantScreen"_s, .rail = u"aiAssistant"_s},
        {.path = u"/ai/hub"_s, .screen = u"AIHubScreen"_s},
        {.path = u"/ai/cloud"_s, .screen = u"AIHubScreen"_s},
        {.path = u"/ai/compose"_s, .screen = u"SmartComposeScreen"_s},
        {.path = u"/ai/editor"_s, .screen = u"AIMediaEditorScreen"_s,
         .arguments = [](const RouteState& state) {
             QVariantMap arguments;
             if (state.extra.metaType().id() == QMetaType::QByteArray)
                 arguments.insert(u"imageBytes"_s, state.extra);
             return arguments;
         }},
        {.path = u"/ai/stats"_s, .screen = u"AIUsageStatsScreen"_s},
        {.path = u"/ai/birthdays"_s, .screen = u"BirthdaysScreen"_s},
        {.path = u"/ai/birthdays/card"_s, .choose = chooseBirthdayCard},
        {.path = u"/ai/config"_s, .screen = u"AIConfigScreen"_s},
        {.path = u"/calls/active"_s, .screen = u"CallScreen"_s,
         .arguments = fixed({{u"videoOn"_s, true}, {u"callerName"_s, QString::fromUtf8(kSampleCallerName)}})},
        {.path = u"/calls/history"_s, .screen = u"CallHistoryScreen"_s},
        {.path = u"/media/view"_s, .screen = u"MediaViewerScreen"_s},
        {.path = u"/media/share"_s, .screen = u"MediaShareScreen"_s},
        {.path = u"/notifications/system"_s, .screen = u"SystemNotificationsScreen"_s},
        {.path = u"/notifications/social"_s, .screen = u"SocialNotificationsScreen"_s, .rail = u"feed"_s},
        {.path = u"/notifications/post/:postId"_s, .screen = u"PostNotificationScreen"_s,
         .arguments = [](const RouteState& state) {
             QVariantMap arguments{{u"postId"_s, pathParameter(state, u"postId"_s)}};
             addQuery(arguments, state, u"commentId"_s, u"commentId"_s);
             return arguments;
         },
         .rail = u"feed"_s},
        {.path = u"/create-survey"_s, .screen = u"CreateSurveyScreen"_s},
        {.path = u"/create-event"_s, .screen = u"CreateEventScreen"_s},
        {.path = u"/contact-detail/:id"_s, .screen = u"ContactDetailScreen"_s,
         .arguments = fromPath(u"id"_s, u"contactId"_s)},
        {.path = u"/friends"_s, .screen = u"FriendListScreen"_s},
        {.path = u"/friend-requests"_s, .screen = u"FriendRequestsScreen"_s},
        {.path = u"/add-friend"_s, .screen = u"AddFriendScreen"_s},
        {.path = u"/blocked-users"_s, .screen = u"BlockListScreen"_s},
        {.path = u"/global-search"_s, .screen = u"GlobalSearchScreen"_s},
        {.path = u"/filter"_s, .screen = u"FilterScreen"_s},
        {.path = u"/settings/profile"_s, .screen = u"ProfileScreen"_s,
         .arguments = fixed({{u"embedded"_s, true}, {u"header"_s, true}}), .rail = u"settings"_s},
        {.path = u"/settings/general"_s, .screen = u"GeneralSettingsScreen"_s},
        {.path = u"/settings/language"_s, .screen = u"LanguageSettingsScreen"_s},
        {.path = u"/settings/appearance"_s, .screen = u"AppearanceSettingsScreen"_s},
        {.path = u"/settings/notifications"_s, .screen = u"NotificationSettingsScreen"_s},
        {.path = u"/settings/preferences"_s, .screen = u"PreferencesSettingsScreen"_s},
        {.path = u"/settings/privacy"_s, .screen = u"PrivacySettingsScreen"_s},
        {.path = u"/settings/data-consents"_s, .screen = u"DataPolicyConsentsScreen"_s},
        {.path = u"/settings/social-privacy"_s, .screen = u"SocialPrivacyScreen"_s},
        {.path = u"/settings/change-password"_s, .screen = u"ChangePasswordScreen"_s},
        {.path = u"/settings/delete-account"_s, .screen = u"DeleteAccountScreen"_s},
        {.path = u"/settings/login-history"_s, .screen = u"LoginHistoryScreen"_s},
        {.path = u"/settings/storage"_s, .screen = u"StorageManagementScreen"_s},
        {.path = u"/settings/media-upload"_s, .screen = u"MediaUploadSettingsScreen"_s},
        {.path = u"/settings/backup"_s, .screen = u"BackupRestoreScreen"_s},
        {.path = u"/settings/about"_s, .screen = u"AboutAppScreen"_s},
        {.path = u"/settings/help"_s, .screen = u"HelpSupportScreen"_s},
        {.path = u"/settings/translation"_s, .screen = u"TranslationSettingsScreen"_s},
        {.path = u"/settings/ai-preferences"_s, .screen = u"AIConfigScreen"_s},
        {.path = u"/settings/logs"_s, .screen = u"DebugLogsScreen"_s},
        {.path = u"/settings/sessions"_s, .screen = u"SessionManagementScreen"_s},
        {.path = u"/profile/settings/bootstrap-cross-signing"_s, .screen = u"BootstrapCrossSigningScreen"_s},
        {.path = u"/security/cross-signing"_s, .screen = u"BootstrapCrossSigningScreen"_s},
        {.path = u"/security/session-management"_s, .screen = u"SessionManagementScreen"_s},
        {.path = u"/security/recovery-key-setup"_s, .screen = u"RecoveryKeySetupScreen"_s},
        {.path = u"/security/recovery-key-restore"_s, .screen = u"RecoveryKeyRestoreScreen"_s,
         .arguments = fixed({{u"initialTab"_s, 0}})},
        {.path = u"/security/recovery-key-display"_s, .screen = u"RecoveryKeyDisplayScreen"_s},
        {.path = u"/security/e2ee-setup"_s, .screen = u"E2EESetupScreen"_s},
        {.path = u"/security/device-verification"_s, .screen = u"DeviceVerificationScreen"_s},
        {.path = u"/security/verify-qr"_s, .choose = chooseVerifyQr},
        {.path = u"/post/:postId/comments"_s, .screen = u"PostCommentsScreen"_s, .arguments = postId,
         .rail = u"feed"_s},
        {.path = u"/post/:postId/share"_s, .screen = u"SharePostScreen"_s, .arguments = postId},
        {.path = u"/post/:postId/likes"_s, .screen = u"PostLikesScreen"_s,
         .arguments = [](const RouteState& state) {
             QVariantMap arguments{{u"postId"_s, pathParameter(state, u"postId"_s)}};
             if (extraIs(state.extra, "PostDto"))
                 arguments.insert(u"post"_s, state.extra);
             return arguments;
         },
         .rail = u"feed"_s},
        {.path = u"/post/:postId/edit"_s, .screen = u"EditPostScreen"_s, .arguments = postId},
        {.path = u"/post/:postId/report"_s, .screen = u"ReportPostScreen"_s, .arguments = postId},
        {.path = u"/saved-posts"_s, .screen = u"SavedPostsScreen"_s, .rail = u"feed"_s},
        {.path = u"/post-privacy"_s, .screen = u"PostPrivacyScreen"_s},
        {.path = u"/tag-users"_s, .screen = u"TagUsersScreen"_s},
        {.path = u"/post/:postId/media"_s, .screen = u"PostMediaViewerScreen"_s,
         .arguments = [](const RouteState& state) {
             return QVariantMap{{u"postId"_s, pathParameter(state, u"postId"_s)}, {u"initialIndex"_s, 0}};
         }},
        {.path = u"/post/:postId/delete"_s, .screen = u"DeletePostScreen"_s},
        {.path = u"/media-picker"_s, .screen = u"MediaPickerScreen"_s},
        {.path = u"/forward-message/:messageId"_s, .screen = u"ForwardMessageScreen"_s,
         .arguments = fromPath(u"messageId"_s, u"messageId"_s)},
        {.path = u"/sticker-picker"_s, .screen = u"StickerPickerScreen"_s},
        {.path = u"/voice-message"_s, .redirectTo = u"/chat"_s},
        {.path = u"/chat/:chatId/voice-message"_s, .screen = u"VoiceMessageScreen"_s,
         .arguments = fromPath(u"chatId"_s, u"roomId"_s)},
        {.path = u"/group/:groupId/media"_s, .screen = u"GroupMediaAlbumScreen"_s},
        {.path = u"/group/:groupId/poll"_s, .screen = u"GroupPollScreen"_s},
        {.path = u"/tasks"_s, .screen = u"TasksDashboardScreen"_s, .rail = none},
        {.path = u"/share-location"_s, .screen = u"ShareLocationScreen"_s},
        {.path = u"/group/:groupId/manage"_s, .screen = u"GroupManagementScreen"_s},
        {.path = u"/chat/:chatId/recalled"_s, .screen = u"RecalledMessagesScreen"_s},
        {.path = u"/user/:userId"_s, .screen = u"SocialProfileScreen"_s,
         .arguments = fromPath(u"userId"_s, u"userId"_s), .rail = u"feed"_s},
        {.path = u"/social-profile/:userId"_s, .screen = u"SocialProfileScreen"_s,
         .arguments = fromPath(u"userId"_s, u"userId"_s), .rail = u"feed"_s},
        {.path = u"/qr-code"_s, .screen = u"QrCodeProfileScreen"_s, .rail = none},
        {.path = u"/profile/qr-code"_s, .screen = u"QrCodeProfileScreen"_s, .rail = none},
        {.path = u"/activity-status"_s, .screen = u"ActivityStatusScreen"_s, .rail = none},
        {.path = u"/ai/tag-suggestions"_s, .screen = u"AiTagSuggestionsScreen"_s},
        {.path = u"/ai/liveness-sandbox"_s, .screen = u"FaceLivenessSandboxScreen"_s},
        {.path = u"/ai/summary-history"_s, .screen = u"AiSummaryHistoryScreen"_s},
        {.path = u"/ai/customize"_s, .redirectTo = u"/ai/config"_s},
        {.path = u"/link-preview"_s, .screen = u"LinkPreviewScreen"_s,
         .arguments = [](const RouteState& state) {
             return QVariantMap{{u"url"_s, state.queryParameters.value(u"url"_s)}};
         }},
        {.path = u"/settings/widget"_s, .screen = u"WidgetSetupScreen"_s},
        {.path = u"/settings/theme-store"_s, .screen = u"ThemeStoreScreen"_s},
        {.path = u"/sessions"_s, .screen = u"SessionManagementScreen"_s},
        {.path = u"/devices"_s, .screen = u"SessionManagementScreen"_s},
        {.path = u"/settings/devices"_s, .screen = u"SessionManagementScreen"_s},
        {.path = u"/cloud"_s, .name = u"cloud"_s, .screen = u"MyCloudScreen"_s},
    };
}

} // namespace

std::vector<Route> buildRouteTable(std::shared_ptr<RouteTableContext> context)
{
    std::vector<Route> routes;
    for (const Entry& entry : entries())
        routes.push_back(toRoute(entry, context));
    return routes;
}

PageBuilder pageNotFoundBuilder()
{
    return [](const RouteState& state) -> QWidget* { return new PageNotFoundPage(state.location); };
}

int recoveryKeyRestoreTab(const QString& tab)
{
    if (tab == u"passphrase"_s || tab == u"1"_s)
        return 1;
    if (tab == u"devices"_s || tab == u"2"_s)
        return 2;
    return 0;
}

} // namespace zv
