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
#include <thread>

using namespace Qt::StringLiterals;

namespace {

double processCpuMs()
{
    timespec spec{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spec);
    return double(spec.tv_sec) * 1000.0 + double(spec.tv_nsec) / 1e6;
}

QByteArray request(const QString& pushKey, const QString& roomId, const QString& eventId)
{
    nlohmann::json body = {{"notification", {{"event_id", eventId.toStdString()}, {"room_id", roomId.toStdString()},
        {"counts", {{"unread", 1}}}, {"prio", "high"},
        {"devices", {{{"app_id", "com.zentrivo.app"}, {"pushkey", pushKey.toStdString()}}}}}}};
    const QByteArray json = QByteArray::fromStdString(body.dump());
    return "POST /_matrix/push/v1/notify HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json;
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
        QTemporaryDir folder;
        zv::test::RecordingNotificationServer server(bus);
        auto desktop = std::make_shared<zv::host::FreedesktopNotifications>(QDBusConnection::sessionBus(), bus);
        auto preferences = std::make_shared<zv::host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
        zv::PushNotificationService::Setup setup;
        setup.preferences = preferences;
        setup.databases = std::make_shared<zv::host::SqliteDatabaseFactory>();
        setup.databaseDirectory = folder.path();
        setup.makeTransport = [preferences] {
            auto gateway = std::make_unique<zv::platform::LoopbackPushGateway>(preferences->openAnother());
            gateway->start();
            return gateway;
        };
        setup.notifications = [desktop] { return desktop; };
        zv::PushNotificationService service(std::move(setup));
        service.pushRequests().rememberActiveUser(u"@bench:localhost"_s);
        {
            auto initializing = service.initialize();
            while (!initializing.isReady())
                QCoreApplication::processEvents();
        }
        service.setApplicationActive(false);
        const QString key = *service.worker()->tokenFor(QUrl(u"http://127.0.0.1:8008"_s));
        const quint16 port = quint16(service.worker()->notifyUrl()->port());

        std::vector<double> answeredMs;
        answeredMs.reserve(pushes);
        std::atomic<bool> sent{false};
        const double cpuBefore = processCpuMs();
        std::thread homeserver([&] {
            for (int i = 0; i < pushes; ++i) {
                QTcpSocket socket;
                const auto start = std::chrono::steady_clock::now();
                socket.connectToHost(QHostAddress::LocalHost, port);
                socket.waitForConnected(5000);
                socket.write(request(key, u"!room%1:localhost"_s.arg(i % rooms), u"$event%1"_s.arg(i)));
                QByteArray answer;
                while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
                    answer += socket.readAll();
                answeredMs.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
            sent = true;
        });
        // The desktop's answers to the card's Notify calls arrive on this thread.
        while (!sent || service.worker()->handledCount() < quint64(pushes))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        homeserver.join();
        const double cpuMs = processCpuMs() - cpuBefore;

        std::sort(answeredMs.begin(), answeredMs.end());
        state.counters["answered_p50_ms"] = answeredMs[answeredMs.size() / 2];
        state.counters["answered_p99_ms"] = answeredMs[answeredMs.size() * 99 / 100];
        state.counters["cpu_ms_per_push"] = cpuMs / pushes;
        state.counters["notifies"] = double(server.shown.size());
        state.counters["popups"] = double(std::count_if(server.shown.begin(), server.shown.end(),
            [](const auto& shown) { return shown.replacesId == 0; }));
        state.counters["sounding_notifies"] = double(std::count_if(server.shown.begin(), server.shown.end(),
            [](const auto& shown) { return shown.sounds(); }));
        int shown = 0;
        for (int i = 0; i < pushes; ++i)
            shown += service.pushRequests().summaryClaimState(u"!room%1:localhost"_s.arg(i % rooms), u"$event%1"_s.arg(i))
                == u"shown"_s;
        state.counters["claims_shown"] = shown;
    }
}
BENCHMARK(BM_PushesToTheGateway)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

namespace {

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
    const QString me = u"@bench:localhost"_s;
    const QString bus = u"org.zentrivo.bench.BothPaths.p%1"_s.arg(QCoreApplication::applicationPid());
    for (auto _ : state) {
        QTemporaryDir folder;
        zv::test::RecordingNotificationServer server(bus);
        auto desktop = std::make_shared<zv::host::FreedesktopNotifications>(QDBusConnection::sessionBus(), bus);
        auto preferences = std::make_shared<zv::host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
        auto databases = std::make_shared<zv::host::SqliteDatabaseFactory>();
        zv::PushNotificationService::Setup setup;
        setup.preferences = preferences;
        setup.databases = databases;
        setup.databaseDirectory = folder.path();
        setup.makeTransport = [preferences] {
            auto gateway = std::make_unique<zv::platform::LoopbackPushGateway>(preferences->openAnother());
            gateway->start();
            return gateway;
        };
        setup.notifications = [desktop] { return desktop; };
        zv::PushNotificationService service(std::move(setup));
        service.pushRequests().rememberActiveUser(me);
        {
            auto initializing = service.initialize();
            while (!initializing.isReady())
                QCoreApplication::processEvents();
        }
        zv::MessageNotificationPresenter::Dependencies d;
        d.notifications = [desktop] { return desktop; };
        d.ledger = std::shared_ptr<zv::PushRequestStore>(std::shared_ptr<void>(), &service.pushRequests());
        d.digest = std::shared_ptr<zv::BackgroundPushDigest>(std::shared_ptr<void>(), &service.digest());
        zv::MessageNotificationPresenter presenter(std::move(d));
        service.setApplicationActive(false);
        service.foregroundState().markBackground();
        const QString key = *service.worker()->tokenFor(QUrl(u"http://127.0.0.1:8008"_s));
        const quint16 port = quint16(service.worker()->notifyUrl()->port());
        const auto roomOf = [rooms](int i) { return u"!room%1:localhost"_s.arg(i % rooms); };

        std::atomic<bool> sent{false};
        std::thread homeserver([&] {
            for (int i = 0; i < events; ++i) {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port);
                socket.waitForConnected(5000);
                socket.write(request(key, roomOf(i), u"$event%1"_s.arg(i)));
                QByteArray answer;
                while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
                    answer += socket.readAll();
            }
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
            request.roomId = roomOf(i);
            request.roomName = request.title;
            request.senderId = u"@lan:localhost"_s;
            request.senderName = u"Lan"_s;
            request.isGroupChat = true;
            request.targetUserId = me;
            shownBySync += co_await presenter.showNotification(std::move(request)) ? 1 : 0;
            ++announced;
        };
        for (int i = 0; i < events; ++i) {
            auto running = announce(i);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        while (!sent || announced < events || service.worker()->handledCount() < quint64(events))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        homeserver.join();

        auto db = zv::platform::db::Database::open(*databases, service.pushRequests().databasePath());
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
        state.counters["notifies"] = double(server.shown.size());
    }
}
BENCHMARK(BM_BothPathsAtOnce)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
