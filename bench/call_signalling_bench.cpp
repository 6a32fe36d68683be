// The signalling part of a call's set-up on the local homeserver: two accounts in an encrypted direct chat, each
// with its real client and end-to-end encryption, the media engine scripted (it answers at once, so the figures
// are the signalling's and the homeserver's alone):
// - BM_InviteToIncoming: from the caller's start to the callee's incoming-call callback (the invite encrypted,
//   sent, synced and decrypted), reported as median and 95th percentile over the iterations;
// - BM_AnswerToConnected: from the callee's answer to the caller's connected callback.
// Every iteration ends the call with a hang-up that reaches the callee before the next one starts.
//
// Run: build the Release tree, start a homeserver (ports 18671-18674 are free for it), then
//   ZV_HOMESERVER_DIR=/tmp/zv-call-bench-hs ZV_HOMESERVER_PORT=18672 scripts/homeserver start
//   ZV_HOMESERVER_DIR=/tmp/zv-call-bench-hs build-release/bench/call_signalling_bench 2>/dev/null
// Without ZV_HOMESERVER_DIR the figures are skipped.
#include "bench_application.h"
#include "bench_statistics.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/voip/call_signalling_channel.h"
#include "core/voip/matrix_voip_service.h"
#include "platform/crypto/random.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/model/room.h"
#include "tests/core/voip/call_test_doubles.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::bench {
namespace {

struct Side
{
    std::unique_ptr<matrix::Client> client;
    std::unique_ptr<matrix::e2ee::ClientEncryption> encryption;
    std::unique_ptr<ClientCallChannel> channel;
    test::FakeWebRTCService media;
    std::unique_ptr<MatrixVoIPService> voip;
    QStringList incoming, connected, hangups;
};

struct Pair
{
    QTemporaryDir folder;
    SystemRoomServiceClock clock;
    Side caller;
    Side callee;
    QString roomId;
};

void signIn(Pair& pair, Side& side, const QString& name)
{
    const test::TestUser user = test::runTask(test::registerUser(u"call-bench-"_s + name));
    auto http = std::make_shared<platform::http::HttpClient>();
    matrix::ClientOptions options;
    options.clientName = u"call bench"_s;
    options.databasePath = pair.folder.filePath(name + u".db"_s);
    options.storeKey = platform::crypto::randomBytes(32);
    side.client = std::make_unique<matrix::Client>(std::move(options), std::move(http));
    test::runTask(side.client->loginWithPassword(test::homeserverUrl(), user.localpart, user.password));
    side.encryption = std::make_unique<matrix::e2ee::ClientEncryption>(*side.client, platform::crypto::randomBytes(32));
    test::runTask(side.encryption->start());
    side.channel = std::make_unique<ClientCallChannel>(*side.client);
    side.voip = std::make_unique<MatrixVoIPService>(*side.channel, side.media, pair.clock);
    side.voip->onIncomingCall = [&side](QString, QString callId, QString, bool) { side.incoming.append(callId); };
    side.voip->onCallConnected = [&side](QString callId) { side.connected.append(callId); };
    side.voip->onCallHangup = [&side](QString callId, QString) { side.hangups.append(callId); };
}

std::unique_ptr<Pair> makePair()
{
    auto pair = std::make_unique<Pair>();
    signIn(*pair, pair->caller, u"a"_s);
    signIn(*pair, pair->callee, u"b"_s);
    json body = json::object();
    body["preset"] = "trusted_private_chat";
    body["is_direct"] = true;
    body["invite"] = json::array({pair->callee.client->userId().toStdString()});
    body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
        {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    const json answer = test::runTask(pair->caller.client->request("POST",
        matrix::Api::clientPath({u"createRoom"_s}), {}, body));
    pair->roomId = platform::json::readString(answer, "room_id");
    test::runTask(pair->callee.client->request("POST", matrix::Api::clientPath({u"join"_s, pair->roomId}), {},
        json::object()));
    const QString roomId = pair->roomId;
    test::waitUntil([&] {
        const auto a = pair->caller.client->room(roomId);
        const auto b = pair->callee.client->room(roomId);
        return a && b && a->isEncrypted() && b->isEncrypted() && b->membership() == matrix::Membership::Join;
    }, 30s);
    return pair;
}

// One call from start to hang-up; the two set-up times in milliseconds, none when a step did not come.
bool runCall(Pair& pair, double& inviteMs, double& answerMs)
{
    QElapsedTimer timer;
    timer.start();
    pair.caller.voip->startVideoCall(pair.roomId, pair.callee.client->userId());
    const QString callId = pair.caller.voip->callId().value_or(QString());
    if (!test::waitUntil([&] { return pair.callee.incoming.contains(callId); }, 30s))
        return false;
    inviteMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    pair.callee.voip->answerCall(true);
    if (!test::waitUntil([&] { return pair.caller.connected.contains(callId); }, 30s))
        return false;
    answerMs = double(timer.nsecsElapsed()) / 1e6;
    pair.caller.voip->hangUp();
    return test::waitUntil([&] { return pair.callee.hangups.contains(callId); }, 30s);
}

void BM_CallSetUp(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("ZV_TEST_HOMESERVER_DIR")) {
        state.SkipWithError("no homeserver: set ZV_HOMESERVER_DIR to a running one (see the header)");
        return;
    }
    std::unique_ptr<Pair> pair = makePair();
    double warmInvite = 0;
    double warmAnswer = 0;
    runCall(*pair, warmInvite, warmAnswer);  // the first call also shares the room key
    std::vector<double> invites;
    std::vector<double> answers;
    for (auto _ : state) {
        double invite = 0;
        double answer = 0;
        if (!runCall(*pair, invite, answer)) {
            state.SkipWithError("a call step did not arrive within 30 s");
            break;
        }
        state.SetIterationTime((invite + answer) / 1000.0);
        invites.push_back(invite);
        answers.push_back(answer);
    }
    state.counters["invite_to_incoming_median_ms"] = percentile(invites, 0.5);
    state.counters["invite_to_incoming_p95_ms"] = percentile(invites, 0.95);
    state.counters["answer_to_connected_median_ms"] = percentile(answers, 0.5);
    state.counters["answer_to_connected_p95_ms"] = percentile(answers, 0.95);
    for (Side* side : {&pair->caller, &pair->callee}) {
        side->voip.reset();
        side->channel.reset();
        side->encryption.reset();
        test::runTask(side->client->dispose());
    }
}
BENCHMARK(BM_CallSetUp)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    QTemporaryDir home;
    zv::bench::useHomeAndHomeserver(home);
    return zv::bench::runBenchmarkProgram(argc, argv);
}
