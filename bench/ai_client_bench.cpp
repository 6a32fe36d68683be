// The language-model client and its usage accounting: how soon a streamed piece reaches the caller, how many
// pieces a second the stream reader and the usage recorder pass on, how soon a failed candidate gives way to the
// next, what a long run of calls costs the usage log, and how fast the usage report sums the log.
//
// The vendor is the protocol double of the tests (tests/support/fault_server) on 127.0.0.1, on a thread of its own
// so that the moments it notes are those of the wire, not of the client's event loop; the usage log is a
// real preferences file in a temporary folder; the clock is fixed.
//
// Figures (counters):
// - FirstPiece: 200 streamed requests, each first piece written by the double 20 ms after the headers; the time
//   from the double handing the piece to its connection to the caller's chunk signal: first_piece_median_ms,
//   first_piece_p99_ms.
// - PiecesThroughClient: one streamed reply of 20,000 pieces (in the recorded shape of the local model server)
//   read by the client through the usage recorder, from the request to the end: pieces_per_second.
// - PiecesThroughSplitterAndRecorder: the same body in 4 KiB chunks handed in memory to the stream splitter, the
//   piece reader and the recorder's per-chunk count, then the usage figures read from its tail:
//   pieces_per_second (no network).
// - FallbackSwitch/refused and /500: a whole request whose primary is refused (nothing listens) or answers 500,
//   and whose backup answers: the time from the failure (for 500: the double handing the reply to its connection;
//   refused: the call) to the backup's request arriving at the double: switch_median_ms, switch_p99_ms.
// - UsageLogBursts: a log already holding 5,000 events, then 100,000 records in 100 bursts of 1,000 (each burst
//   handed over in one turn of the event loop, then waited for): all are booked, the newest 5,000 kept;
//   ms_per_burst, max_writes_per_burst (one changes() signal per write), booked, kept.
// - UsageReport/5000 and /100000: AIUsageReport::from(events, 90) over a log of that many events spread over 90
//   days: ms_per_report.
//
// Build and run (Release, two cores):
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_BENCH=ON
//   cmake --build build-release --target ai_client_bench
//   QT_QPA_PLATFORM=offscreen taskset -c 5,6 build-release/bench/ai_client_bench

#include "bench/bench_statistics.h"
#include "core/ai/ai_usage.h"
#include "core/ai/ai_usage_recorder.h"
#include "core/ai/ai_usage_service.h"
#include "core/ai/http_direct_ai_client.h"
#include "host/services/settings_preferences.h"
#include "platform/http/http_client.h"
#include "tests/core/ai/recorded_openai_replies.h"
#include "tests/support/fault_server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using zv::AIConfig;
using zv::AIFeature;
using zv::AIUsageEvent;
using zv::AIUsageService;
using zv::DirectAIMessage;
using zv::test::FaultReply;
using zv::test::FaultServer;

const QDateTime kNow(QDate(2026, 12, 17), QTime(15, 30));
const QString kUser = u"@bench:hs.test"_s;

QByteArray pieceLine(int i)
{
    return zv::test::recordedPiece(" piece" + QByteArray::number(i % 1000));
}

QByteArray lastLines()
{
    return zv::test::recordedLastChunk(std::pair{13, 20000}) + "data: [DONE]\n\n";
}

double msSince(const std::chrono::steady_clock::time_point& start, const std::chrono::steady_clock::time_point& end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The protocol double on a thread of its own, so that what it sees of the wire does not wait for the client's
// event loop: the moments it notes (on its thread) are those of the wire.
class Double
{
public:
    using Moment = std::optional<std::chrono::steady_clock::time_point>;

    Double()
    {
        anchor_.moveToThread(&thread_);
        thread_.start();
        onThread([this] {
            server_ = new FaultServer();
            QObject::connect(server_, &FaultServer::chunkWritten, server_, [this] {
                if (!written_)
                    written_ = std::chrono::steady_clock::now();
            });
            QObject::connect(server_, &FaultServer::requestReceived, server_, [this] {
                if (!requested_ && !nextPrefix_.isEmpty()
                    && server_->requests().back().target.startsWith(nextPrefix_))
                    requested_ = std::chrono::steady_clock::now();
            });
            baseUrl_ = server_->url(QString()).toString();
        });
    }
    ~Double()
    {
        onThread([this] { delete server_; });
        thread_.quit();
        thread_.wait();
    }

    QString url(const QString& path) const { return baseUrl_ + path; }
    void on(const QByteArray& path, FaultReply reply)
    {
        onThread([this, path, reply] { server_->on(path, reply); });
    }
    // Forgets the moments noted; from now on the first request for a path starting with `nextPrefix` is noted.
    void reset(const QByteArray& nextPrefix = {})
    {
        onThread([this, nextPrefix] {
            written_.reset();
            requested_.reset();
            nextPrefix_ = nextPrefix;
        });
    }
    // The first body chunk handed to a connection since reset().
    Moment firstWritten() { return noted(written_); }
    // The first request for the prefix given to reset().
    Moment nextRequested() { return noted(requested_); }

private:
    template <class F>
    void onThread(F f)
    {
        QMetaObject::invokeMethod(&anchor_, std::move(f), Qt::BlockingQueuedConnection);
    }
    Moment noted(const Moment& moment)
    {
        Moment value;
        onThread([&] { value = moment; });
        return value;
    }

    QThread thread_;
    QObject anchor_;
    FaultServer* server_ = nullptr;
    QString baseUrl_;
    Moment written_;
    Moment requested_;
    QByteArray nextPrefix_;
};

// A client over a real HTTP client with the usage recorder, booking into a log in a temporary folder.
struct ClientRig
{
    QTemporaryDir folder;
    std::shared_ptr<zv::host::SettingsPreferences> preferences =
        std::make_shared<zv::host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
    std::shared_ptr<AIUsageService> usage = std::make_shared<AIUsageService>(
        [shared = preferences] { return zv::platform::prefs::Preferences(shared); }, [] { return kNow; });
    std::shared_ptr<zv::AIUsageRecorder> recorder = std::make_shared<zv::AIUsageRecorder>(
        *usage, [] { return std::optional<QString>(kUser); }, [] { return kNow; });
    std::shared_ptr<zv::platform::http::HttpClient> http = std::make_shared<zv::platform::http::HttpClient>();
    std::shared_ptr<zv::HttpDirectAIClient> client = std::make_shared<zv::HttpDirectAIClient>(http);
    Double server;

    ClientRig()
    {
        http->addInterceptor(recorder);
        zv::AIDeployment deployment;
        deployment.builtInBaseUrl = server.url(u"/builtin/v1"_s);
        zv::AIDeployment::install(deployment);
    }
    ~ClientRig() { zv::AIDeployment::reset(); }

    AIConfig custom(const QString& path) const
    {
        AIConfig config;
        config.provider = zv::AIProvider::custom;
        config.baseUrl = server.url(path);
        config.model = u"bench"_s;
        config.enableAutoFallback = false;
        return config;
    }

    static std::vector<DirectAIMessage> hello()
    {
        DirectAIMessage message;
        message.role = u"user"_s;
        message.content = u"Xin chào"_s;
        return {message};
    }

    // Runs the event loop until `stream` ends.
    static void drain(const zv::AiTextStreamPtr& stream)
    {
        QEventLoop loop;
        QObject::connect(stream.get(), &zv::AiTextStream::completed, &loop, &QEventLoop::quit);
        QObject::connect(stream.get(), &zv::AiTextStream::failed, &loop, &QEventLoop::quit);
        QObject::connect(stream.get(), &zv::AiTextStream::canceled, &loop, &QEventLoop::quit);
        if (!stream->isOver())
            loop.exec();
    }
};

void FirstPiece(benchmark::State& state)
{
    ClientRig rig;
    FaultReply reply;
    reply.headers = {{"content-type", "text/event-stream"}};
    reply.chunks = {{20ms, pieceLine(1)}, {5ms, lastLines()}};
    rig.server.on("/v1/chat/completions", reply);
    std::vector<double> samples;
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < 200; ++i) {
            rig.server.reset();
            Double::Moment heard;
            zv::AiTextStreamPtr stream = rig.client->chatStream(rig.custom(u"/v1"_s), ClientRig::hello());
            QObject::connect(stream.get(), &zv::AiTextStream::chunk, [&heard](const QString&) {
                if (!heard)
                    heard = std::chrono::steady_clock::now();
            });
            ClientRig::drain(stream);
            const Double::Moment written = rig.server.firstWritten();
            if (written && heard)
                samples.push_back(msSince(*written, *heard));
        }
    }
    state.counters["first_piece_median_ms"] = zv::bench::percentile(samples, 0.5);
    state.counters["first_piece_p99_ms"] = zv::bench::percentile(samples, 0.99);
    state.counters["samples"] = double(samples.size());
}
BENCHMARK(FirstPiece)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int kPieces = 20000;

QByteArray longStream()
{
    QByteArray body = zv::test::recordedRoleDelta();
    for (int i = 0; i < kPieces; ++i)
        body += pieceLine(i);
    return body + lastLines();
}

void PiecesThroughClient(benchmark::State& state)
{
    ClientRig rig;
    rig.server.on("/v1/chat/completions", FaultReply::body(200, longStream(), "text/event-stream"));
    qint64 pieces = 0;
    double seconds = 0;
    for (auto _ : state) {
        int heard = 0;
        const auto start = std::chrono::steady_clock::now();
        zv::AiTextStreamPtr stream = rig.client->chatStream(rig.custom(u"/v1"_s), ClientRig::hello());
        QObject::connect(stream.get(), &zv::AiTextStream::chunk, [&heard](const QString&) { ++heard; });
        ClientRig::drain(stream);
        seconds += msSince(start, std::chrono::steady_clock::now()) / 1000;
        pieces += heard;
    }
    state.counters["pieces_per_second"] = seconds > 0 ? double(pieces) / seconds : 0;
    state.counters["pieces_per_request"] = double(pieces) / double(state.iterations());
}
BENCHMARK(PiecesThroughClient)->Unit(benchmark::kMillisecond)->Iterations(5);

void PiecesThroughSplitterAndRecorder(benchmark::State& state)
{
    const QByteArray body = longStream();
    qint64 pieces = 0;
    for (auto _ : state) {
        zv::SseSplitter splitter;
        QStringDecoder decoder(QStringDecoder::Utf8);
        qint64 contentChars = 0;
        QByteArray tail;
        for (qsizetype at = 0; at < body.size(); at += 4096) {
            const QByteArray chunk = body.mid(at, 4096);
            contentChars += zv::AIUsageRecorder::countContentChars(chunk);
            tail += chunk;
            if (tail.size() > 65536)
                tail = tail.right(65536);
            for (const QString& payload : splitter.feed(decoder.decode(chunk)))
                if (zv::HttpDirectAIClient::pieceOf(zv::AIProvider::custom, payload))
                    ++pieces;
        }
        for (const QString& payload : splitter.finish())
            if (zv::HttpDirectAIClient::pieceOf(zv::AIProvider::custom, payload))
                ++pieces;
        benchmark::DoNotOptimize(zv::AIUsageRecorder::parseUsage(QString::fromUtf8(tail)));
        benchmark::DoNotOptimize(contentChars);
    }
    state.counters["pieces_per_second"] = benchmark::Counter(double(pieces), benchmark::Counter::kIsRate);
}
BENCHMARK(PiecesThroughSplitterAndRecorder)->Unit(benchmark::kMillisecond);

void FallbackSwitch(benchmark::State& state)
{
    const bool refused = state.range(0) == 0;
    ClientRig rig;
    rig.server.on("/p/v1/chat/completions", FaultReply::body(500, R"({"error":{"message":"down"}})",
                                                             "application/json"));
    rig.server.on("/b/v1/chat/completions",
                  FaultReply::body(200, R"({"choices":[{"message":{"content":"ok"}}]})", "application/json"));
    AIConfig config = rig.custom(u"/p/v1"_s);
    if (refused)
        config.baseUrl = u"http://127.0.0.1:1/v1"_s;
    config.enableAutoFallback = true;
    config.backups = {zv::AIProviderBackup{u"b"_s, u"b"_s, zv::AIProvider::custom, {},
                                           rig.server.url(u"/b/v1"_s), u"m"_s, true}};
    std::vector<double> samples;
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < 200; ++i) {
            rig.server.reset("/b/");
            const auto start = std::chrono::steady_clock::now();
            bool done = false;
            QEventLoop loop;
            auto run = [&]() -> QCoro::Task<void> {
                try {
                    co_await rig.client->chat(config, ClientRig::hello());
                } catch (...) {
                }
                done = true;
                loop.quit();
            };
            auto running = run();
            if (!done)
                loop.exec();
            const Double::Moment failedAt = refused ? Double::Moment(start) : rig.server.firstWritten();
            const Double::Moment nextAt = rig.server.nextRequested();
            if (failedAt && nextAt)
                samples.push_back(msSince(*failedAt, *nextAt));
        }
    }
    state.counters["switch_median_ms"] = zv::bench::percentile(samples, 0.5);
    state.counters["switch_p99_ms"] = zv::bench::percentile(samples, 0.99);
    state.counters["samples"] = double(samples.size());
}
BENCHMARK(FallbackSwitch)->Arg(0)->Arg(1)->ArgName("refused0_500_1")->Unit(benchmark::kMillisecond)->Iterations(1);

AIUsageEvent eventAt(const QDateTime& at, int i)
{
    AIUsageEvent event;
    event.at = at;
    event.provider = i % 3 == 0 ? u"openai"_s : (i % 3 == 1 ? u"gemini"_s : u"custom"_s);
    event.model = u"gpt-4o-mini"_s;
    event.feature = static_cast<AIFeature>(i % 10);
    event.outcome = i % 17 == 0 ? zv::AIUsageOutcome::error : zv::AIUsageOutcome::success;
    event.inputTokens = 120 + i % 50;
    event.outputTokens = 300 + i % 70;
    event.estimated = i % 5 == 0;
    event.durationMs = 800 + i % 400;
    event.statusCode = 200;
    return event;
}

void UsageLogBursts(benchmark::State& state)
{
    constexpr int kBursts = 100;
    constexpr int kBurst = 1000;
    double perBurstMs = 0;
    int maxWrites = 0;
    std::size_t kept = 0;
    qint64 booked = 0;
    bool newestKept = false;
    for (auto _ : state) {
        QTemporaryDir folder;
        auto preferences = std::make_shared<zv::host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s));
        {
            nlohmann::ordered_json stored = nlohmann::ordered_json::array();
            for (int i = 0; i < AIUsageService::kMaxEvents; ++i)
                stored.push_back(eventAt(kNow.addSecs(-200000 + i), i).toJson());
            zv::platform::prefs::Preferences(preferences).setRawString(AIUsageService::storageKeyFor(kUser),
                                                                       stored.dump());
        }
        AIUsageService service([preferences] { return zv::platform::prefs::Preferences(preferences); },
                               [] { return kNow; });
        int writes = 0;
        QObject::connect(&service, &AIUsageService::changes, [&writes](const QString&) { ++writes; });
        const auto start = std::chrono::steady_clock::now();
        for (int burst = 0; burst < kBursts; ++burst) {
            writes = 0;
            std::vector<QCoro::Task<void>> records;
            records.reserve(kBurst);
            for (int i = 0; i < kBurst; ++i) {
                const int n = burst * kBurst + i;
                records.push_back(service.record(kUser, eventAt(kNow.addSecs(-100000 + n), n)));
            }
            QEventLoop loop;
            bool done = false;
            auto wait = [&]() -> QCoro::Task<void> {
                co_await service.load(kUser);
                done = true;
                loop.quit();
            };
            auto waiting = wait();
            if (!done)
                loop.exec();
            booked += kBurst;
            maxWrites = std::max(maxWrites, writes);
        }
        perBurstMs = msSince(start, std::chrono::steady_clock::now()) / kBursts;
        AIUsageService reread([preferences] { return zv::platform::prefs::Preferences(preferences); },
                              [] { return kNow; });
        std::vector<AIUsageEvent> events;
        QEventLoop loop;
        auto read = [&]() -> QCoro::Task<void> {
            events = co_await reread.load(kUser);
            loop.quit();
        };
        auto reading = read();
        if (events.empty())
            loop.exec();
        kept = events.size();
        const int last = kBursts * kBurst - 1;
        newestKept = !events.empty() && events.back().at == kNow.addSecs(-100000 + last)
            && events.front().at == kNow.addSecs(-100000 + last - AIUsageService::kMaxEvents + 1);
    }
    state.counters["ms_per_burst"] = perBurstMs;
    state.counters["max_writes_per_burst"] = maxWrites;
    state.counters["booked"] = double(booked) / double(state.iterations());
    state.counters["kept"] = double(kept);
    state.counters["newest_kept"] = newestKept ? 1 : 0;
}
BENCHMARK(UsageLogBursts)->Unit(benchmark::kMillisecond)->Iterations(1);

void UsageReport(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<AIUsageEvent> events;
    events.reserve(std::size_t(count));
    // Oldest first over the last 90 days, as the log holds them.
    const qint64 span = 90LL * 24 * 3600;
    for (int i = 0; i < count; ++i)
        events.push_back(eventAt(kNow.addSecs(-span + span * i / count), i));
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        zv::AIUsageReport report = zv::AIUsageReport::from(events, 90, kNow);
        samples.push_back(msSince(start, std::chrono::steady_clock::now()));
        benchmark::DoNotOptimize(report);
    }
    state.counters["ms_per_report_median"] = zv::bench::percentile(samples, 0.5);
    state.counters["ms_per_report_p99"] = zv::bench::percentile(samples, 0.99);
}
BENCHMARK(UsageReport)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
