// The post-login encryption gate against the local homeserver, as the security screens run it right after a
// sign-in returns: a device that holds the key-backup key (answered from what the device holds, no request);
// a new account (needsSetup: the three probes, each a request or two); a new device of an account with
// another device and a key backup (needsRestore). Each figure is one gate call; the p95 of the runs is a
// counter.
//
// Run: build the Release tree, start a homeserver (ports 18661-18664 are free for it), then
//   ZV_HOMESERVER_DIR=/tmp/zv-gate-bench-hs ZV_HOMESERVER_PORT=18662 scripts/homeserver start
//   ZV_HOMESERVER_DIR=/tmp/zv-gate-bench-hs taskset -c 0,1 build-release/bench/e2ee_gate_bench 2>/dev/null

#include "bench_application.h"

#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/secret_storage_bootstrap.h"
#include "tests/support/homeserver.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"
#include "tests/support/secret_storage_setup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::bench {
namespace {

// Counts every request a device sends.
class RequestCount final : public platform::http::HttpInterceptor
{
public:
    int count = 0;
    QCoro::Task<platform::http::HttpDecision> beforeSend(platform::http::HttpRequest&) override
    {
        ++count;
        co_return platform::http::HttpDecision::proceed();
    }
};

template <class T>
T await(QCoro::Task<T> task)
{
    return test::runTask(std::move(task), std::chrono::minutes(2));
}

// A signed-in device of a user with its own store and vault, the engine bound to it, encryption started.
struct Device {
    QTemporaryDir folder;
    std::shared_ptr<RequestCount> requests = std::make_shared<RequestCount>();
    std::unique_ptr<MatrixSecureStore> vault;
    std::unique_ptr<matrix::Client> client;
    std::unique_ptr<MatrixCryptoService> engine;
    matrix::Client* current = nullptr;

    explicit Device(const test::TestUser& user, bool newSession)
    {
        vault = std::make_unique<MatrixSecureStore>(
            platform::SecureStore(std::make_shared<test::InMemorySecureStorage>()), nullptr,
            MatrixSecureStore::AccountDataStores{});
        auto http = std::make_shared<platform::http::HttpClient>();
        http->addInterceptor(requests);
        matrix::ClientOptions options;
        options.clientName = u"gate bench"_s;
        options.databasePath = folder.filePath(u"device.db"_s);
        options.storeKey = platform::crypto::randomBytes(32);
        options.backgroundSync = false;
        client = std::make_unique<matrix::Client>(std::move(options), std::move(http));
        if (newSession) {
            await(client->init());
            await(client->loginWithPassword(test::homeserverUrl(), user.localpart, user.password));
        } else {
            matrix::SessionCredentials credentials;
            credentials.accessToken = user.accessToken;
            credentials.userId = user.userId;
            credentials.deviceId = user.deviceId;
            credentials.homeserver = test::homeserverUrl();
            await(client->init(credentials));
        }
        current = client.get();
        engine = std::make_unique<MatrixCryptoService>(vault.get());
        engine->bindSession({.currentClient = [this] { return current; }, .sessionGeneration = [] { return qint64(1); }});
        await(engine->initializeEncryption(client.get()));
    }

    ~Device()
    {
        engine->forgetClient(client.get());
        engine.reset();
        await(client->dispose());
    }

    void setUpEverything()
    {
        matrix::e2ee::SecretStorageBootstrap bootstrap(client->sharedApi(), *engine->cryptoMachine(client.get()),
            *engine->keyBackup(client.get()), engine->secretSharing(client.get()));
        await(bootstrap.run(matrix::e2ee::BootstrapHandler(&test::answerYesToSetUp)));
    }
};

bool homeserverMissing(benchmark::State& state)
{
    if (!qEnvironmentVariableIsEmpty("ZV_TEST_HOMESERVER_DIR"))
        return false;
    state.SkipWithError("no homeserver: set ZV_HOMESERVER_DIR to a running one (see the header)");
    return true;
}

void reportPercentiles(benchmark::State& state, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double share) {
        return ms[std::min(ms.size() - 1, static_cast<size_t>(share * double(ms.size() - 1) + 0.5))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = ms.back();
}

// The gate right after each of its users signed in: `prepare` makes the account, then the device is timed.
template <class Prepare>
void gateAfterSignIn(benchmark::State& state, EncryptionGateRequirement expected, Prepare prepare)
{
    if (homeserverMissing(state))
        return;
    std::vector<double> ms;
    for (auto _ : state) {
        std::unique_ptr<Device> device = prepare();
        QElapsedTimer clock;
        clock.start();
        const EncryptionGateRequirement answer = await(device->engine->checkEncryptionGateRequirement());
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        if (answer != expected) {
            state.SkipWithError(("unexpected gate answer " + toString(answer).toStdString()).c_str());
            break;
        }
        ms.push_back(elapsed);
    }
    reportPercentiles(state, std::move(ms));
}

void BM_GateNeedsSetup(benchmark::State& state)
{
    gateAfterSignIn(state, EncryptionGateRequirement::needsSetup, [] {
        const test::TestUser user = await(test::registerUser(u"gate-bench-new"_s));
        return std::make_unique<Device>(user, false);
    });
}
BENCHMARK(BM_GateNeedsSetup)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GateNeedsRestore(benchmark::State& state)
{
    // One account with a device holding everything; each run signs a new device in.
    std::unique_ptr<Device> first;
    std::optional<test::TestUser> user;
    gateAfterSignIn(state, EncryptionGateRequirement::needsRestore, [&] {
        if (!user) {
            user = await(test::registerUser(u"gate-bench-kept"_s));
            first = std::make_unique<Device>(*user, false);
            first->setUpEverything();
        }
        return std::make_unique<Device>(*user, true);
    });
}
BENCHMARK(BM_GateNeedsRestore)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GateAlreadyUnlocked(benchmark::State& state)
{
    if (homeserverMissing(state))
        return;
    const test::TestUser user = await(test::registerUser(u"gate-bench-set"_s));
    Device device(user, false);
    device.setUpEverything();
    const int before = device.requests->count;
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const EncryptionGateRequirement answer = await(device.engine->checkEncryptionGateRequirement());
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        if (answer != EncryptionGateRequirement::alreadyUnlocked) {
            state.SkipWithError("the device holding the backup key was not let through");
            break;
        }
        ms.push_back(elapsed);
    }
    state.counters["requests"] = device.requests->count - before;
    reportPercentiles(state, std::move(ms));
}
BENCHMARK(BM_GateAlreadyUnlocked)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + u"/zv-gate-bench-XXXXXX"_s);
    zv::bench::useHomeAndHomeserver(home);
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"ZentrivoBench"_s);
    QCoreApplication::setApplicationName(u"e2ee-gate-bench"_s);
    zv::bench::BenchProgramOptions options;
    options.preferences = true;
    return zv::bench::runBenchmarkProgram(argc, argv, options);
}
