// The signalling part of a call's set-up on the local homeserver: two accounts in an encrypted direct chat, each
// with its real client and end-to-end encryption, the media engine scripted (it answers at once, so the figures
// are the signalling's and the homeserver's alone):
// - BM_InviteToIncoming: from the caller's start to the callee's incoming-call callback (the invite encrypted,
//   sent, synced and decrypted), reported as median and 95th percentile over the iterations;
// - BM_AnswerToConnected: from the callee's answer to the caller's connected callback.
// - BM_InviteToIncomingScreen: from the caller's start to the first paint of the incoming call screen in the
//   callee, whose call manager, call screens' session and in-call bar (which presents incoming calls) are wired
//   as the application wires them, on real widgets of the offscreen platform; with the part of it from the
//   manager's turn to incoming (as the screens' session reports it) to that paint.
// Every iteration ends the call with a hang-up that reaches the callee before the next one starts.
//
// Run: build the Release tree, start a homeserver (ports 18671-18674 are free for it), then
//   ZV_HOMESERVER_DIR=/tmp/zv-call-bench-hs ZV_HOMESERVER_PORT=18672 scripts/homeserver start
//   ZV_HOMESERVER_DIR=/tmp/zv-call-bench-hs build-release/bench/call_signalling_bench 2>/dev/null
// Without ZV_HOMESERVER_DIR the figures are skipped.
#include "app/call_manager_session.h"
#include "bench_application.h"
#include "bench_statistics.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/voip/call_manager.h"
#include "core/voip/call_signalling_channel.h"
#include "core/voip/matrix_voip_service.h"
#include "features/calls/call_page.h"
#include "features/calls/incoming_call_presenter.h"
#include "features/calls/incoming_call_screen.h"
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

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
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

void signInAccount(Pair& pair, Side& side, const QString& name)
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
}

void signIn(Pair& pair, Side& side, const QString& name)
{
    signInAccount(pair, side, name);
    side.channel = std::make_unique<ClientCallChannel>(*side.client);
    side.voip = std::make_unique<MatrixVoIPService>(*side.channel, side.media, pair.clock);
    side.voip->onIncomingCall = [&side](QString, QString callId, QString, bool) { side.incoming.append(callId); };
    side.voip->onCallConnected = [&side](QString callId) { side.connected.append(callId); };
    side.voip->onCallHangup = [&side](QString callId, QString) { side.hangups.append(callId); };
}

// Both accounts in an encrypted direct chat; the callee's call signalling is left to `calleeSignalling` (by
// default a signalling service of its own, as for the caller).
std::unique_ptr<Pair> makePair(const std::function<void(Pair&)>& calleeSignalling = {})
{
    auto pair = std::make_unique<Pair>();
    signIn(*pair, pair->caller, u"a"_s);
    if (calleeSignalling) {
        signInAccount(*pair, pair->callee, u"b"_s);
        calleeSignalling(*pair);
    } else {
        signIn(*pair, pair->callee, u"b"_s);
    }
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

void dispose(Pair& pair)
{
    for (Side* side : {&pair.caller, &pair.callee}) {
        side->voip.reset();
        side->channel.reset();
        side->encryption.reset();
        if (side->client)
            test::runTask(side->client->dispose());
    }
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
    dispose(*pair);
}
BENCHMARK(BM_CallSetUp)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Notes the first paint of an incoming call screen (or of a widget on it) after `armed` is set.
class FirstPaintWatch final : public QObject
{
public:
    bool armed = false;
    qint64 paintedNs = -1;
    const QElapsedTimer* timer = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed && event->type() == QEvent::Paint) {
            for (QObject* object = watched; object; object = object->parent()) {
                if (qobject_cast<IncomingCallScreen*>(object)) {
                    paintedNs = timer->nsecsElapsed();
                    armed = false;
                    break;
                }
            }
        }
        return false;
    }
};

// The callee's side as the application has it: the session's call manager (here over the account's own client
// and a scripted media engine), the call screens' view of it and, over a shown window, the in-call bar that
// presents incoming calls with the incoming call presenter.
struct CalleeScreens
{
    platform::state::ProviderContainer providers;
    std::unique_ptr<CallManagerSession> session;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ActiveCallBar> bar;

    CallManager& manager() { return providers.read(callManagerProvider); }
};

bool incomingScreenShown(QWidget& window)
{
    for (CallPage* page : window.findChildren<CallPage*>())
        if (!page->isClosing() && qobject_cast<IncomingCallScreen*>(page->screen()))
            return true;
    return false;
}

void BM_InviteToIncomingScreen(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("ZV_TEST_HOMESERVER_DIR")) {
        state.SkipWithError("no homeserver: set ZV_HOMESERVER_DIR to a running one (see the header)");
        return;
    }
    QElapsedTimer timer;
    // When the call screens' session heard the manager turn to incoming, before the bar presents the screen:
    // the screen's own share is the rest.
    qint64 incomingNs = -1;
    // The pair outlives the callee's screens and manager, which use its client.
    std::unique_ptr<Pair> pair;
    CalleeScreens callee;
    pair = makePair([&](Pair& made) {
        matrix::Client& client = *made.callee.client;
        test::FakeWebRTCService& media = made.callee.media;
        RoomServiceClock& clock = made.clock;
        callee.providers.overrideWith(callManagerProvider, [&client, &media, &clock](platform::state::Ref&) {
            return std::make_unique<CallManager>(std::make_unique<ClientCallChannel>(client), media, clock);
        });
        callee.session = std::make_unique<CallManagerSession>(callee.providers, nullptr);
        QObject::connect(callee.session.get(), &CallSession::stateChanged, [&](VanuCallState now) {
            if (now == VanuCallState::incoming)
                incomingNs = timer.nsecsElapsed();
        });
        callee.window = std::make_unique<QWidget>();
        callee.window->resize(420, 820);
        callee.window->show();
        CallScreenContext context;
        context.session = callee.session.get();
        callee.bar = std::make_unique<ActiveCallBar>(callee.window.get(), context);
    });
    FirstPaintWatch watch;
    watch.timer = &timer;
    qApp->installEventFilter(&watch);
    // One call: the time to the screen's first paint, none when it did not come; then the caller hangs up and
    // the screen closes.
    std::vector<double> screenParts;
    const auto runCall = [&]() -> std::optional<double> {
        incomingNs = -1;
        watch.paintedNs = -1;
        watch.armed = true;
        timer.start();
        pair->caller.voip->startVideoCall(pair->roomId, pair->callee.client->userId());
        const QString callId = pair->caller.voip->callId().value_or(QString());
        if (!test::waitUntil([&] { return watch.paintedNs >= 0; }, 30s))
            return std::nullopt;
        const double ms = double(watch.paintedNs) / 1e6;
        if (!incomingScreenShown(*callee.window) || callee.manager().callId() != callId || incomingNs < 0)
            return std::nullopt;
        screenParts.push_back(double(watch.paintedNs - incomingNs) / 1e6);
        pair->caller.voip->hangUp();
        if (!test::waitUntil([&] { return !IncomingCallPresenter::instance().isPresenting(); }, 30s))
            return std::nullopt;
        return ms;
    };
    runCall();  // the first call also shares the room key
    screenParts.clear();
    std::vector<double> shown;
    for (auto _ : state) {
        const std::optional<double> ms = runCall();
        if (!ms) {
            state.SkipWithError("the incoming call screen was not shown (or did not close) within 30 s");
            break;
        }
        state.SetIterationTime(*ms / 1000.0);
        shown.push_back(*ms);
    }
    qApp->removeEventFilter(&watch);
    state.counters["invite_to_screen_median_ms"] = percentile(shown, 0.5);
    state.counters["invite_to_screen_p95_ms"] = percentile(shown, 0.95);
    state.counters["incoming_state_to_screen_median_ms"] = percentile(screenParts, 0.5);
    callee.bar.reset();
    callee.window.reset();
    callee.manager().dispose();
    callee.session.reset();
    dispose(*pair);
}
BENCHMARK(BM_InviteToIncomingScreen)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zv::bench

int main(int argc, char** argv)
{
    // The callee's call screens are real widgets, drawn off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    zv::bench::useHomeAndHomeserver(home);
    return zv::bench::runBenchmarkProgram(argc, argv);
}
