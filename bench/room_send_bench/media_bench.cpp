// Attachment bytes of the room service under load: 20 concurrent getMediaBytes of one 25 MB encrypted file in
// a room of a real client on a real store, the homeserver answered by an interceptor of the client's HTTP stack.
//
// Figures per run (the media cache emptied before each):
// - downloads: requests for the file that reached the homeserver (one expected: the readers share it);
// - all_readers_ms: from the first call until every reader has the bytes;
// - decrypt_mb_s: the hash check and decryption of the 25 MB alone, as the worker thread runs it;
// - longest_stall_ms: the longest the main thread went without serving its event loop during the run, from a
//   1 ms timer's late ticks.

#include "../room_service_bench_account.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/media/cache/local_media_cache_service.h"
#include "platform/matrix/e2ee/attachment_crypto.h"
#include "platform/async/event_wait.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using zv::bench::Clock;
using zv::bench::ms;

namespace {

constexpr qsizetype kFileBytes = 25 * 1024 * 1024;
constexpr int kReaders = 20;
const QString kRoomId = u"!media:bench.example.org"_s;
const QString kEventId = u"$encrypted-file"_s;
const QString kMediaId = u"BenchEncryptedFile"_s;

// Serves the file's ciphertext at its download addresses and the versions that pick the authenticated API;
// counts the downloads.
class MediaHomeserver final : public zv::platform::http::HttpInterceptor
{
public:
    QCoro::Task<zv::platform::http::HttpDecision> beforeSend(zv::platform::http::HttpRequest& request) override
    {
        const QString path = request.url.path();
        if (!path.contains(u"/download/"_s) && !path.endsWith(u"/versions"_s))
            co_return zv::platform::http::HttpDecision::proceed();
        zv::platform::http::HttpResponse response;
        response.status = 200;
        response.url = request.url;
        if (path.endsWith(u"/versions"_s)) {
            response.headers = zv::platform::http::HttpHeaders{{"Content-Type", "application/json"}};
            response.body = R"({"versions":["v1.11"]})";
        } else {
            ++downloads;
            response.headers = zv::platform::http::HttpHeaders{{"Content-Type", "application/octet-stream"}};
            response.body = ciphertext;
        }
        co_return zv::platform::http::HttpDecision::answer(std::move(response));
    }

    QByteArray ciphertext;
    int downloads = 0;
};

// The account: one room whose last event is the encrypted file.
struct MediaAccount
{
    MediaAccount()
    {
        plaintext = zv::platform::crypto::randomBytes(int(kFileBytes));
        sealed = matrix::e2ee::encryptAttachment(plaintext);
        const QString url = u"mxc://bench.example.org/"_s + kMediaId;
        media->ciphertext = sealed.ciphertext;
        nlohmann::json content{{"msgtype", "m.file"}, {"body", "big.bin"}, {"filename", "big.bin"},
            {"info", {{"mimetype", "application/octet-stream"}, {"size", kFileBytes}}},
            {"file", matrix::e2ee::encryptedFileJson(sealed.key, url)}};
        nlohmann::json event{{"event_id", kEventId.toStdString()}, {"type", "m.room.message"},
            {"sender", "@guest1:bench.example.org"}, {"origin_server_ts", 1800000000000}, {"content", content}};
        nlohmann::json member{{"event_id", "$member"}, {"type", "m.room.member"}, {"state_key", zv::bench::kOwner.toStdString()},
            {"sender", zv::bench::kOwner.toStdString()}, {"origin_server_ts", 1799999999000},
            {"content", {{"membership", "join"}}}};
        nlohmann::json sync{{"next_batch", "s_1"},
            {"rooms", {{"join", {{kRoomId.toStdString(),
                {{"state", {{"events", nlohmann::json::array({member})}}},
                    {"timeline", {{"events", nlohmann::json::array({event})}, {"limited", false}}}}}}}}}};

        // The file's server goes first: the canned homeserver answers everything else.
        auto http = std::make_shared<zv::platform::http::HttpClient>();
        http->addInterceptor(media);
        http->addInterceptor(server);
        matrix::ClientOptions options;
        options.clientName = u"room send media bench"_s;
        options.databasePath = folder.filePath(u"store.db"_s);
        options.storeKey = zv::platform::crypto::randomBytes(32);
        options.backgroundSync = false;
        client = std::make_unique<matrix::Client>(std::move(options), std::move(http));
        matrix::SessionCredentials credentials;
        credentials.accessToken = u"token"_s;
        credentials.userId = zv::bench::kOwner;
        credentials.deviceId = u"BENCH"_s;
        credentials.homeserver = QUrl(u"https://bench.example.org"_s);
        auto opening = client->init(credentials);
        QCoro::waitFor(opening);
        server->syncs.push_back(QByteArray::fromStdString(sync.dump()));
        auto syncing = client->oneShotSync(std::chrono::seconds(60));
        QCoro::waitFor(syncing);

        service = std::make_unique<zv::MatrixRoomServiceImpl>(matrix);
        service->setClientSource([this] { return client.get(); });
    }

    ~MediaAccount()
    {
        service.reset();
        auto disposing = client->dispose();
        QCoro::waitFor(disposing);
    }

    QTemporaryDir folder;
    QByteArray plaintext;
    matrix::e2ee::EncryptedAttachment sealed;
    std::shared_ptr<MediaHomeserver> media = std::make_shared<MediaHomeserver>();
    std::shared_ptr<zv::bench::CannedHomeserver> server = std::make_shared<zv::bench::CannedHomeserver>();
    std::unique_ptr<matrix::Client> client;
    zv::MatrixService matrix{zv::MatrixService::Dependencies{}};
    std::unique_ptr<zv::MatrixRoomServiceImpl> service;
};

std::unique_ptr<MediaAccount> mediaAccount;

MediaAccount& theAccount()
{
    if (!mediaAccount)
        mediaAccount = std::make_unique<MediaAccount>();
    return *mediaAccount;
}

QCoro::Task<void> readOnce(zv::RoomMediaSends& media, zv::TimelineMessage message, int* done, bool* ok,
    QByteArray expectedHead)
{
    auto reading = media.getMediaBytes(kRoomId, message);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!bytes || bytes->size() != kFileBytes || !bytes->startsWith(expectedHead))
        *ok = false;
    ++*done;
}

void BM_TwentyReadersOfA25MbEncryptedFile(benchmark::State& state)
{
    MediaAccount& account = theAccount();
    zv::RoomMediaSends& media = account.service->media();
    zv::TimelineMessage message;
    message.id = kEventId;
    message.eventId = kEventId;
    message.isEncrypted = true;
    const QByteArray head = account.plaintext.left(64);
    double longestStall = 0;
    int downloads = 0;
    bool ok = true;
    for (auto _ : state) {
        zv::LocalMediaCacheService::instance().resetMemoryCache();
        account.media->downloads = 0;
        int done = 0;
        // The main thread's event loop: a 1 ms timer whose ticks come late while something blocks it.
        QElapsedTimer sinceTick;
        double stall = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6 - 1.0);
            sinceTick.restart();
        });
        const auto start = Clock::now();
        sinceTick.start();
        ticker.start();
        for (int i = 0; i < kReaders; ++i)
            readOnce(media, message, &done, &ok, head);
        while (done < kReaders)
            zv::platform::async::processEventsFor(std::chrono::milliseconds(5));
        // The work after the last tick counts too.
        stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6 - 1.0);
        ticker.stop();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        longestStall = std::max(longestStall, stall);
        downloads = std::max(downloads, account.media->downloads);
    }
    if (!ok)
        state.SkipWithError("a reader got other bytes");
    state.counters["downloads"] = downloads;
    state.counters["longest_stall_ms"] = longestStall;
}
BENCHMARK(BM_TwentyReadersOfA25MbEncryptedFile)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The check and decryption the readers' worker runs, alone.
void BM_DecryptA25MbAttachment(benchmark::State& state)
{
    MediaAccount& account = theAccount();
    for (auto _ : state) {
        const QByteArray plain = matrix::e2ee::decryptAttachment(account.sealed.ciphertext, account.sealed.key);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["decrypt_mb_s"] = benchmark::Counter(double(state.iterations()) * double(kFileBytes) / (1024.0 * 1024.0),
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecryptA25MbAttachment)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

// The account goes before the application object does.
void releaseRoomSendMediaBench()
{
    mediaAccount.reset();
}
