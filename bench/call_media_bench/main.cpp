#include "core/voip_media/engine_webrtc_service.h"
#include "platform/async/event_wait.h"
#include "platform/webrtc/gst_webrtc_engine.h"

#include <QFile>
#include <QGuiApplication>
#include <QMessageAuthenticationCode>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

using namespace Qt::StringLiterals;
using namespace zv;

namespace {

platform::webrtc::GstWebRtcEngine& engine()
{
    static platform::webrtc::GstWebRtcEngine gst;
    return gst;
}

// The engine capturing one side's pattern and tone.
class SideEngine final : public platform::webrtc::WebRtcEngine
{
public:
    explicit SideEngine(QByteArray sources) : sources_(std::move(sources)) {}
    QFuture<MediaStreamPtr> getUserMedia(const nlohmann::json& constraints) override
    {
        qputenv("ZV_WEBRTC_TEST_SOURCES", sources_);
        return engine().getUserMedia(constraints);
    }
    QFuture<MediaStreamPtr> getDisplayMedia(const nlohmann::json& constraints) override
    {
        return engine().getDisplayMedia(constraints);
    }
    MediaStreamPtr createLocalMediaStream(const QString& label) override { return engine().createLocalMediaStream(label); }
    platform::webrtc::PeerConnectionPtr createPeerConnection(const platform::webrtc::RtcConfiguration& configuration) override
    {
        return engine().createPeerConnection(configuration);
    }
    void setSpeakerphoneOn(bool) override {}

private:
    QByteArray sources_;
};

template <class T>
T await(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
    };
    auto running = runner();
    while (!value && !error)
        platform::async::processEventsFor(std::chrono::milliseconds(1));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

void await(QCoro::Task<void> task)
{
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    auto running = runner();
    while (!done)
        platform::async::processEventsFor(std::chrono::milliseconds(1));
}

struct Side
{
    Side(QByteArray sources, nlohmann::json ice)
        : engine(std::move(sources)),
          service({.engine = [this]() -> platform::webrtc::WebRtcEngine& { return engine; },
              .iceConfiguration = [ice]() -> QCoro::Task<nlohmann::json> { co_return ice; },
              .turnCredentials = nullptr})
    {
        service.onIceCandidate = [this](const IceCandidate& candidate) {
            if (other)
                other->service.addIceCandidate(candidate);
        };
    }
    SideEngine engine;
    EngineWebRTCService service;
    Side* other = nullptr;
};

// One call; the time from the callee's answer to a decoded remote frame on both sides.
std::chrono::duration<double> answerToFirstFrames(const nlohmann::json& ice)
{
    Side caller("red:440", ice);
    Side callee("blue:660", ice);
    caller.other = &callee;
    callee.other = &caller;
    const SessionDescription offer = await(caller.service.createOffer(true));
    const auto start = std::chrono::steady_clock::now();
    const SessionDescription answer = await(callee.service.createAnswer(offer, true));
    await(caller.service.setRemoteDescription(answer));
    const auto deadline = start + std::chrono::seconds(20);
    while (!(caller.service.remoteRenderer().hasFrame() && callee.service.remoteRenderer().hasFrame())) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("no picture within 20 s");
        platform::async::processEventsFor(std::chrono::milliseconds(1));
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    await(caller.service.hangUp());
    await(callee.service.hangUp());
    return elapsed;
}

void runCalls(benchmark::State& state, const nlohmann::json& ice)
{
    for (auto _ : state) {
        try {
            state.SetIterationTime(answerToFirstFrames(ice).count());
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
}

void BM_AnswerToFirstRemoteFrame_Direct(benchmark::State& state)
{
    runCalls(state, {{"iceServers", nlohmann::json::array()}});
}

// Credentials of the test relay made as the homeserver makes them: "<expiry>:<user>", HMAC-SHA1 of it.
std::optional<nlohmann::json> relayOnlyConfiguration()
{
    const QString dir = qEnvironmentVariable("ZV_BENCH_HOMESERVER_DIR");
    QFile port(dir + u"/turn_port"_s);
    QFile secret(dir + u"/turn_shared_secret"_s);
    if (dir.isEmpty() || !port.open(QIODevice::ReadOnly) || !secret.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray username = QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600) + ":@bench:localhost";
    const QByteArray password =
        QMessageAuthenticationCode::hash(username, secret.readAll().trimmed(), QCryptographicHash::Sha1).toBase64();
    // The two URIs the homeserver hands out for the relay.
    const std::string address = "turn:127.0.0.1:" + port.readAll().trimmed().toStdString();
    const nlohmann::json urls = {address + "?transport=udp", address + "?transport=tcp"};
    return nlohmann::json {
        {"iceServers", {{{"urls", urls}, {"username", username.toStdString()}, {"credential", password.toStdString()}}}},
        {"iceTransportPolicy", "relay"},
    };
}

void BM_AnswerToFirstRemoteFrame_RelayOnly(benchmark::State& state)
{
    const auto ice = relayOnlyConfiguration();
    if (!ice) {
        state.SkipWithError("set ZV_BENCH_HOMESERVER_DIR to a homeserver with TURN settings and run test-coturn");
        return;
    }
    runCalls(state, *ice);
}

double residentMiB()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0;
}

// Resident memory after the first, the tenth and the twentieth call, and the threads left running after the first
// and the last (a pipeline left behind keeps its streaming threads).
void BM_TwentyCallsInARow(benchmark::State& state)
{
    const nlohmann::json ice = {{"iceServers", nlohmann::json::array()}};
    for (auto _ : state) {
        double afterFirst = 0;
        for (int call = 0; call < 20; ++call) {
            answerToFirstFrames(ice);
            platform::async::processEventsFor(std::chrono::milliseconds(20));
            if (call == 0)
                afterFirst = residentMiB();
            if (call == 9)
                state.counters["rss_after_10_MiB"] = residentMiB();
            if (call == 0 || call == 19) {
                QFile status(u"/proc/self/status"_s);
                status.open(QIODevice::ReadOnly);
                for (const QByteArray& line : status.readAll().split('\n'))
                    if (line.startsWith("Threads:"))
                        state.counters[call == 0 ? "threads_after_first" : "threads_after_20"] = line.mid(8).trimmed().toDouble();
            }
        }
        state.counters["rss_after_first_MiB"] = afterFirst;
        state.counters["rss_after_20_MiB"] = residentMiB();
        state.counters["growth_MiB"] = residentMiB() - afterFirst;
    }
}

} // namespace

BENCHMARK(BM_AnswerToFirstRemoteFrame_Direct)->UseManualTime()->Iterations(1)->Repetitions(15)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("p95", [](const std::vector<double>& v) {
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<size_t>(0.95 * (sorted.size() - 1))];
    });
BENCHMARK(BM_AnswerToFirstRemoteFrame_RelayOnly)->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwentyCallsInARow)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
