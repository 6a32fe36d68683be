// 1,000 pushes of a homeserver to the loopback push gateway while the window is not active: how soon each is
// answered, the CPU the whole path spends per push (gateway, ledger, digest, summary card), and how many cards and
// sounding cards the burst makes.

#include "core/notifications/push/background_push_worker.h"
#include "core/notifications/push/push_notification_service.h"
#include "platform/push/loopback_push_gateway.h"

#include "host/services/settings_preferences.h"
#include "host/services/sqlite_database_factory.h"

#include <QCoreApplication>
#include <QMutex>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>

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
    const int pushes = 1000;
    const int rooms = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir folder;
        auto preferences = std::make_shared<zv::host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
        QMutex cardsMutex;
        int cards = 0;
        int sounding = 0;
        zv::PushNotificationService::Setup setup;
        setup.preferences = preferences;
        setup.databases = std::make_shared<zv::host::SqliteDatabaseFactory>();
        setup.databaseDirectory = folder.path();
        setup.makeTransport = [preferences] {
            auto gateway = std::make_unique<zv::platform::LoopbackPushGateway>(preferences->openAnother());
            gateway->start();
            return gateway;
        };
        setup.presentation.show = [&](const zv::SummaryCard& card) {
            QMutexLocker locker(&cardsMutex);
            ++cards;
            if (card.playSound && !card.alertOnce)
                ++sounding;
            return true;
        };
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
        const double cpuBefore = processCpuMs();
        for (int i = 0; i < pushes; ++i) {
            QTcpSocket socket;
            const auto start = std::chrono::steady_clock::now();
            socket.connectToHost(QHostAddress::LocalHost, port);
            socket.waitForConnected(5000);
            socket.write(request(key, u"!room%1:localhost"_s.arg(i % rooms), u"$event%1"_s.arg(i)));
            QByteArray answer;
            while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(5000))
                answer += socket.readAll();
            answeredMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        while (service.worker()->handledCount() < quint64(pushes))
            QThread::msleep(1);
        const double cpuMs = processCpuMs() - cpuBefore;

        std::sort(answeredMs.begin(), answeredMs.end());
        state.counters["answered_p50_ms"] = answeredMs[answeredMs.size() / 2];
        state.counters["answered_p99_ms"] = answeredMs[answeredMs.size() * 99 / 100];
        state.counters["cpu_ms_per_push"] = cpuMs / pushes;
        state.counters["card_shows"] = cards;
        state.counters["sounding_shows"] = sounding;
        int shown = 0;
        for (int i = 0; i < pushes; ++i)
            shown += service.pushRequests().summaryClaimState(u"!room%1:localhost"_s.arg(i % rooms), u"$event%1"_s.arg(i))
                == u"shown"_s;
        state.counters["claims_shown"] = shown;
    }
}
BENCHMARK(BM_PushesToTheGateway)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
