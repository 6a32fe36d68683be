// Sending from an open busy room: the time from sendTextMessage to the first list the room publishes that
// holds the new message (its local echo), while the server holds the send, on a real client and store fed the
// recording that generate_sync_fixture.py --mixed-events writes (one group room whose timeline the service has
// opened and loaded back to 1,000 events, and 20 other rooms).
//
// Figures (wall time of the main thread):
// - echo: one send's call to its echo list, each send answered before the next (p50_ms, p99_ms);
// - pass_alone: one rebuild of the open room, for comparison (a send causes two: one when the library shows the
//   echo, one when the echo is stored);
// - echo_during_sync: the same while a sync of 500 new events of 20 other rooms is being applied, started right
//   after the send (p50_ms, p99_ms; sync_call_p50_ms: the part of the sync that ran inside the call starting it).
// Other parts of this program live in room_send_bench_*.cpp beside it (one file per measured path).

#include "bench_application.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/room_timelines.h"
#include "host/services/registrations.h"
#include "platform/matrix/timeline/timeline.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "room_service_bench_account.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kRoom = u"!mixed:bench.example.org"_s;
constexpr std::size_t kLoadedEvents = 1000;
using zv::bench::Clock;
using zv::bench::ms;
using zv::bench::percentile;

// The account with the busy room open on screen, its timeline loaded back to 1,000 events.
struct OpenRoom
{
    OpenRoom()
        : account(ZV_SEND_ROOM_FIXTURE)
    {
        zv::RoomTimelines& timelines = account.service->timelines();
        QObject::connect(&timelines, &zv::RoomTimelines::timelineChanged, &timelines,
            [this](const QString& roomId, const std::vector<zv::TimelineMessage>& messages) {
                if (roomId != kRoom || waitingFor.isEmpty())
                    return;
                for (const auto& message : messages) {
                    if (message.body == waitingFor) {
                        echoListAt = Clock::now();
                        waitingFor.clear();
                        return;
                    }
                }
            });
        timelines.setOpenRoomId(kRoom);
        lease = timelines.getTimelineStream(kRoom);
        const auto deadline = Clock::now() + 30s;
        while (!timelines.hasOpenTimeline(kRoom) && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        timeline = timelines.openTimeline(kRoom);
        if (!timeline) {
            std::fprintf(stderr, "the room's timeline did not open\n");
            std::exit(2);
        }
        while (timeline->events().size() < kLoadedEvents && timeline->canRequestHistory()) {
            const std::size_t before = timeline->events().size();
            auto loading = timeline->requestHistory(int(kLoadedEvents - before));
            QCoro::waitFor(loading);
            if (timeline->events().size() == before)
                break;
        }
        if (timeline->events().size() < kLoadedEvents) {
            std::fprintf(stderr, "the room's timeline holds %zu events, not %zu\n", timeline->events().size(),
                kLoadedEvents);
            std::exit(2);
        }
        account.clock->advance(2s);
        account.server->holdSends = true;
    }

    // Sends one text and returns the time until the room published a list holding it; then lets the server
    // answer and waits for the send to end. With a sync body, that sync is applied right after the call.
    double sendOnce(std::optional<QByteArray> concurrentSync = std::nullopt)
    {
        ++round;
        const QString text = u"Tin nhắn thử số "_s + QString::number(round);
        waitingFor = text;
        bool done = false;
        const auto started = Clock::now();
        auto sending = [](zv::RoomSends& sends, QString roomId, QString body, bool& finished) -> QCoro::Task<void> {
            try {
                co_await sends.sendTextMessage(roomId, body);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "send failed: %s\n", error.what());
                std::exit(2);
            }
            finished = true;
        }(account.service->sends(), kRoom, text, done);
        std::optional<QCoro::Task<void>> syncing;
        if (concurrentSync) {
            account.server->syncs.push_back(*concurrentSync);
            const auto syncStarted = Clock::now();
            syncing.emplace(account.client->oneShotSync(60s));
            syncCallMs = ms(Clock::now() - syncStarted);
        }
        const auto deadline = Clock::now() + 30s;
        while (!waitingFor.isEmpty() && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!waitingFor.isEmpty()) {
            std::fprintf(stderr, "no list held the echo\n");
            std::exit(2);
        }
        const double latency = ms(echoListAt - started);
        if (syncing)
            QCoro::waitFor(*syncing);
        account.server->releaseSends();
        while (!done && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The room's pending rebuilds and the library's follow-ups settle before the next round.
        account.clock->advance(1s);
        return latency;
    }

    // A sync of `count` new text messages from the other members, spread over the account's other rooms (so
    // that the open room keeps its size from one round to the next).
    QByteArray syncOf(int count)
    {
        std::vector<QString> others;
        for (const QString& id : account.roomIds) {
            if (id != kRoom)
                others.push_back(id);
        }
        nlohmann::json join = nlohmann::json::object();
        for (int i = 0; i < count; ++i) {
            ++syncRound;
            const std::string roomId = others.at(std::size_t(i) % others.size()).toStdString();
            if (!join.contains(roomId))
                join[roomId] = {{"timeline", {{"events", nlohmann::json::array()}, {"limited", false}}}};
            join[roomId]["timeline"]["events"].push_back({{"event_id", "$burst_" + std::to_string(syncRound)},
                {"type", "m.room.message"}, {"sender", "@guest2:bench.example.org"},
                {"origin_server_ts", 1800000000000 + syncRound * 10},
                {"content", {{"msgtype", "m.text"}, {"body", "Tin nhắn đến số " + std::to_string(syncRound)}}}});
        }
        return QByteArray::fromStdString(nlohmann::json{{"next_batch", "burst_" + std::to_string(syncRound)},
            {"rooms", {{"join", join}}}}.dump());
    }

    zv::bench::BenchAccount account;
    std::unique_ptr<zv::RoomTimelines::Lease> lease;
    matrix::Timeline* timeline = nullptr;
    QString waitingFor;
    Clock::time_point echoListAt;
    // The part of the last concurrent sync that ran inside the call starting it (before any event-loop turn).
    double syncCallMs = 0;
    int round = 0;
    int syncRound = 0;
};

std::unique_ptr<OpenRoom> room;

OpenRoom& openRoom()
{
    if (!room)
        room = std::make_unique<OpenRoom>();
    return *room;
}

void BM_Echo(benchmark::State& state)
{
    OpenRoom& open = openRoom();
    std::vector<double> latencies;
    for (auto _ : state) {
        const double latency = open.sendOnce();
        latencies.push_back(latency);
        state.SetIterationTime(latency / 1000.0);
    }
    state.counters["p50_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
}
BENCHMARK(BM_Echo)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// The rebuild of the open room alone, for comparison: an echo costs at least one.
void BM_PassAlone(benchmark::State& state)
{
    OpenRoom& open = openRoom();
    std::vector<double> latencies;
    for (auto _ : state) {
        const auto started = Clock::now();
        open.account.service->timelines().processAndEmitTimeline(kRoom);
        const double latency = ms(Clock::now() - started);
        latencies.push_back(latency);
        state.SetIterationTime(latency / 1000.0);
    }
    state.counters["p50_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
}
BENCHMARK(BM_PassAlone)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EchoDuringSync(benchmark::State& state)
{
    OpenRoom& open = openRoom();
    std::vector<double> latencies;
    std::vector<double> syncCalls;
    for (auto _ : state) {
        const QByteArray sync = open.syncOf(500);
        const double latency = open.sendOnce(sync);
        latencies.push_back(latency);
        syncCalls.push_back(open.syncCallMs);
        state.SetIterationTime(latency / 1000.0);
    }
    state.counters["sync_call_p50_ms"] = percentile(syncCalls, 0.5);
    state.counters["p50_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
}
BENCHMARK(BM_EchoDuringSync)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// Drops what the media figures keep for their whole run (room_send_bench/media_bench.cpp).
void releaseRoomSendMediaBench();

int main(int argc, char** argv)
{
    return zv::bench::runBenchmarkProgram(argc, argv, {.release = [] {
        room.reset();
        releaseRoomSendMediaBench();
    }});
}
