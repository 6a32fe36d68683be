// 1,000 pushes of a homeserver to the loopback push gateway while the window is not active: how soon each is
// answered, the CPU the whole path spends per push (gateway, ledger, digest, the summary card's Notify calls to a
// recording notification server on the private session bus), and how many popups and sounding Notify calls the
// burst makes. The homeserver's side runs on a thread of its own, one connection per push, as Synapse posts them.

#include "core/notifications/presentation/message_notification_presenter.h"
#include "core/notifications/push/background_push_worker.h"
#include "core/notifications/push/push_notification_service.h"
#include "platform/push/loopback_push_gateway.h"

#include "host/services/freedesktop_notifications.h"
#include "host/services/settings_preferences.h"
#include "host/services/sqlite_database_factory.h"
#include "platform/db/database.h"
#include "tests/support/notification_server/recording_notification_server.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

double processCpuMs()
{
    timespec spec{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spec);
    return double(spec.tv_sec) * 1000.0 + double(spec.tv_nsec) / 1e6;
}

QByteArray pushRequest(const QString& pushKey, const QString& roomId, const QString& eventId)
{
    nlohmann::json body = {{"notification", {{"event_id", eventId.toStdString()}, {"room_id", roomId.toStdString()},
        {"counts", {{"unread", 1}}}, {"prio", "high"},
        {"devices", {{{"app_id", "com.zentrivo.app"}, {"pushkey", pushKey.toStdString()}}}}}}};
    const QByteArray json = QByteArray::fromStdString(body.dump());
    return "POST /_matrix/push/v1/notify HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json;
}

// Posts one push as the homeserver does, on a connection of its own; answers the milliseconds until the gateway's
// answer was in.
double postPush(quint16 port, const QString& pushKey, const QString& roomId, const QString& eventId)
{
    QTcpSocket socket;
    const auto start = std::chrono::steady_clock::now();
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected(5000);
    socket.write(pushRequest(pushKey, roomId, eventId));
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The push service of one iteration with its loopback gateway and background thread, showing its summary card on
// a recording notification server, with the window not active.
struct GatewayRun
{
    explicit GatewayRun(const QString& bus)
        : server(bus)
        , desktop(std::make_shared<zv::host::FreedesktopNotifications>(QDBusConnection::sessionBus(), bus))
    {
        zv::PushNotificationService::Setup setup;
        setup.preferences = preferences;
        setup.databases = databases;
        setup.databaseDirectory = folder.path();
        setup.makeTransport = [] {
            // A key for the gateway's own lifetime; the pushes below ask the worker for it.
            auto gateway = std::make_unique<zv::platform::LoopbackPushGateway>(QString());
            gateway->start();
            return gateway;
        };
        auto shown = desktop;
        setup.notifications = [shown] { return shown; };
        service = std::make_unique<zv::PushNotificationService>(std::move(setup));
        service->pushRequests().rememberActiveUser(kMe);
        auto initializing = service->initialize();
        while (!initializing.isReady())
            QCoreApplication::processEvents();
        service->setApplicationActive(false);
        service->foregroundState().markBackground();
        key = *service->worker()->tokenFor(QUrl(u"http://127.0.0.1:8008"_s));
        port = quint16(service->worker()->notifyUrl()->port());
    }

    // Turns the event loop (the desktop's answers to the card's Notify calls arrive on this thread) until the
    // homeserver's thread is done and the handler took every push.
    void finish(std::thread& homeserver, const std::atomic<bool>& sent, int pushes, const std::function<bool()>& more = {})
    {
        while (!sent || service->worker()->handledCount() < quint64(pushes) || (more && more()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        homeserver.join();
    }

    static inline const QString kMe = QStringLiteral("@bench:localhost");
    QTemporaryDir folder;
    zv::test::RecordingNotificationServer server;
    std::shared_ptr<zv::host::FreedesktopNotifications> desktop;
    std::shared_ptr<zv::host::SettingsPreferences> preferences
        = std::make_shared<zv::host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
    std::shared_ptr<zv::host::SqliteDatabaseFactory> databases = std::make_shared<zv::host::SqliteDatabaseFactory>();
    std::unique_ptr<zv::PushNotificationService> service;
    QString key;
    quint16 port = 0;
};

QString roomOf(int i, int rooms)
{
    return u"!room%1:localhost"_s.arg(i % rooms);
}

void BM_PushesToTheGateway(benchmark::State& state)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("needs a session bus: run under dbus-run-session");
        return;
    }
    const int pushes = 1000;
    const int rooms = int(state.range(0));
    const QString bus = u"org.zentrivo.bench.PushCards.p%1"_s.arg(QCoreApplication::applicationPid());
    for (auto _ : state) {
        GatewayRun run(bus);
        std::vector<double> answeredMs;
        answeredMs.reserve(pushes);
        std::atomic<bool> sent{false};
        const double cpuBefore = processCpuMs();
        std::thread homeserver([&] {
            for (int i = 0; i < pushes; ++i)
                answeredMs.push_back(postPush(run.port, run.key, roomOf(i, rooms), u"$event%1"_s.arg(i)));
            sent = true;
        });
        run.finish(homeserver, sent, pushes);
        const double cpuMs = processCpuMs() - cpuBefore;

        std::sort(answeredMs.begin(), answeredMs.end());
        const auto& shownList = run.server.shown;
        state.counters["answered_p50_ms"] = answeredMs[answeredMs.size() / 2];
        state.counters["answered_p99_ms"] = answeredMs[answeredMs.size() * 99 / 100];
        state.counters["cpu_ms_per_push"] = cpuMs / pushes;
        state.counters["notifies"] = double(shownList.size());
        state.counters["popups"] = double(std::count_if(shownList.begin(), shownList.end(),
            [](const auto& shown) { return shown.replacesId == 0; }));
        state.counters["sounding_notifies"] = double(std::count_if(shownList.begin(), shownList.end(),
            [](const auto& shown) { return shown.sounds(); }));
        int shown = 0;
        for (int i = 0; i < pushes; ++i)
            shown += run.service->pushRequests().summaryClaimState(roomOf(i, rooms), u"$event%1"_s.arg(i)) == u"shown"_s;
        state.counters["claims_shown"] = shown;
    }
}
BENCHMARK(BM_PushesToTheGateway)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

// Both paths at once: while the homeserver pushes 1,000 events to the gateway (the window not active), the main
// context's sync announces the same events through the presenter. Each event may alert once: the ledger holds at
// most one shown claim per event, whichever path took it.
void BM_BothPathsAtOnce(benchmark::State& state)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("needs a session bus: run under dbus-run-session");
        return;
    }
    const int events = 1000;
    const int rooms = 10;
    const QString bus = u"org.zentrivo.bench.BothPaths.p%1"_s.arg(QCoreApplication::applicationPid());
    for (auto _ : state) {
        GatewayRun run(bus);
        zv::MessageNotificationPresenter::Dependencies d;
        auto desktop = run.desktop;
        d.notifications = [desktop] { return desktop; };
        d.ledger = std::shared_ptr<zv::PushRequestStore>(std::shared_ptr<void>(), &run.service->pushRequests());
        d.digest = std::shared_ptr<zv::BackgroundPushDigest>(std::shared_ptr<void>(), &run.service->digest());
        zv::MessageNotificationPresenter presenter(std::move(d));

        std::atomic<bool> sent{false};
        std::thread homeserver([&] {
            for (int i = 0; i < events; ++i)
                postPush(run.port, run.key, roomOf(i, rooms), u"$event%1"_s.arg(i));
            sent = true;
        });
        int announced = 0;
        int shownBySync = 0;
        const auto announce = [&](int i) -> QCoro::Task<void> {
            zv::OsNotificationRequest request;
            request.title = u"Nhóm %1"_s.arg(i % rooms);
            request.body = u"Lan: tin nhắn số %1"_s.arg(i);
            request.conversationMessageBody = u"tin nhắn số %1"_s.arg(i);
            request.eventId = u"$event%1"_s.arg(i);
            request.roomId = roomOf(i, rooms);
            request.roomName = request.title;
            request.senderId = u"@lan:localhost"_s;
            request.senderName = u"Lan"_s;
            request.isGroupChat = true;
            request.targetUserId = GatewayRun::kMe;
            shownBySync += co_await presenter.showNotification(std::move(request)) ? 1 : 0;
            ++announced;
        };
        for (int i = 0; i < events; ++i) {
            auto running = announce(i);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        run.finish(homeserver, sent, events, [&] { return announced < events; });
        // The presenter's delivered claims wait in the ledger for its next transaction or a flush moments later;
        // they are written before the file is counted from another connection.
        run.service->pushRequests().flushFinishes();

        auto db = zv::platform::db::Database::open(*run.databases, run.service->pushRequests().databasePath());
        const auto count = [&db](const QString& sql) {
            auto statement = db.prepare(sql);
            statement.step();
            return double(statement.columnInt64(0));
        };
        state.counters["events_alerted"] = count(u"SELECT COUNT(*) FROM (SELECT DISTINCT room_id, event_id FROM "
                                                 "push_alert_claims WHERE state = 'shown')"_s);
        state.counters["events_alerted_twice"] = count(u"SELECT COUNT(*) FROM (SELECT room_id, event_id FROM "
                                                       "push_alert_claims WHERE state = 'shown' GROUP BY room_id, "
                                                       "event_id HAVING COUNT(*) > 1)"_s);
        state.counters["shown_by_sync"] = shownBySync;
        state.counters["notifies"] = double(run.server.shown.size());
    }
}
BENCHMARK(BM_BothPathsAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
