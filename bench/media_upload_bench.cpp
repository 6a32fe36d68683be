// The media upload queue's figures for a 100 MB attachment. On one core: staging (sealed and written by the
// journal), read-back (read and opened), the attachment encryption (AES-256-CTR and the SHA-256 of the
// ciphertext) and SHA-256 alone, as MB/s. Against the local homeserver: five uploads of 100 MB into an encrypted
// room, each timed from enqueue to the job's sent snapshot, with the peak resident memory of each upload above
// the resident memory before it (the attachment is made, handed over and let go by the caller inside that
// window) and the resident memory left once it has been sent.
//
// Run: build the Release tree, start a homeserver (ports 18240-18244 are free for it), then
//   ZV_HOMESERVER_DIR=/tmp/zv-upload-bench-hs ZV_HOMESERVER_PORT=18242 scripts/homeserver start
//   ZV_HOMESERVER_DIR=/tmp/zv-upload-bench-hs taskset -c 0 build-release/bench/media_upload_bench 2>/dev/null
// Without ZV_HOMESERVER_DIR the homeserver figures are skipped.

#include "bench_application.h"
#include "bench_session_support.h"

#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/session/matrix_service.h"
#include "core/media/upload_jobs/media_upload_journal.h"
#include "core/media/upload_queue/media_upload_queue.h"
#include "platform/crypto/sha256.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/attachment_crypto.h"
#include "platform/services/secure_storage_service.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "platform/async/event_wait.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::bench {
namespace {

constexpr qsizetype kFileBytes = 100 * 1000 * 1000;
constexpr double kMB = 1e6;


// Runs the task on the event loop; an upload of 100 MB may take a while on a loaded machine.
template <class T>
T await(QCoro::Task<T> task)
{
    return test::runTask(std::move(task), std::chrono::minutes(10));
}

QByteArray attachment()
{
    QByteArray bytes(kFileBytes, Qt::Uninitialized);
    quint64 state = 0x9E3779B97F4A7C15ull;
    auto* words = reinterpret_cast<quint64*>(bytes.data());
    for (qsizetype i = 0; i < kFileBytes / 8; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        words[i] = state;
    }
    return bytes;
}


struct JournalFixture
{
    QTemporaryDir folder;
    MatrixSecureStore vault{platform::SecureStore(), nullptr, MatrixSecureStore::AccountDataStores{}};
    MediaUploadJournal journal{{.documentsDirectory = folder.path(), .vault = &vault, .clock = {}}};
    const QString user = u"@bench:example.org"_s;
};

MediaUploadJob jobOf(const QString& id, const QString& roomId, qint64 size)
{
    return MediaUploadJob::queued(id, roomId, MediaUploadKind::file, id + u".bin"_s, u"application/octet-stream"_s,
        size, QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt);
}

void BM_Staging(benchmark::State& state)
{
    JournalFixture fixture;
    const QByteArray bytes = attachment();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = u"stage-%1"_s.arg(round++);
        await(fixture.journal.upsert(jobOf(id, u"!room:example.org"_s, bytes.size()), fixture.user));
        state.ResumeTiming();
        if (await(fixture.journal.writeBytes(id, bytes, fixture.user)) != MediaUploadJournalRejection::none)
            state.SkipWithError("the journal did not stage the attachment");
        state.PauseTiming();
        await(fixture.journal.remove(id, fixture.user));
        state.ResumeTiming();
    }
    state.counters["MBps"] = benchmark::Counter(double(bytes.size()) / kMB, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Staging)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadBack(benchmark::State& state)
{
    JournalFixture fixture;
    const QByteArray bytes = attachment();
    const QString id = u"read-back"_s;
    await(fixture.journal.upsert(jobOf(id, u"!room:example.org"_s, bytes.size()), fixture.user));
    await(fixture.journal.writeBytes(id, bytes, fixture.user));
    for (auto _ : state) {
        std::optional<QByteArray> read = await(fixture.journal.readBytes(id, fixture.user));
        if (!read || read->size() != bytes.size())
            state.SkipWithError("the staged attachment did not come back");
    }
    state.counters["MBps"] = benchmark::Counter(double(bytes.size()) / kMB, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadBack)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// One pass of `work` over the attachment, as MB/s.
void rateOf(benchmark::State& state, const std::function<void(const QByteArray&)>& work)
{
    const QByteArray bytes = attachment();
    for (auto _ : state)
        work(bytes);
    state.counters["MBps"] = benchmark::Counter(double(bytes.size()) / kMB, benchmark::Counter::kIsIterationInvariantRate);
}

// What the transport runs on the worker for an encrypted room: AES-256-CTR and the SHA-256 of the ciphertext.
void BM_AttachmentEncryption(benchmark::State& state)
{
    rateOf(state, [](const QByteArray& bytes) {
        auto sealed = matrix::e2ee::encryptAttachment(bytes);
        benchmark::DoNotOptimize(sealed);
    });
}
BENCHMARK(BM_AttachmentEncryption)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Sha256(benchmark::State& state)
{
    rateOf(state, [](const QByteArray& bytes) {
        auto hash = platform::crypto::sha256(bytes);
        benchmark::DoNotOptimize(hash);
    });
}
BENCHMARK(BM_Sha256)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// Five uploads of 100 MB into an encrypted room of the local homeserver through the room service's queue.
void BM_EncryptedRoomUpload(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("ZV_TEST_HOMESERVER_DIR")) {
        state.SkipWithError("no homeserver: set ZV_HOMESERVER_DIR to a running one (see the header)");
        return;
    }
    const test::TestUser user = await(test::registerUser(u"upload-bench"_s));
    const QString homeserver = test::homeserverUrl().toString();
    MatrixService::Dependencies dependencies;
    dependencies.defaultHomeserverUrl = homeserver;
    auto service = std::make_unique<MatrixService>(std::move(dependencies));
    await(service->initialize());
    await(service->loginWithPassword(homeserver, user.password, user.userId));
    if (!service->isLoggedIn()) {
        state.SkipWithError("sign-in failed");
        return;
    }
    nlohmann::json body{{"name", "Upload bench"}, {"preset", "private_chat"},
        {"initial_state", nlohmann::json::array({nlohmann::json{{"type", "m.room.encryption"}, {"state_key", ""},
                              {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}})}};
    const nlohmann::json answer
        = await(service->client().request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
    const QString roomId = platform::json::readString(answer, "room_id");
    await(service->client().waitForRoomJoined(roomId, 30s));
    auto rooms = std::make_unique<MatrixRoomServiceImpl>(*service);
    for (int i = 0; i < 300 && !rooms->media().resolveMediaUploadRoom(roomId); ++i)
        await(QCoro::sleepFor(100ms));
    const auto queue = rooms->media().mediaUploadQueue();
    std::optional<MediaUploadJob> ended;
    QString running;
    QObject::connect(queue.get(), &MediaUploadQueue::jobsChanged, queue.get(), [&](const QList<MediaUploadJob>& jobs) {
        for (const MediaUploadJob& job : jobs) {
            if (job.id == running && (job.stage == MediaUploadStage::sent || job.stage == MediaUploadStage::failed))
                ended = job;
        }
    });

    double worstPeakMB = 0;
    double worstLeftMB = 0;
    double worstSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        ended.reset();
        QCoreApplication::processEvents();
        const qint64 before = residentBytes();
        resetPeak();
        QElapsedTimer clock;
        MediaUploadJournalRejection admitted;
        {
            QByteArray bytes = attachment();
            const MediaUploadJob job = jobOf(u"bench-%1"_s.arg(round++), roomId, bytes.size());
            running = job.id;
            clock.start();
            admitted = await(queue->enqueue(job, std::move(bytes)));
        }
        if (admitted != MediaUploadJournalRejection::none) {
            state.SkipWithError("the queue refused the job");
            break;
        }
        while (!ended)
            zv::platform::async::processEventsFor(std::chrono::milliseconds(50));
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (ended->stage != MediaUploadStage::sent) {
            state.SkipWithError("the upload failed");
            break;
        }
        // The journal row and the staged file go right after the sent snapshot.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        worstPeakMB = std::max(worstPeakMB, double(peakResidentBytes() - before) / kMB);
        worstLeftMB = std::max(worstLeftMB, double(residentBytes() - before) / kMB);
        worstSeconds = std::max(worstSeconds, seconds);
        std::fprintf(stderr, "upload %d: %.2f s, peak +%.1f MB, left +%.1f MB\n", round, seconds,
            double(peakResidentBytes() - before) / kMB, double(residentBytes() - before) / kMB);
    }
    state.counters["worst_s"] = worstSeconds;
    state.counters["peak_over_before_MB"] = worstPeakMB;
    state.counters["peak_over_before_x_file"] = worstPeakMB * kMB / double(kFileBytes);
    state.counters["left_after_MB"] = worstLeftMB;
    await(queue->dispose());
    rooms.reset();
    await(service->logout());
}
BENCHMARK(BM_EncryptedRoomUpload)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    // Everything the application writes goes into a private tree.
    QTemporaryDir home(QDir::tempPath() + u"/zv-upload-bench-XXXXXX"_s);
    zv::bench::useHomeAndHomeserver(home);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"ZentrivoBench"_s);
    QCoreApplication::setApplicationName(u"media-upload-bench"_s);
    zv::bench::BenchProgramOptions options;
    options.preferences = true;
    options.secureStorage = std::make_shared<zv::bench::MemorySecrets>();
    return zv::bench::runBenchmarkProgram(argc, argv, options);
}
