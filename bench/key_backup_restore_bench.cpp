// Restore of an account's room keys from its online key backup, on the local homeserver. A generator backs up
// 10,000 Megolm sessions in 50 rooms (200 each) under the backup that a first device set up. Then, for every
// figure, a new device of the account signs in and:
// - BM_RecoveryKeyRestore: runs the encryption engine's recovery-key restore end to end (unlocking secret
//   storage, caching the secrets, the empty-backup check, the download, decryption and import of every session,
//   the upload and secret requests that follow), timed from the call to its return;
// - BM_DownloadDecryptImport: downloads, decrypts and imports every session of the backup (the part of the
//   restore that grows with the backup), reported as sessions per second;
// - BM_DecryptAndImport: opens the 10,000 sealed sessions with the backup key and stores them as the restore
//   does (a page per transaction), without the network, reported as sessions per second on the cores given.
// Both report the longest gap of a 5 ms heartbeat timer on the event loop during the run (the longest the UI
// thread was held) and the peak resident memory above the resident memory before the run.
//
// Run: build the Release tree, start a homeserver (ports 18671-18674 are free for it), then
//   ZV_HOMESERVER_DIR=/tmp/zv-restore-bench-hs ZV_HOMESERVER_PORT=18671 scripts/homeserver start
//   ZV_HOMESERVER_DIR=/tmp/zv-restore-bench-hs taskset -c 2 build-release/bench/key_backup_restore_bench 2>/dev/null
// Without ZV_HOMESERVER_DIR the figures are skipped.
#include "bench_application.h"
#include "bench_session_support.h"
#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/session/matrix_service.h"
#include "platform/async/event_wait.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/random.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/backup_sealed_box.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/key_backup.h"
#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage_bootstrap.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/services/secure_storage_service.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::bench {
namespace {

constexpr int kRooms = 50;
constexpr int kSessionsPerRoom = 200;
constexpr int kSessions = kRooms * kSessionsPerRoom;
constexpr double kMB = 1e6;


template <class T>
T await(QCoro::Task<T> task)
{
    return test::runTask(std::move(task), std::chrono::minutes(10));
}


// The longest time between two beats of a 5 ms timer on the event loop while it runs.
class Heartbeat
{
public:
    Heartbeat()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.restart());
        });
        clock_.start();
        timer_.start();
    }
    qint64 longestMs()
    {
        longest_ = std::max(longest_, clock_.elapsed());
        return longest_;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// The account: its first device set up secret storage and the backup; the generator filled the backup.
struct Account
{
    test::TestUser user;
    QString recoveryKey;
    std::vector<std::pair<QString, QString>> sessions; // room id, session id
    bool ready = false;
};

QCoro::Task<matrix::e2ee::BootstrapAnswer> answerSetUp(matrix::e2ee::BootstrapStatus status)
{
    matrix::e2ee::BootstrapAnswer answer;
    answer.yes = status.step == matrix::e2ee::BootstrapStep::AskSetUpCrossSigning
        || status.step == matrix::e2ee::BootstrapStep::AskSetUpBackup;
    co_return answer;
}

Account& account()
{
    static Account made;
    if (made.ready)
        return made;
    made.user = await(test::registerUser(u"restore-bench"_s));
    QTemporaryDir folder;
    matrix::ClientOptions options;
    options.clientName = u"backup generator"_s;
    options.databasePath = folder.filePath(u"first.db"_s);
    options.storeKey = platform::crypto::randomBytes(32);
    options.backgroundSync = false;
    matrix::Client client(std::move(options), std::make_shared<platform::http::HttpClient>());
    await(client.loginWithPassword(test::homeserverUrl(), made.user.localpart, made.user.password));
    {
        matrix::e2ee::ClientEncryption encryption(client, platform::crypto::randomBytes(32));
        await(encryption.start());
        matrix::e2ee::BackupManager backup(client.sharedApi(), client.store().crypto(), encryption.machine());
        matrix::e2ee::SecretStorageBootstrap bootstrap(client.sharedApi(), encryption.machine(), backup,
            &encryption.secrets());
        made.recoveryKey = await(bootstrap.run(matrix::e2ee::BootstrapHandler(&answerSetUp))).recoveryKey;
        const auto version = await(backup.currentVersion());
        const QString publicKey = platform::json::readString(version->authData, "public_key");
        const auto identity = encryption.machine().identityKeys();

        // The generator: 200 sessions in each of 50 rooms, sealed to the backup key, sent five rooms at a time.
        QElapsedTimer generating;
        generating.start();
        for (int first = 0; first < kRooms; first += 5) {
            json rooms = json::object();
            for (int room = first; room < first + 5; ++room) {
                const std::string roomId = "!restore-bench-" + std::to_string(room) + ":localhost";
                json sessions = json::object();
                for (int i = 0; i < kSessionsPerRoom; ++i) {
                    auto outbound = matrix::e2ee::MegolmOutboundSession::create();
                    QByteArray sessionKey = outbound.sessionKey();
                    auto inbound = matrix::e2ee::MegolmInboundSession::fromSessionKey(sessionKey);
                    sessionKey.fill('\0');
                    matrix::e2ee::BackedUpRoomKey key;
                    key.senderKey = identity.curve25519;
                    key.senderClaimedEd25519Key = identity.ed25519;
                    key.sessionKey = QString::fromLatin1(inbound.exportAt(0));
                    matrix::e2ee::KeyBackupData data;
                    data.sessionData = matrix::e2ee::encryptBackupSession(publicKey, key);
                    sessions[outbound.sessionId().toStdString()] = data.toJson();
                    made.sessions.emplace_back(QString::fromStdString(roomId), outbound.sessionId());
                }
                rooms[roomId] = json{{"sessions", sessions}};
            }
            matrix::Query query;
            query.emplace_back(u"version"_s, version->version);
            await(client.request("PUT", matrix::Api::clientPath({u"room_keys"_s, u"keys"_s}), query,
                json{{"rooms", rooms}}));
        }
        const auto filled = await(backup.currentVersion());
        std::fprintf(stderr, "generator: %lld sessions in %d rooms backed up in %.1f s\n",
            static_cast<long long>(filled ? filled->count : 0), kRooms, double(generating.elapsed()) / 1000);
    }
    await(client.dispose());
    made.ready = true;
    return made;
}

// A new device of the account, signed in through the session.
std::unique_ptr<MatrixService> newDevice(const Account& owner)
{
    MatrixService::Dependencies dependencies;
    dependencies.defaultHomeserverUrl = test::homeserverUrl().toString();
    auto service = std::make_unique<MatrixService>(std::move(dependencies));
    await(service->initialize());
    await(service->loginWithPassword(test::homeserverUrl().toString(), owner.user.password, owner.user.userId));
    return service;
}

// The raw backup key, as a device that restored with the recovery key holds it.
QByteArray restoredBackupKey(MatrixService& device, const Account& owner)
{
    MatrixCryptoService& crypto = device.cryptoService();
    await(crypto.restoreKeyBackup(owner.recoveryKey));
    auto* secrets = crypto.secretSharing(device.currentClient());
    if (!secrets)
        return {};
    QByteArray text = secrets->secret(u"m.megolm_backup.v1"_s).value_or(QByteArray());
    return platform::crypto::decodeUnpaddedBase64(text).value_or(QByteArray());
}

bool needsHomeserver(benchmark::State& state)
{
    if (!qEnvironmentVariableIsEmpty("ZV_TEST_HOMESERVER_DIR"))
        return true;
    state.SkipWithError("no homeserver: set ZV_HOMESERVER_DIR to a running one (see the header)");
    return false;
}

void report(benchmark::State& state, qint64 worstStallMs, double worstPeakMB, std::size_t imported)
{
    state.counters["longest_stall_ms"] = double(worstStallMs);
    state.counters["peak_over_before_MB"] = worstPeakMB;
    state.counters["sessions"] = double(imported);
}

void BM_RecoveryKeyRestore(benchmark::State& state)
{
    if (!needsHomeserver(state))
        return;
    const Account& owner = account();
    qint64 worstStall = 0;
    double worstPeak = 0;
    std::size_t imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto service = newDevice(owner);
        if (!service->isLoggedIn()) {
            state.SkipWithError("sign-in failed");
            return;
        }
        MatrixCryptoService& crypto = service->cryptoService();
        QCoreApplication::processEvents();
        const qint64 before = residentBytes();
        resetPeak();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        {
            Heartbeat beat;
            await(crypto.restoreKeyBackup(owner.recoveryKey));
            worstStall = std::max(worstStall, beat.longestMs());
        }
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        const double peak = double(peakResidentBytes() - before) / kMB;
        worstPeak = std::max(worstPeak, peak);
        imported = 0;
        if (auto* machine = crypto.cryptoMachine(service->currentClient())) {
            for (const auto& [roomId, sessionId] : owner.sessions)
                imported += machine->hasInboundSession(roomId, sessionId) ? 1 : 0;
        }
        std::fprintf(stderr, "restore: %.2f s, %zu sessions held, longest stall %lld ms, peak +%.1f MB\n", seconds,
            imported, static_cast<long long>(worstStall), peak);
        await(service->logout());
        service.reset();
        state.ResumeTiming();
    }
    report(state, worstStall, worstPeak, imported);
}
BENCHMARK(BM_RecoveryKeyRestore)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DownloadDecryptImport(benchmark::State& state)
{
    if (!needsHomeserver(state))
        return;
    const Account& owner = account();
    auto reader = newDevice(owner);
    const QByteArray privateKey = restoredBackupKey(*reader, owner);
    await(reader->logout());
    reader.reset();
    qint64 worstStall = 0;
    double worstPeak = 0;
    std::size_t imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto service = newDevice(owner);
        MatrixCryptoService& crypto = service->cryptoService();
        matrix::e2ee::BackupManager* backup = crypto.keyBackup(service->currentClient());
        if (!backup || privateKey.isEmpty()) {
            state.SkipWithError("no backup to restore from");
            return;
        }
        await(backup->enable(privateKey));
        QCoreApplication::processEvents();
        const qint64 before = residentBytes();
        resetPeak();
        state.ResumeTiming();
        matrix::e2ee::BackupManager::RestoreResult result;
        {
            Heartbeat beat;
            result = await(backup->restoreAll());
            worstStall = std::max(worstStall, beat.longestMs());
        }
        state.PauseTiming();
        worstPeak = std::max(worstPeak, double(peakResidentBytes() - before) / kMB);
        imported = std::size_t(result.imported);
        await(service->logout());
        service.reset();
        state.ResumeTiming();
    }
    report(state, worstStall, worstPeak, imported);
    state.counters["sessions_per_s"]
        = benchmark::Counter(double(imported), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DownloadDecryptImport)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Decryption and import alone, on whatever cores the program is given (run it under taskset -c 2 for one core):
// the sealed sessions are fetched once, then every iteration opens all 10,000 with the backup key on this thread
// and stores them into a new device's store through its key backup. No network in the timed part.
void BM_DecryptAndImport(benchmark::State& state)
{
    if (!needsHomeserver(state))
        return;
    const Account& owner = account();
    auto reader = newDevice(owner);
    MatrixCryptoService& readerCrypto = reader->cryptoService();
    const QByteArray privateKey = restoredBackupKey(*reader, owner);
    const auto version = await(readerCrypto.keyBackup(reader->currentClient())->currentVersion());
    matrix::Query query;
    query.emplace_back(u"version"_s, version ? version->version : QString());
    const json answer = await(reader->client().request("GET", matrix::Api::clientPath({u"room_keys"_s, u"keys"_s}),
        query));
    std::vector<matrix::e2ee::SealedBackupSession> sealed;
    const json rooms = answer.value("rooms", json::object());
    for (const auto& [roomId, room] : rooms.items()) {
        const json sessions = room.value("sessions", json::object());
        for (const auto& [sessionId, data] : sessions.items())
            sealed.push_back({QString::fromStdString(roomId), QString::fromStdString(sessionId), data.at("session_data")});
    }
    await(reader->logout());
    reader.reset();
    if (privateKey.isEmpty() || sealed.size() != std::size_t(kSessions)) {
        state.SkipWithError("the backup did not come back whole");
        return;
    }
    std::size_t imported = 0;
    double decryptSeconds = 0;
    qint64 worstStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto device = newDevice(owner);
        matrix::e2ee::BackupManager* backup = device->cryptoService().keyBackup(device->currentClient());
        if (!backup) {
            state.SkipWithError("no key backup on the new device");
            return;
        }
        await(backup->enable(privateKey));
        std::vector<matrix::e2ee::SealedBackupSession> copy = sealed;
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer decrypting;
        decrypting.start();
        auto opened = matrix::e2ee::openBackupSessions(privateKey, std::move(copy));
        decryptSeconds = std::max(decryptSeconds, double(decrypting.nsecsElapsed()) / 1e9);
        {
            // The import as the restore runs it: a page per transaction, the event loop turning between slices.
            Heartbeat beat;
            imported = std::size_t(await(backup->importOpened(std::move(opened))).imported);
            worstStall = std::max(worstStall, beat.longestMs());
        }
        state.PauseTiming();
        await(device->logout());
        device.reset();
        state.ResumeTiming();
    }
    state.counters["import_longest_stall_ms"] = double(worstStall);
    state.counters["sessions"] = double(imported);
    state.counters["decrypt_only_worst_s"] = decryptSeconds;
    state.counters["sessions_per_s"]
        = benchmark::Counter(double(imported), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecryptAndImport)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// One backed-up session opened as the restore opens each (its session_data to the room key), on one core,
// through libolm's sealed box (openssl:0) and through the OpenSSL one the restore uses (openssl:1). No network.
void BM_OpenSealedSession(benchmark::State& state)
{
    const QByteArray privateKey(32, '\x44');
    const QString publicKey = matrix::e2ee::PkDecryption::fromPrivateKey(privateKey).publicKey();
    auto outbound = matrix::e2ee::MegolmOutboundSession::create();
    auto inbound = matrix::e2ee::MegolmInboundSession::fromSessionKey(outbound.sessionKey());
    matrix::e2ee::BackedUpRoomKey key;
    key.senderKey = u"RF3s+E7RkTQTGF2d8Deol0FkQvgII2aJDf3/Jp5mxVU"_s;
    key.senderClaimedEd25519Key = u"aj40p+aw64yPIdsxoog8jhPu9i7l7NcFRecuOQblE3Y"_s;
    key.sessionKey = QString::fromLatin1(inbound.exportAt(0));
    const json sessionData = matrix::e2ee::encryptBackupSession(publicKey, key);
    if (state.range(0) == 0) {
        auto libolm = matrix::e2ee::PkDecryption::fromPrivateKey(privateKey);
        for (auto _ : state)
            benchmark::DoNotOptimize(matrix::e2ee::decryptBackupSession(libolm, sessionData));
    } else {
        const matrix::e2ee::BackupBoxOpener opener(privateKey);
        for (auto _ : state)
            benchmark::DoNotOptimize(matrix::e2ee::decryptBackupSession(opener, sessionData));
    }
    state.counters["sessions_per_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OpenSealedSession)->ArgName("openssl")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    const QByteArray homeserverDir = qgetenv("ZV_HOMESERVER_DIR");
    if (!homeserverDir.isEmpty() && qEnvironmentVariableIsEmpty("ZV_TEST_HOMESERVER_DIR"))
        qputenv("ZV_TEST_HOMESERVER_DIR", homeserverDir);
    zv::bench::BenchProgramOptions options;
    options.preferences = true;
    options.secureStorage = std::make_shared<zv::bench::MemorySecrets>();
    return zv::bench::runBenchmarkProgram(argc, argv, options);
}
