// A video call of our client between two processes over a local homeserver, in an encrypted direct chat: this
// program calls, the call_peer program answers, each on the engine's test sources. The figure is the time from the
// callee's answer (as call_peer makes it) to the first decoded remote picture on both sides, with the signalling
// going through the homeserver: median and 95th percentile over the calls after a first one that shares the room
// key; then the same with the media relay-only through the homeserver's TURN relay.
//
// Run: build the Release tree, start a homeserver and the test relay (ports 18671-18674 are free for them), then
//   ZV_HOMESERVER_DIR=/tmp/zv-call-bench-hs ZV_HOMESERVER_PORT=18672 scripts/homeserver start
//   scripts/lib/test-coturn start /tmp/zv-call-bench-hs /tmp/zv-call-bench-turn
//   ZV_HOMESERVER_DIR=/tmp/zv-call-bench-hs build-release/bench/call_e2e_bench/call_e2e_bench 2>/dev/null
// Without ZV_HOMESERVER_DIR the figures are skipped.
#include "bench_application.h"
#include "bench_statistics.h"
#include "platform/json/qt_json.h"
#include "tests/core/voip_media/call_e2e_side.h"
#include "tests/core/voip_media/call_peer_process.h"
#include "tests/support/wait_until.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::json;

namespace zv::bench {
namespace {

qint64 steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void measureCalls(benchmark::State& state, bool relayOnly)
{
    if (qEnvironmentVariableIsEmpty("ZV_TEST_HOMESERVER_DIR")) {
        state.SkipWithError("no homeserver: set ZV_HOMESERVER_DIR to a running one (see the header)");
        return;
    }
    QTemporaryDir folder;
    const test::TestUser caller = test::runTask(test::registerUser(u"call-e2e-bench-a"_s));
    const test::TestUser callee = test::runTask(test::registerUser(u"call-e2e-bench-b"_s));
    QDir().mkpath(folder.filePath(u"peer"_s));
    QStringList options {u"--repeat"_s};
    if (relayOnly)
        options.append(u"--relay-only"_s);
    test::CallPeerProcess peer(QString::fromUtf8(ZV_CALL_PEER_PATH), folder.filePath(u"peer"_s), callee, options);
    qputenv("ZV_WEBRTC_TEST_SOURCES", "red:440");
    test::CallSide side(folder.path(), caller.localpart, caller.password, relayOnly);
    if (!test::waitUntil([&] { return peer.said(u"ready"_s) || peer.finished(); }, 60s) || !peer.said(u"ready"_s)) {
        state.SkipWithError("call_peer did not start");
        return;
    }

    json body = json::object();
    body["preset"] = "trusted_private_chat";
    body["is_direct"] = true;
    body["invite"] = json::array({callee.userId.toStdString()});
    body["initial_state"] = json::array({json {{"type", "m.room.encryption"}, {"state_key", ""},
        {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    const json created = test::runTask(side.client->request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
    const QString roomId = platform::json::readString(created, "room_id");
    peer.send(u"join "_s + roomId);
    if (!test::waitUntil([&] {
            auto room = side.client->room(roomId);
            return peer.said(u"joined"_s) && room && room->isEncrypted() && room->joinedMemberCount() == 2;
        }, 30s)) {
        state.SkipWithError("the peer did not join the direct chat");
        return;
    }

    std::optional<qint64> ownFrame;
    QObject::connect(&side.media->remoteRenderer(), &VideoRenderer::frameChanged, [&] {
        if (!ownFrame && side.media->remoteRenderer().hasFrame())
            ownFrame = steadyNow();
    });
    // One call; the answer-to-pictures time in milliseconds, none when a step did not come.
    auto call = [&]() -> std::optional<double> {
        peer.forgetCall();
        ownFrame.reset();
        test::runTask(side.manager->startVideoCall(roomId, callee.userId), 60s);
        const bool pictures = test::waitUntil([&] { return peer.answeredAt() && peer.firstFrameAt() && ownFrame; }, 40s);
        test::runTask(side.manager->hangUp());
        const bool ended = test::waitUntil([&] {
            return peer.said(u"done"_s) && side.manager->state == VanuCallState::idle;
        }, 20s);
        if (!pictures || !ended)
            return std::nullopt;
        return double(std::max(*peer.firstFrameAt(), *ownFrame) - *peer.answeredAt()) / 1e6;
    };

    call();  // the first call also shares the room key and starts the engine in both processes
    std::vector<double> times;
    for (auto _ : state) {
        const std::optional<double> ms = call();
        if (!ms) {
            state.SkipWithError("a call did not show both pictures and end within its time");
            break;
        }
        state.SetIterationTime(*ms / 1000.0);
        times.push_back(*ms);
    }
    state.counters["answer_to_frames_median_ms"] = percentile(times, 0.5);
    state.counters["answer_to_frames_p95_ms"] = percentile(times, 0.95);
}

void BM_AnswerToFirstFrames_TwoProcesses(benchmark::State& state)
{
    measureCalls(state, false);
}
BENCHMARK(BM_AnswerToFirstFrames_TwoProcesses)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AnswerToFirstFrames_TwoProcesses_RelayOnly(benchmark::State& state)
{
    measureCalls(state, true);
}
BENCHMARK(BM_AnswerToFirstFrames_TwoProcesses_RelayOnly)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir home;
    zv::bench::useHomeAndHomeserver(home);
    return zv::bench::runBenchmarkProgram(argc, argv);
}
