#pragma once

// What the room service benchmarks share: a signed-in account of a real client on a real store, fed a recorded
// initial sync by an interceptor of the client's HTTP stack instead of a homeserver, with the room service
// listening to it as in the application and its timers on a clock the benchmark moves; and the percentiles the
// benchmarks report.

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/session/matrix_service.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/client/client.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv::bench {

using Clock = std::chrono::steady_clock;

inline const QString kOwner = QStringLiteral("@owner:bench.example.org");

// Answers the client's requests: /sync with the next queued body, everything else with an empty object. While
// holdSends is set, an event send waits until releaseSends() before it gets its event id.
class CannedHomeserver final : public zv::platform::http::HttpInterceptor
{
public:
    CannedHomeserver() { sendGate.setSingleShot(true); }

    QCoro::Task<zv::platform::http::HttpDecision> beforeSend(zv::platform::http::HttpRequest& request) override
    {
        zv::platform::http::HttpResponse response;
        response.status = 200;
        response.headers = zv::platform::http::HttpHeaders{{"Content-Type", "application/json"}};
        response.url = request.url;
        if (request.method == "PUT" && request.url.path().contains(QStringLiteral("/send/"))) {
            if (holdSends)
                co_await qCoro(&sendGate, &QTimer::timeout);
            response.body = QByteArray("{\"event_id\":\"$sent_") + QByteArray::number(++sent) + "\"}";
        } else if (request.url.path().endsWith(QStringLiteral("/sync")) && !syncs.empty()) {
            response.body = std::move(syncs.front());
            syncs.pop_front();
        } else {
            response.body = "{}";
        }
        co_return zv::platform::http::HttpDecision::answer(std::move(response));
    }

    // Lets every held send have its answer.
    void releaseSends() { sendGate.start(0); }

    std::deque<QByteArray> syncs;
    bool holdSends = false;
    int sent = 0;
    QTimer sendGate;
};

inline double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// A client on the store in `folder` (made when missing), answered by `server`, syncing only when asked;
// `importantStateTypes` as the application gives its client, when given.
inline std::unique_ptr<matrix::Client> openBenchClient(const QString& folder, const QByteArray& storeKey,
    const std::shared_ptr<CannedHomeserver>& server, std::optional<QStringList> importantStateTypes = std::nullopt)
{
    auto http = std::make_shared<zv::platform::http::HttpClient>();
    http->addInterceptor(server);
    matrix::ClientOptions options;
    options.clientName = QStringLiteral("room service bench");
    options.databasePath = folder + QStringLiteral("/store.db");
    options.storeKey = storeKey;
    options.backgroundSync = false;
    if (importantStateTypes)
        options.importantStateTypes = std::move(*importantStateTypes);
    return std::make_unique<matrix::Client>(std::move(options), std::move(http));
}

// One sync cycle of the client answered with `body`.
inline void syncBenchClient(matrix::Client& client, CannedHomeserver& server, QByteArray body,
    std::chrono::seconds timeout = std::chrono::seconds(60))
{
    server.syncs.push_back(std::move(body));
    auto syncing = client.oneShotSync(timeout);
    QCoro::waitFor(syncing);
}

// Opens the session of the benchmarks' owner on the client, as a restored sign-in does.
inline void signInBenchClient(matrix::Client& client)
{
    matrix::SessionCredentials credentials;
    credentials.accessToken = QStringLiteral("token");
    credentials.userId = kOwner;
    credentials.deviceId = QStringLiteral("BENCH");
    credentials.homeserver = QUrl(QStringLiteral("https://bench.example.org"));
    auto opening = client.init(credentials);
    QCoro::waitFor(opening);
}

// One signed-in account holding the recorded rooms, with the room service attached. The platform registry
// (SQLite) must be set before one is made; it must be gone before the application object is. The store lives
// in a folder of its own, or in storeFolder when given (which then outlives the account).
struct BenchAccount
{
    explicit BenchAccount(const std::string& fixturePath, RoomServiceNeighbours neighbours = {},
        const QString& storeFolder = {}, const QStringList& importantStateTypes = {})
    {
        client = openBenchClient(storeFolder.isEmpty() ? folder.path() : storeFolder, storeKey, server,
            importantStateTypes.isEmpty() ? std::nullopt : std::optional<QStringList>(importantStateTypes));
        signInBenchClient(*client);

        std::ifstream in(fixturePath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read the sync fixture %s\n", fixturePath.c_str());
            std::exit(2);
        }
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto parsed = nlohmann::json::parse(body);
        for (const auto& [id, room] : parsed["rooms"]["join"].items())
            roomIds.push_back(QString::fromStdString(id));
        sync(QByteArray::fromStdString(body));

        service = std::make_unique<zv::MatrixRoomServiceImpl>(matrix, std::move(neighbours));
        service->setClock(clock);
        service->setClientSource([this] { return client.get(); });
        service->ensureRoomListListening();
        clock->advance(std::chrono::seconds(1));
    }

    ~BenchAccount()
    {
        service.reset();
        auto disposing = client->dispose();
        QCoro::waitFor(disposing);
    }

    BenchAccount(const BenchAccount&) = delete;
    BenchAccount& operator=(const BenchAccount&) = delete;

    // One sync cycle answered with `body`.
    void sync(QByteArray body) { syncBenchClient(*client, *server, std::move(body)); }

    QTemporaryDir folder;
    QByteArray storeKey = zv::platform::crypto::randomBytes(32);
    std::shared_ptr<CannedHomeserver> server = std::make_shared<CannedHomeserver>();
    std::unique_ptr<matrix::Client> client;
    zv::MatrixService matrix{zv::MatrixService::Dependencies{}};
    std::shared_ptr<zv::ManualRoomServiceClock> clock = std::make_shared<zv::ManualRoomServiceClock>();
    std::unique_ptr<zv::MatrixRoomServiceImpl> service;
    std::vector<QString> roomIds;
};

} // namespace zv::bench
