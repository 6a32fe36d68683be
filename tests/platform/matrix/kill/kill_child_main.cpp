// One run of the client as the kill test needs it, in a process of its own that the test kills (SIGKILL) and
// starts again on the same folder. It signs in (or restores the session its previous run stored), installs the
// encryption and the key backup, catches up with the server, starts a new Megolm session in the encrypted room,
// sends numbered messages into both rooms through the client's outbound queue and uploads the room keys to the
// backup. With --final it sends nothing: it waits until every queued send has come back through sync, then
// lists both rooms' timelines from the start of their history.
//
// With --kill-at POINT --kill-hit K it stops itself with SIGKILL at the K-th time the client passes that named
// point. It reports on stdout, one line each (fields separated by tabs, the last one "@<ms since the start>"):
//   session <device id> / point <name> / killing <name>
//   queued <body> <transaction id> / sent <body> <event id> / backup <keys uploaded>
//   left <transaction id> <status>        a send still queued when the final run gives up waiting
//   event <room> <event id> <body>         the final listing; the body is "?" when the event did not decrypt
//   done / failed <reason>
#include "host/services/registrations.h"
#include "platform/async/fault_point.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/store/outbound_queue.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

#include <QCoro/QCoroTimer>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QElapsedTimer sinceStart;

void report(const QStringList& fields)
{
    std::fprintf(stdout, "%s\t@%lld\n", fields.join(u'\t').toUtf8().constData(), sinceStart.elapsed());
    std::fflush(stdout);
}

// The point to stop at and how many of its passes are left before the stop.
std::string killPoint;
int killHitsLeft = 0;

void onFaultPoint(const char* point)
{
    report({u"point"_s, QString::fromUtf8(point)});
    if (killPoint == point && --killHitsLeft == 0) {
        report({u"killing"_s, QString::fromUtf8(point)});
        std::raise(SIGKILL);
    }
}

// A 32-byte key kept in the run folder, made by the first run that needs it.
QByteArray folderKey(const QDir& folder, const QString& name)
{
    QFile existing(folder.filePath(name));
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray key = existing.readAll();
        if (key.size() == 32)
            return key;
    }
    const QByteArray key = zv::platform::crypto::randomBytes(32);
    QSaveFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(key) != key.size() || !file.commit())
        throw std::runtime_error("cannot keep a key in the run folder");
    return key;
}

QCoro::Task<void> waitFor(std::function<bool()> done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("timed out");
        co_await QCoro::sleepFor(20ms);
    }
}

struct Settings {
    QDir folder;
    QUrl homeserver;
    QString user;
    QString password;
    QString plainRoom;
    QString secretRoom;
    QString label;
    int sends = 0;
    bool final = false;
};

QCoro::Task<void> listTimeline(matrix::Client& client, QString roomId, QString tag)
{
    auto opening = client.openTimeline(roomId);
    std::unique_ptr<matrix::Timeline> timeline = co_await std::move(opening);
    while (timeline->canRequestHistory()) {
        auto paging = timeline->requestHistory(100);
        co_await std::move(paging);
    }
    const auto& events = timeline->events();
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        const matrix::Event& event = *it;
        if (event.type() == u"m.room.message"_s)
            report({u"event"_s, tag, event.id(), zv::platform::json::readString(event.content(), "body")});
        else if (event.type() == u"m.room.encrypted"_s)
            report({u"event"_s, tag, event.id(), u"?"_s});
    }
}

QCoro::Task<void> run(Settings settings)
{
    matrix::ClientOptions options;
    options.clientName = u"kill test"_s;
    options.databasePath = settings.folder.filePath(u"store.db"_s);
    options.storeKey = folderKey(settings.folder, u"store.key"_s);
    options.backgroundSync = false;
    options.syncPollTimeout = 2s;
    matrix::Client client(std::move(options), std::make_shared<zv::platform::http::HttpClient>());
    auto restoring = client.restore();
    if (!co_await std::move(restoring)) {
        auto login = client.loginWithPassword(settings.homeserver, settings.user, settings.password);
        co_await std::move(login);
    }
    report({u"session"_s, client.deviceId()});

    // As the application does: the encryption and the backup are in place before the first sync is applied.
    matrix::e2ee::ClientEncryption encryption(client, folderKey(settings.folder, u"pickle.key"_s));
    matrix::e2ee::BackupManager backup(client.sharedApi(), client.store().crypto(), encryption.machine());
    bool synced = false;
    QObject::connect(&client, &matrix::Client::syncFinished, &client, [&synced] { synced = true; });
    client.startSync();
    auto starting = encryption.start();
    co_await std::move(starting);
    report({u"keys"_s});
    co_await waitFor([&] { return synced; }, 60s);
    report({u"synced"_s});
    for (const QString& roomId : {settings.plainRoom, settings.secretRoom}) {
        auto joining = client.waitForRoomJoined(roomId, 30s);
        if (!co_await std::move(joining))
            throw std::runtime_error("a room is not joined");
    }
    co_await waitFor([&] { return client.room(settings.secretRoom)->isEncrypted(); }, 30s);

    // The backup: the version this device made, or a new one.
    const QByteArray backupKey = folderKey(settings.folder, u"backup.key"_s);
    auto current = backup.currentVersion();
    if (!co_await std::move(current)) {
        auto creating = backup.createVersion(backupKey);
        co_await std::move(creating);
    }
    auto enabling = backup.enable(backupKey);
    co_await std::move(enabling);
    auto uploading = backup.uploadPendingKeys();
    const auto uploaded = co_await std::move(uploading);
    report({u"backup"_s, QString::number(uploaded)});

    if (!settings.final) {
        // A new session for this run's messages: its key goes to the other members and to the backup.
        encryption.machine().discardOutboundSession(settings.secretRoom);
        matrix::EventSender& sender = client.sender();
        QObject::connect(&sender, &matrix::EventSender::localEcho, &client,
            [](const QString&, const matrix::Event& echo) {
                report({u"queued"_s, zv::platform::json::readString(echo.content(), "body"), echo.transactionId()});
            });
        // Named lists, not braced ones: GCC cannot keep an initializer list's array across a suspension.
        const std::array rooms{std::pair{settings.plainRoom, u"plain"_s}, std::pair{settings.secretRoom, u"secret"_s}};
        for (int i = 1; i <= settings.sends; ++i) {
            for (const auto& [roomId, tag] : rooms) {
                const QString body = u"%1-%2-%3"_s.arg(settings.label, tag).arg(i);
                auto sending = sender.sendEvent(roomId, u"m.room.message"_s, matrix::content::plain(body));
                const QString sentId = co_await std::move(sending);
                report({u"sent"_s, body, sentId});
            }
        }
        auto uploadingNew = backup.uploadPendingKeys();
        const auto uploadedNew = co_await std::move(uploadingNew);
        report({u"backup"_s, QString::number(uploadedNew)});
    } else {
        // Catching up: what earlier runs queued is sent again under its transaction id and comes back.
        try {
            co_await waitFor([&] { return client.store().outbound().all().empty(); }, 60s);
        } catch (const std::runtime_error&) {
            for (const auto& queued : client.store().outbound().all())
                report({u"left"_s, queued.transactionId, QString::number(int(queued.status))});
        }
        auto listingPlain = listTimeline(client, settings.plainRoom, u"plain"_s);
        co_await std::move(listingPlain);
        auto listingSecret = listTimeline(client, settings.secretRoom, u"secret"_s);
        co_await std::move(listingSecret);
    }
    auto disposing = client.dispose();
    co_await std::move(disposing);
    report({u"done"_s});
}

} // namespace

int main(int argc, char** argv)
{
    sinceStart.start();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"zentrivo-kill-child"_s);
    QCommandLineParser parser;
    const QCommandLineOption folder(u"folder"_s, u"run folder"_s, u"path"_s);
    const QCommandLineOption homeserver(u"homeserver"_s, u"homeserver"_s, u"url"_s);
    const QCommandLineOption user(u"user"_s, u"user"_s, u"name"_s);
    const QCommandLineOption password(u"password"_s, u"password"_s, u"text"_s);
    const QCommandLineOption plainRoom(u"plain-room"_s, u"plain room"_s, u"id"_s);
    const QCommandLineOption secretRoom(u"secret-room"_s, u"encrypted room"_s, u"id"_s);
    const QCommandLineOption label(u"label"_s, u"message label"_s, u"text"_s);
    const QCommandLineOption sends(u"sends"_s, u"messages per room"_s, u"count"_s, u"0"_s);
    const QCommandLineOption finalRun(u"final"_s, u"catch up and list"_s);
    const QCommandLineOption killAt(u"kill-at"_s, u"named point"_s, u"name"_s);
    const QCommandLineOption killHit(u"kill-hit"_s, u"pass of the point"_s, u"count"_s, u"1"_s);
    parser.addOptions({folder, homeserver, user, password, plainRoom, secretRoom, label, sends, finalRun, killAt,
                       killHit});
    parser.process(app);

    Settings settings;
    settings.folder = QDir(parser.value(folder));
    settings.homeserver = QUrl(parser.value(homeserver));
    settings.user = parser.value(user);
    settings.password = parser.value(password);
    settings.plainRoom = parser.value(plainRoom);
    settings.secretRoom = parser.value(secretRoom);
    settings.label = parser.value(label);
    settings.sends = parser.value(sends).toInt();
    settings.final = parser.isSet(finalRun);
    if (parser.isSet(killAt)) {
        killPoint = parser.value(killAt).toStdString();
        killHitsLeft = parser.value(killHit).toInt();
    }
    zv::platform::async::faultHandler = &onFaultPoint;

    zv::platform::PlatformRegistry registry;
    zv::host::registerSqlite(registry.registrarFor(zv::platform::names::sqlite));
    zv::platform::setRegistry(&registry);

    int code = 1;
    auto running = [&]() -> QCoro::Task<void> {
        try {
            auto script = run(settings);
            co_await std::move(script);
            code = 0;
        } catch (const std::exception& error) {
            report({u"failed"_s, QString::fromUtf8(error.what())});
            code = 4;
        }
        QCoreApplication::exit(code);
    }();
    app.exec();
    zv::platform::setRegistry(nullptr);
    return code;
}
