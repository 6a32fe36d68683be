// The room composer in front of a busy room, on the offscreen platform in a 1100 x 800 window: the message list
// over the room's messages above the composer's footer in its wide form, the composer bound to a draft session of
// the process's encrypted draft store (preferences file and keyring).
//
// Figures (wall time of the main thread):
// - keystroke_to_repaint: over the recorded room of 10,000 events of chat_timeline_bench, one key typed into the
//   composer until the composer is painted (median < 2 ms, max < 8 ms over 400 keys typed 125 ms apart on the
//   composer's clock, the 120 ms mention check running between them), and how often the list's model or the
//   footer was put together again meanwhile (must be 0);
// - session_memory_only: what the keys wrote to durable storage before the 1500 ms pause (the sealed draft
//   entry of the preferences must not change; the session memory holds the text), and after the pause;
// - enter_to_echo_painted: on a real homeserver, signed in with the application's Matrix service and room
//   service, the room's whole history paged into the list: Enter on a typed text until the list has painted the
//   message's local echo row, the room service's rebuild of the room's list for the echo included (median and
//   p99 of 50 sends, each after the previous one's server answer has come back).
//
// Run: build the Release tree, then inside `dbus-run-session` with an unlocked keyring
// (`scripts/lib/test-keyring start <dir>`): `QT_QPA_PLATFORM=offscreen build-release/bench/chat_composer_bench
// [FIGURE ...]` for the first two figures. The third needs the homeserver and its prepared room:
// bench/chat_composer_echo/run prepares them and passes `--homeserver URL --user USER --room ROOM` with the
// password on stdin.

#include "app/chat_room_composer_adapter.h"
#include "app/chat_room_message_list_adapter.h"
#include "app/room_service_setup.h"
#include "chat_room_bench_support.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/session/matrix_service.h"
#include "core/storage/encrypted_draft_store.h"
#include "features/chat_room/composer/chat_composer.h"
#include "features/chat_room/composer_surface/chat_composer_footer.h"
#include "features/chat_room/composer_surface/composer_text_field.h"
#include "features/chat_room/composer_text/composer_access.h"
#include "features/chat_room/message_list/chat_message_list.h"
#include "features/chat_room/message_list/chat_message_model.h"
#include "host/services/registrations.h"
#include "platform/prefs/preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "platform/async/event_wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;
using namespace zv::chatbench;

namespace {

const QString kHomeserver = u"https://bench.example.org"_s;

// The room as the composer reads it from the room service and the session: a fixed session, the room's members
// from its senders, the room's messages; a send publishes the local echo list on the room's feed, calls back and
// answers with an event id.
class BenchComposerAccess final : public zv::ComposerAccess
{
public:
    explicit BenchComposerAccess(BenchAccess& room) : room_(room)
    {
        QSet<QString> seen;
        for (const zv::TimelineMessage& message : room_.messages) {
            if (message.senderId.isEmpty() || seen.contains(message.senderId))
                continue;
            seen.insert(message.senderId);
            participants_.push_back({message.senderId, message.senderName, {}, u"join"_s});
        }
    }

    zv::ComposerSessionStamp session() const override { return {1, this}; }
    QString signedInUserId() const override { return u"@owner:bench.example.org"_s; }
    QString homeserverUrl() const override { return kHomeserver; }
    std::optional<QString> membership(const QString&) const override { return u"join"_s; }
    bool isPersonalRoom(const QString&) const override { return false; }
    std::vector<zv::TimelineMessage> timelineMessages(const QString&) const override
    {
        return room_.current->state().messages;
    }
    std::vector<zv::TimelineMessage> threadReplies(const QString&, const QString&) const override { return {}; }
    bool canReplyTo(const zv::TimelineMessage&) const override { return true; }
    std::optional<std::vector<zv::ComposerParticipant>> participants(const QString&) const override
    {
        return participants_;
    }
    // The keystroke figures send nothing; a send here would be a fault of the benchmark.
    QCoro::Task<QString> sendTextMessage(QString, QString, std::function<void()>) override
    {
        throw std::logic_error("the recorded room takes no sends");
        co_return QString();
    }
    QCoro::Task<QString> sendReply(QString, QString, QString, std::function<void()>) override
    {
        throw std::logic_error("the recorded room takes no sends");
        co_return QString();
    }
    QCoro::Task<void> editMessage(QString, QString, std::function<void()>, QString) override
    {
        throw std::logic_error("the recorded room takes no sends");
        co_return;
    }
    QCoro::Task<bool> sendTyping(QString, bool) override { co_return true; }
    std::vector<zv::ComposerTypist> typingUsers(const QString&) const override { return {}; }

private:
    BenchAccess& room_;
    std::vector<zv::ComposerParticipant> participants_;
};

// The sealed draft entries of the preferences, as the file holds them now.
std::string storedDrafts()
{
    zv::platform::prefs::Preferences preferences;
    std::string drafts;
    for (const QString& key : preferences.keys(u"vanu_drafts_"_s, zv::platform::prefs::Preferences::Read::Fresh))
        drafts += key.toStdString() + '=' + preferences.getRawString(key, {}, zv::platform::prefs::Preferences::Read::Fresh) + '\n';
    return drafts;
}

void pump()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The keystroke figures over the recorded room, its feed and members played by BenchAccess.
void keystrokeFigures()
{
    BenchAccess roomAccess;
    roomAccess.messages = messagesOf(ZV_CHAT_TIMELINE_FIXTURE);
    std::printf("recorded room: %zu messages\n", roomAccess.messages.size());

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* list = new zv::ChatMessageList(roomAccess, kRoom, false, &window);
    column->addWidget(list, 1);

    BenchComposerAccess composerAccess(roomAccess);
    zv::ManualRoomServiceClock clock;
    auto composer = std::make_unique<zv::ChatComposer>(
        zv::ChatComposer::Dependencies{
            .access = composerAccess,
            .clock = clock,
            .preferences = [] { return zv::ChatPreferences{}; },
        },
        kRoom);
    auto* footer = new zv::ChatComposerFooter(*composer, {}, &window);
    column->addWidget(footer);
    window.resize(1100, 800);
    window.show();
    paint(window);
    zv::ComposerTextField* field = footer->textField();
    footer->focusComposer();

    QAbstractItemModel* model = list->view()->model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy rebuilt(footer, &zv::ChatComposerFooter::rebuilt);
    const std::string draftsBefore = storedDrafts();

    // Paints the composer alone, as the frame after a keystroke repaints only what changed.
    const auto paintComposer = [field] {
        QImage frame(field->size(), QImage::Format_ARGB32_Premultiplied);
        field->render(&frame);
    };
    const QString sentence = u"Chiều nay mình chốt bản thiết kế, mọi người xem giúp nhé @"_s;
    std::vector<double> keystrokes;
    for (int i = 0; i < 400; ++i) {
        const QChar c = sentence.at(i % sentence.size());
        const auto start = Clock::now();
        QTest::sendKeyEvent(QTest::Click, field, c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown,
            QString(c), Qt::NoModifier);
        paintComposer();
        keystrokes.push_back(ms(Clock::now() - start));
        // The next key comes 125 ms later: the mention check runs, the draft's 1500 ms wait starts again.
        clock.advance(std::chrono::milliseconds(125));
        pump();
    }
    if (!keystrokes.empty()) {
        std::printf("keystroke_to_repaint: median %.3f ms, p99 %.3f ms, max %.3f ms over %zu keys (targets median "
                    "< 2, max < 8); list model resets %lld, layout changes %lld, row inserts %lld, row changes %lld, "
                    "footer rebuilds %lld (target 0)\n",
            percentile(keystrokes, 0.5), percentile(keystrokes, 0.99), percentile(keystrokes, 1.0), keystrokes.size(),
            qlonglong(resets.size()), qlonglong(layouts.size()), qlonglong(inserts.size()), qlonglong(changes.size()),
            qlonglong(rebuilt.size()));

        const std::string draftsTyped = storedDrafts();
        const zv::DraftScope scope{zv::DraftOwner(kHomeserver, composerAccess.signedInUserId()), kRoom, std::nullopt};
        auto remembered = zv::EncryptedDraftStore::instance().loadSession(scope);
        const std::optional<zv::TextDraft> inMemory = QCoro::waitFor(remembered);
        clock.advance(std::chrono::milliseconds(1500));
        for (int i = 0; i < 1000 && storedDrafts() == draftsTyped; ++i) {
            QTest::qWait(10);
        }
        const bool writtenAfterPause = storedDrafts() != draftsTyped;
        std::printf("session_memory_only: durable draft entry changed while typing: %s; session memory holds the "
                    "text: %s; written after the 1500 ms pause: %s\n",
            draftsTyped == draftsBefore ? "no" : "YES",
            inMemory && inMemory->text == field->toPlainText() ? "yes" : "no", writtenAfterPause ? "yes" : "NO");
    }

    delete footer;
    composer.reset();
}

struct HomeserverRoom
{
    QString url;
    QString user;
    QString room;
};

// Runs the event loop until `done` holds or `limit` passes; whether it holds.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        zv::platform::async::processEventsFor(std::chrono::milliseconds(5));
    }
    return true;
}

// Enter to the painted echo row on the homeserver: the application's Matrix service, room service and the
// screen's adapters over them, the list and the composer as the room screen puts them together.
int echoFigure(const HomeserverRoom& server, const QString& password)
{
    zv::MatrixService::Dependencies dependencies;
    dependencies.defaultHomeserverUrl = server.url;
    zv::MatrixService matrix(std::move(dependencies));
    zv::MatrixServiceSessionAccess session(matrix);
    zv::platform::state::ProviderContainer providers;
    providers.overrideWith(zv::matrixServiceProvider,
        [access = &session](zv::platform::state::Ref&) -> zv::MatrixSessionAccess* { return access; });
    zv::RoomServiceSetup rooms(matrix, session);
    QCoro::waitFor(matrix.initialize());
    const auto signInStart = Clock::now();
    QCoro::waitFor(matrix.loginWithPassword(server.url, password, server.user));
    if (!waitUntil([&] { return rooms.service().getRoomById(server.room) != nullptr; }, std::chrono::minutes(5))) {
        std::fprintf(stderr, "enter_to_echo_painted: the room %s did not arrive\n", qPrintable(server.room));
        return 3;
    }
    std::printf("homeserver: signed in and the room arrived in %.0f ms\n", ms(Clock::now() - signInStart));

    zv::ChatRoomMessageListAdapter listAccess(matrix, rooms.service(), &providers);
    zv::MatrixComposerAccess composerAccess(matrix, rooms.service());
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* list = new zv::ChatMessageList(listAccess, server.room, false, &window);
    column->addWidget(list, 1);
    zv::SystemRoomServiceClock clock;
    auto composer = std::make_unique<zv::ChatComposer>(
        zv::ChatComposer::Dependencies{
            .access = composerAccess,
            .clock = clock,
            .preferences = [] { return zv::ChatPreferences{}; },
        },
        server.room);
    auto* footer = new zv::ChatComposerFooter(*composer, {}, &window);
    column->addWidget(footer);
    window.resize(1100, 800);
    window.show();
    paint(window);

    // The room's whole history in the list, as after scrolling up to its first message.
    const auto pagingStart = Clock::now();
    int pages = 0;
    zv::RoomTimelines* timelines = rooms.service().roomTimelines();
    waitUntil([&] { return timelines->canRequestHistory(server.room); }, std::chrono::seconds(30));
    while (timelines->canRequestHistory(server.room)) {
        // False while the list's own request is still out: the next page waits for it.
        if (QCoro::waitFor(listAccess.loadMoreMessages(server.room)))
            ++pages;
        else
            waitUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    waitUntil([] { return false; }, std::chrono::milliseconds(500));
    paint(window);
    std::printf("homeserver room: %zu messages in the list after %d history pages (%.1f s)\n",
        list->visibleMessages().size(), pages, ms(Clock::now() - pagingStart) / 1000.0);
    std::fflush(stdout);

    zv::ComposerTextField* field = footer->textField();
    footer->focusComposer();
    // When the room service first put out a list of the room with the echo in front.
    QString awaited;
    std::optional<Clock::time_point> published;
    QObject::connect(timelines, &zv::RoomTimelines::timelineChanged, &window,
        [&](const QString& roomId, const std::vector<zv::TimelineMessage>& messages) {
            if (!published && roomId == server.room && !awaited.isEmpty() && !messages.empty()
                && messages.front().body == awaited)
                published = Clock::now();
        });
    // The newest row of the list's model: its text and key. Read in place of the list's visible messages, whose
    // copy of every loaded message would hold the event loop up between the program's own steps.
    QAbstractItemModel* rows = list->view()->model();
    const auto newestRow = [rows](int role) {
        return rows->rowCount() > 0 ? rows->index(0, 0).data(role).toString() : QString();
    };
    std::vector<double> echoes;
    std::vector<double> untilPublished;
    for (int i = 0; i < 50; ++i) {
        composer->controller().setText(u"Tin số %1 từ bàn phím"_s.arg(i));
        pump();
        const QString sent = composer->controller().text();
        awaited = sent;
        published.reset();
        const auto start = Clock::now();
        QTest::keyClick(field, Qt::Key_Return);
        // Until the list holds the echo and has painted it.
        const bool shown = waitUntil([&] { return newestRow(Qt::DisplayRole) == sent; }, std::chrono::seconds(30));
        paint(*list);
        if (!shown) {
            std::fprintf(stderr, "enter_to_echo_painted: send %d never showed its echo\n", i);
            return 3;
        }
        echoes.push_back(ms(Clock::now() - start));
        untilPublished.push_back(published ? ms(*published - start) : -1.0);
        // The next send starts once this one has its server id and the room has settled.
        waitUntil([&] {
            return !composer->isSending() && newestRow(Qt::DisplayRole) == sent
                && newestRow(zv::ChatMessageModel::KeyRole).startsWith(u'$');
        }, std::chrono::seconds(30));
        waitUntil([] { return false; }, std::chrono::milliseconds(150));
    }
    std::printf("enter_to_echo_painted: median %.2f ms, p99 %.2f ms, max %.2f ms over %zu sends (targets median < 33, "
                "p99 < 50), the room service's rebuild for the echo included\n",
        percentile(echoes, 0.5), percentile(echoes, 0.99), percentile(echoes, 1.0), echoes.size());
    std::printf("  of which Enter to the room service's first list with the echo: median %.2f ms, p99 %.2f ms\n",
        percentile(untilPublished, 0.5), percentile(untilPublished, 0.99));

    delete footer;
    composer.reset();
    // The device goes again, so the account on the homeserver stays as it was.
    try {
        QCoro::waitFor(matrix.logout());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sign-out after the measure failed: %s\n", error.what());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QStringList figures;
    std::optional<HomeserverRoom> homeserver;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool valued = argument == u"--homeserver"_s || argument == u"--user"_s || argument == u"--room"_s;
        if (!valued) {
            figures.append(argument);
            continue;
        }
        if (i + 1 >= arguments.size()) {
            std::fprintf(stderr, "chat_composer_bench: %s needs a value\n", qPrintable(argument));
            return 2;
        }
        if (!homeserver)
            homeserver.emplace();
        const QString value = arguments[++i];
        if (argument == u"--homeserver"_s)
            homeserver->url = value;
        else if (argument == u"--user"_s)
            homeserver->user = value;
        else
            homeserver->room = value;
    }
    if (homeserver && (homeserver->url.isEmpty() || homeserver->user.isEmpty() || homeserver->room.isEmpty())) {
        std::fprintf(stderr, "chat_composer_bench: --homeserver, --user and --room go together\n");
        return 2;
    }
    const auto wanted = [&figures](const QString& figure) { return figures.isEmpty() || figures.contains(figure); };

    zv::platform::PlatformRegistry registry;
    zv::host::registerSqlite(registry.registrarFor(zv::platform::names::sqlite));
    zv::host::registerPreferences(registry.registrarFor(zv::platform::names::preferences));
    zv::host::registerSecureStorage(registry.registrarFor(zv::platform::names::secureStorage));
    zv::platform::setRegistry(&registry);

    // Drafts of an earlier run were sealed with a key of an earlier keyring: start without them.
    {
        zv::platform::prefs::Preferences preferences;
        for (const QString& key : preferences.keys(u"vanu_drafts_"_s, zv::platform::prefs::Preferences::Read::Fresh))
            preferences.remove(key);
    }

    int status = 0;
    if (wanted(u"keystroke_to_repaint"_s) || wanted(u"session_memory_only"_s))
        keystrokeFigures();
    if (wanted(u"enter_to_echo_painted"_s)) {
        if (!homeserver) {
            std::printf("enter_to_echo_painted: needs the homeserver and its room: bench/chat_composer_echo/run\n");
        } else {
            std::string password;
            std::getline(std::cin, password);
            try {
                status = echoFigure(*homeserver, QString::fromStdString(password));
            } catch (const std::exception& error) {
                std::fprintf(stderr, "enter_to_echo_painted: %s\n", error.what());
                status = 3;
            }
        }
    }
    zv::platform::setRegistry(nullptr);
    return status;
}
