// 1,000 message events announced by the room service, from the announce call (showNotification) to the
// notification server's Notify, in one room (one popup updated in place) and over 100 rooms: the latency of
// each, the process CPU time per event and the growth of the resident memory. The notification server runs in a
// process of its own, as the desktop's does, so that the process CPU time is the client's alone.

#include "core/notifications/background/background_push_digest.h"
#include "core/notifications/background/push_request_store.h"
#include "core/notifications/presentation/message_notification_presenter.h"
#include "host/services/freedesktop_notifications.h"
#include "host/services/settings_preferences.h"
#include "host/services/sqlite_database_factory.h"
#include "notification_server_process.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEvents = 1000;

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
        + usage.ru_stime.tv_usec / 1e3;
}

double residentMb()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}


void announce(benchmark::State& state, int rooms, bool burst)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        state.SkipWithError("needs a session bus: run under dbus-run-session");
        return;
    }
    QTemporaryDir folder;
    const QString service = u"org.zentrivo.bench.Notifications.p%1"_s.arg(QCoreApplication::applicationPid());
    zv::bench::NotificationServerProcess server(service);
    if (!server.running()) {
        state.SkipWithError("the notification server process did not come up");
        return;
    }
    auto desktop = std::make_shared<zv::host::FreedesktopNotifications>(QDBusConnection::sessionBus(), service);
    auto preferences = std::make_shared<zv::host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
    auto ledger = std::make_shared<zv::PushRequestStore>(folder.path(), std::make_shared<zv::host::SqliteDatabaseFactory>(),
                                                         preferences);
    ledger->rememberActiveUser(u"@me:hs"_s);
    auto digest = std::make_shared<zv::BackgroundPushDigest>(preferences);
    zv::MessageNotificationPresenter::Dependencies d;
    d.notifications = [desktop] { return desktop; };
    d.ledger = ledger;
    d.digest = digest;
    zv::MessageNotificationPresenter presenter(std::move(d));

    // One warm-up round outside the figures: the first D-Bus calls, the database pages and the caches.
    const auto makeRequest = [rooms](const QString& eventId, int i) {
        zv::OsNotificationRequest request;
        request.title = u"Nhóm %1"_s.arg(i % rooms);
        request.body = u"Lan: tin nhắn số %1 của đợt thử"_s.arg(i);
        request.conversationMessageBody = u"tin nhắn số %1 của đợt thử"_s.arg(i);
        request.eventId = eventId;
        request.roomId = u"!room%1:hs"_s.arg(i % rooms);
        request.roomName = request.title;
        request.senderId = u"@lan:hs"_s;
        request.senderName = u"Lan"_s;
        request.isGroupChat = true;
        request.targetUserId = u"@me:hs"_s;
        return request;
    };
    int warmed = 0;
    const auto warm = [&](zv::OsNotificationRequest request) -> QCoro::Task<void> {
        co_await presenter.showNotification(std::move(request));
        ++warmed;
    };
    for (int i = 0; i < 100; ++i) {
        auto warming = warm(makeRequest(u"$warm%1"_s.arg(i), i));
        while (warmed <= i)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    server.report();

    for (auto _ : state) {
        std::vector<double> latencies;
        latencies.reserve(kEvents);
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = cpuMs();
        const double rssBefore = residentMb();
        int answered = 0;
        // The time from the announce call until the server answered the Notify that carries the event.
        const auto timed = [&](zv::OsNotificationRequest request) -> QCoro::Task<void> {
            const qint64 started = clock.nsecsElapsed();
            co_await presenter.showNotification(std::move(request));
            latencies.push_back(double(clock.nsecsElapsed() - started) / 1e6);
            ++answered;
        };
        for (int i = 0; i < kEvents; ++i) {
            zv::OsNotificationRequest request = makeRequest(u"$burst%1-%2"_s.arg(state.iterations()).arg(i), i);
            auto running = timed(std::move(request));
            if (!burst) {
                while (answered <= i)
                    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            }
        }
        while (answered < kEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double cpu = cpuMs() - cpuBefore;
        state.counters["p50_ms"] = percentile(latencies, 0.50);
        state.counters["p99_ms"] = percentile(latencies, 0.99);
        state.counters["max_ms"] = percentile(latencies, 1.0);
        state.counters["cpu_ms_per_event"] = cpu / kEvents;
        state.counters["rss_growth_mb"] = residentMb() - rssBefore;
        const auto counts = server.report();
        if (!counts) {
            state.SkipWithError("the notification server process did not report");
            return;
        }
        state.counters["notifies"] = double(counts->notifies);
        state.counters["popups"] = double(counts->popups);
    }
}

} // namespace

// One event after the other, each waited for.
BENCHMARK_CAPTURE(announce, one_room_each, 1, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(announce, hundred_rooms_each, 100, false)->Iterations(1)->Unit(benchmark::kMillisecond);
// All 1,000 announced at once, as a sync that brings them together would.
BENCHMARK_CAPTURE(announce, one_room_burst, 1, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(announce, hundred_rooms_burst, 100, true)->Iterations(1)->Unit(benchmark::kMillisecond);
