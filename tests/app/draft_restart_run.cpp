// One run of the application on a profile that outlives it, for the draft restart test: the Matrix service with
// its secrets in the keyring (under the service name the test gives) and its store in the inherited data folders,
// the room service, the shell services and every feature's screens under the root view, in a top-level window
// that quits the process when it closes, as the host's window does.
//
//   draft_restart_run type HOMESERVER USER ROOM REPLY_EVENT KEYRING_SERVICE DRAFT wait|quit < password
//     signs in with the password, opens the room, sets the reply to REPLY_EVENT and types DRAFT into the
//     composer; "wait" lets the draft's save pause pass (the sealed entry reaches the preferences file) before
//     the window closes, "quit" closes the window right after the last key.
//   draft_restart_run reopen HOMESERVER USER ROOM KEYRING_SERVICE
//     starts on the kept session (no sign-in), opens the room and prints, as one JSON line, what its composer
//     shows once the stored draft has been looked up.
//   draft_restart_run send HOMESERVER USER ROOM KEYRING_SERVICE TEXT < password
//     signs in, opens the room, stops the sync (so that only a later run learns how the send ended), types TEXT
//     and sends it. The process dies (SIGKILL, no way out through the application's shutdown) once the homeserver
//     has answered the send and before the client has recorded the answer, so the message is still in the
//     client's outbound queue. It dies as soon as no draft entry is left in the preferences file, at the latest
//     10 s after the answer: the draft writes that the send started have had their time.
//   draft_restart_run resume HOMESERVER USER ROOM KEYRING_SERVICE
//     starts on the kept session, opens the room, waits until the outbound queue holds nothing of the room any
//     more, and prints, as one JSON line, how many sends of the room were queued when it started, how many are
//     left, and what the composer shows.
//
// Exit status 0 when the run got as far as it should; diagnostics on stderr.
#include "app/app_router.h"
#include "app/draft_quit_flush.h"
#include "app/feature_screens.h"
#include "app/matrix_service_session.h"
#include "app/room_service_setup.h"
#include "app/root_view.h"
#include "app/screen_registry.h"
#include "app/shell_screens.h"
#include "app/shell_services.h"
#include "core/l10n/onboarding_service.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/session/pending_sign_ons.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "features/chat_room/chat_detail_screen.h"
#include "features/chat_room/composer/chat_composer.h"
#include "features/chat_room/composer_surface/chat_composer_footer.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "features/chat_room/drafts/composer_draft_session.h"
#include "host/services/keychain_secure_storage.h"
#include "host/services/registrations.h"
#include "platform/async/fault_point.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/store/outbound_queue.h"
#include "platform/prefs/preferences.h"
#include "platform/router/router.h"
#include "platform/services/platform_registry.h"
#include "platform/services/preferences_service.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "tests/support/first_visible.h"
#include "tests/support/run_task.h"
#include "tests/support/type_text.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

void fail(const char* what)
{
    std::fprintf(stderr, "draft_restart_run: %s\n", what);
}

// The sealed draft entries of the preferences file as it is on disk now.
QString storedDraftEntries()
{
    zv::platform::prefs::Preferences preferences;
    QString entries;
    for (const QString& key : preferences.keys(u"vanu_drafts_"_s, zv::platform::prefs::Preferences::Read::Fresh))
        entries += key + u'=' + QString::fromStdString(preferences.getRawString(key, {},
                       zv::platform::prefs::Preferences::Read::Fresh)) + u'\n';
    return entries;
}

// The application's pieces in the order the application library makes them, and the root view in its own window.
struct Run
{
    explicit Run(const QString& homeserver)
    {
        zv::AppAssets::setBaseDir(QStringLiteral(ZV_TEST_ASSET_BASE_DIR));
        zv::AppFonts::loadBundledFonts();
        theme = std::make_unique<zv::ThemeController>(providers);
        zv::registerFeatureScreens(screens);
        zv::MatrixService::Dependencies dependencies;
        dependencies.defaultHomeserverUrl = homeserver;
        matrix = std::make_unique<zv::MatrixService>(std::move(dependencies));
        access = std::make_unique<zv::MatrixServiceSessionAccess>(*matrix);
        providers.overrideWith(zv::matrixServiceProvider,
            [session = access.get()](zv::platform::state::Ref&) -> zv::MatrixSessionAccess* { return session; });
        session = std::make_unique<zv::MatrixServiceSession>(*matrix);
        rooms = std::make_unique<zv::RoomServiceSetup>(*matrix, *access);
        shell = std::make_unique<zv::ShellServices>(*matrix, rooms->service());
        zv::registerShellScreens(screens, *shell);
        zv::installDraftFlushOnQuit(&quitHooks);
    }

    // Once the signed-in session has the room: the root view over the service, showing the room in a window of
    // the compact form's width, its stored draft looked up. Null (said on stderr) when either does not come.
    zv::ChatDetailScreen* open(const QString& roomId)
    {
        if (!matrix->isLoggedIn()) {
            fail("no signed-in session");
            return nullptr;
        }
        if (!zv::test::waitUntil([&] { return rooms->service().getRoomById(roomId) != nullptr; }, 60s)) {
            fail("the room is not in the session");
            return nullptr;
        }
        router = std::make_unique<zv::AppRouter>(zv::AppRouter::Dependencies{
            .providers = providers,
            .screens = screens,
            .session = *session,
            .signOns = signOns,
            .defaultHomeserverUrl = matrix->defaultHomeserverUrl(),
        });
        root = std::make_unique<zv::RootView>(providers, *router, zv::applicationWrappers());
        root->resize(480, 860);
        root->show();
        router->router().go(u"/chats/"_s + roomId);
        zv::ChatDetailScreen* screen = nullptr;
        zv::test::waitUntil([&] {
            screen = zv::test::firstVisible<zv::ChatDetailScreen>(*root);
            return screen && screen->composerFooter() && screen->composer()->draftSession()
                && screen->composer()->draftSession()->isLoaded();
        }, 60s);
        if (!screen || !screen->composer()->draftSession() || !screen->composer()->draftSession()->isLoaded()) {
            fail("the room's composer did not come up");
            return nullptr;
        }
        return screen;
    }

    // Closes the window and runs the event loop until the application quits, as closing the host's window does.
    int quit()
    {
        QTimer::singleShot(0, root.get(), &QWidget::close);
        return QApplication::exec();
    }

    // Taken down in the reverse order of their making, after the event loop has ended.
    ~Run()
    {
        root.reset();
        router.reset();
        shell.reset();
        rooms.reset();
        session.reset();
        access.reset();
        matrix.reset();
        theme.reset();
    }

    QObject quitHooks;
    zv::platform::state::ProviderContainer providers;
    std::unique_ptr<zv::ThemeController> theme;
    zv::ScreenRegistry screens;
    zv::PendingSignOns signOns;
    std::unique_ptr<zv::MatrixService> matrix;
    std::unique_ptr<zv::MatrixServiceSessionAccess> access;
    std::unique_ptr<zv::MatrixServiceSession> session;
    std::unique_ptr<zv::RoomServiceSetup> rooms;
    std::unique_ptr<zv::ShellServices> shell;
    std::unique_ptr<zv::AppRouter> router;
    std::unique_ptr<zv::RootView> root;
};

// Signs in with the password on stdin and opens the room; null (said on stderr) when that fails.
zv::ChatDetailScreen* signInAndOpen(Run& run, const QString& homeserver, const QString& user, const QString& roomId)
{
    std::string password;
    std::getline(std::cin, password);
    zv::test::runTask(run.matrix->initialize(), 60s);
    zv::test::runTask(run.matrix->loginWithPassword(homeserver, QString::fromStdString(password), user), 60s);
    return run.open(roomId);
}

int typeDraft(const QString& homeserver, const QString& user, const QString& roomId, const QString& replyEventId,
    const QString& draft, bool waitForSave)
{
    Run run(homeserver);
    zv::ChatDetailScreen* screen = signInAndOpen(run, homeserver, user, roomId);
    if (!screen)
        return 3;
    zv::ChatComposer* composer = screen->composer();
    std::optional<zv::TimelineMessage> target;
    zv::test::waitUntil([&] {
        zv::RoomTimelines* timelines = run.rooms->service().roomTimelines();
        if (!timelines)
            return false;
        for (const zv::TimelineMessage& message : timelines->cachedMessages(roomId)) {
            if (message.eventId == replyEventId)
                target = message;
        }
        return target.has_value();
    }, 60s);
    if (!target) {
        fail("the reply target is not in the room's timeline");
        return 3;
    }
    composer->setReply(*target);
    screen->composerFooter()->focusComposer();
    zv::test::typeText(screen->composerFooter()->textField(), draft);
    if (composer->controller().text() != draft || !composer->replyTo()) {
        fail("the composer does not hold what was typed");
        return 3;
    }
    if (waitForSave && !zv::test::waitUntil([] { return !storedDraftEntries().isEmpty(); }, 30s)) {
        fail("the draft was not saved after the pause");
        return 3;
    }
    return run.quit();
}

int reopen(const QString& homeserver, const QString& roomId)
{
    Run run(homeserver);
    // No sign-in: the session must come back from the store and the keyring.
    zv::test::runTask(run.matrix->initialize(), 60s);
    zv::ChatDetailScreen* screen = run.open(roomId);
    if (!screen)
        return 3;
    zv::ChatComposer* composer = screen->composer();
    // The reply target comes back once the room's timeline holds it; the text comes with the load.
    zv::test::waitUntil([&] { return composer->replyTo().has_value(); }, 30s);
    const zv::ComposerValue value = composer->controller().value();
    QStringList labels;
    for (const QLabel* label : screen->composerFooter()->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty())
            labels.append(label->text());
    }
    nlohmann::json shown{
        {"text", zv::platform::json::toStdString(value.text)},
        {"selectionBase", value.selectionBase},
        {"selectionExtent", value.selectionExtent},
        {"field", zv::platform::json::toStdString(screen->composerFooter()->textField()->toPlainText())},
        {"replyEventId", composer->replyTo() ? nlohmann::json(composer->replyTo()->eventId.toStdString())
                                             : nlohmann::json(nullptr)},
        {"labels", nlohmann::json::array()},
    };
    for (const QString& label : labels)
        shown["labels"].push_back(zv::platform::json::toStdString(label));
    std::cout << shown.dump() << std::endl;
    return run.quit();
}

// Called where the client has the homeserver's answer to a send in hand and has not recorded it yet.
void dieAfterTheAnswer(const char* point)
{
    if (std::string_view(point) != "send.answer")
        return;
    zv::test::waitUntil([] { return storedDraftEntries().isEmpty(); }, 10s);
    std::fprintf(stderr, "draft_restart_run: killed after the answer; drafts left: %s\n",
        storedDraftEntries().isEmpty() ? "none" : "some");
    std::fflush(stderr);
    std::raise(SIGKILL);
}

int sendAndDie(const QString& homeserver, const QString& user, const QString& roomId, const QString& text)
{
    Run run(homeserver);
    zv::ChatDetailScreen* screen = signInAndOpen(run, homeserver, user, roomId);
    if (!screen)
        return 3;
    zv::test::runTask(run.matrix->stopSync(), 60s);
    zv::ChatComposer* composer = screen->composer();
    screen->composerFooter()->focusComposer();
    zv::test::typeText(screen->composerFooter()->textField(), text);
    if (composer->controller().text() != text) {
        fail("the composer does not hold what was typed");
        return 3;
    }
    zv::platform::async::faultHandler = &dieAfterTheAnswer;
    zv::test::runTask(composer->sendMessage(), 60s);
    fail("the send ended without the process dying at its answer");
    return 3;
}

int resume(const QString& homeserver, const QString& roomId)
{
    Run run(homeserver);
    zv::test::runTask(run.matrix->initialize(), 60s);
    matrix::Client* client = run.matrix->currentClient();
    if (!client) {
        fail("no session came back");
        return 3;
    }
    const auto queued = [&] { return client->store().outbound().forRoom(roomId).size(); };
    const std::size_t queuedAtStart = queued();
    zv::ChatDetailScreen* screen = run.open(roomId);
    if (!screen)
        return 3;
    zv::test::waitUntil([&] { return queued() == 0; }, 60s);
    const zv::ComposerValue value = screen->composer()->controller().value();
    nlohmann::json shown{
        {"queuedAtStart", queuedAtStart},
        {"queuedAtEnd", queued()},
        {"text", zv::platform::json::toStdString(value.text)},
        {"field", zv::platform::json::toStdString(screen->composerFooter()->textField()->toPlainText())},
    };
    std::cout << shown.dump() << std::endl;
    return run.quit();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The test's own organisation and name: the same data and configuration folders as the test process.
    QApplication::setOrganizationName(u"ZentrivoTests"_s);
    QApplication::setApplicationName(u"zentrivo-tests"_s);
    QApplication::setQuitOnLastWindowClosed(true);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const bool typing = args.size() == 8 && args[0] == u"type"_s;
    const bool reopening = args.size() == 5 && args[0] == u"reopen"_s;
    const bool sending = args.size() == 6 && args[0] == u"send"_s;
    const bool resuming = args.size() == 5 && args[0] == u"resume"_s;
    if (!typing && !reopening && !sending && !resuming) {
        fail("usage: type HOMESERVER USER ROOM REPLY_EVENT KEYRING_SERVICE DRAFT wait|quit, reopen HOMESERVER "
             "USER ROOM KEYRING_SERVICE, send HOMESERVER USER ROOM KEYRING_SERVICE TEXT, or resume HOMESERVER USER "
             "ROOM KEYRING_SERVICE");
        return 2;
    }

    zv::platform::PlatformRegistry registry;
    zv::host::registerSqlite(registry.registrarFor(zv::platform::names::sqlite));
    zv::host::registerPreferences(registry.registrarFor(zv::platform::names::preferences));
    registry.registrarFor(zv::platform::names::secureStorage)
        .provide(std::make_shared<zv::host::KeychainSecureStorage>(typing ? args[5] : args[4]));
    zv::platform::setRegistry(&registry);
    registry.require<zv::platform::PreferencesService>(zv::platform::names::preferences)
        ->setValue(QString::fromLatin1(zv::OnboardingService::kKey), true);
    zv::OnboardingService::hasSeenOnboarding();

    int status = 1;
    try {
        if (typing)
            status = typeDraft(args[1], args[2], args[3], args[4], args[6], args[7] == u"wait"_s);
        else if (reopening)
            status = reopen(args[1], args[3]);
        else if (sending)
            status = sendAndDie(args[1], args[2], args[3], args[5]);
        else
            status = resume(args[1], args[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "draft_restart_run: %s\n", error.what());
        status = 4;
    }
    zv::platform::setRegistry(nullptr);
    return status;
}
