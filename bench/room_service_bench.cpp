// The room service on a large account: a real client on a real store, fed the initial sync that
// generate_sync_fixture.py records (1,000 or 5,000 joined rooms, 20 events each) and then small syncs that each
// touch 20 rooms, all answered by an interceptor of the client's HTTP stack instead of a homeserver. The room
// service listens to the client as in the application; its timers run on a clock the benchmark moves.
//
// Figures (wall time of the main thread; the library's own sync processing is not part of them):
// - emission_after_sync: building and publishing the list after a sync touching 20 rooms (p50_ms, p99_ms);
// - rebuild_after_direct: the list after an m.direct sync dropped every record;
// - sort: ChatRoomSorter alone on the 5,000 records;
// - sync_handler: the room service's sync handler per update (20 rooms);
// - burst: 100 syncs over 2 s of the service's clock: emissions and the longest stall of one handler or emission;
// - records_mb: the heap that the records of all rooms hold.

#include "bench_application.h"
#include "core/matrix/rooms/chat_room_sorter.h"
#include "host/services/registrations.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "room_service_bench_account.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using zv::bench::Clock;
using zv::bench::ms;
using zv::bench::percentile;

namespace {

std::map<int, std::string> fixturePaths{{1000, ZV_ROOM_FIXTURE_1000}, {5000, ZV_ROOM_FIXTURE_5000}};

// One signed-in account holding the recorded rooms, with the room service attached.
struct Account : zv::bench::BenchAccount
{
    explicit Account(int roomCount)
        : BenchAccount(fixturePaths.at(roomCount))
    {
    }

    // A sync in which 20 rooms (spread over the account) each get one new message.
    QByteArray touchingTwentyRooms()
    {
        nlohmann::json join = nlohmann::json::object();
        ++round;
        for (int i = 0; i < 20; ++i) {
            const QString& roomId = roomIds[std::size_t((round * 37 + i * 101) % roomIds.size())];
            const std::string eventId = "$bench_" + std::to_string(round) + "_" + std::to_string(i);
            join[roomId.toStdString()] = {
                {"timeline", {{"events", {{{"event_id", eventId}, {"type", "m.room.message"},
                                 {"sender", "@guest1:bench.example.org"},
                                 {"origin_server_ts", 1800000000000 + round * 1000 + i},
                                 {"content", {{"msgtype", "m.text"}, {"body", "Tin nhắn mới số " + std::to_string(round)}}}}}},
                                 {"limited", false}}},
                {"unread_notifications", {{"notification_count", 1 + round % 3}, {"highlight_count", 0}}}};
        }
        return QByteArray::fromStdString(
            nlohmann::json{{"next_batch", "s_" + std::to_string(round)}, {"rooms", {{"join", join}}}}.dump());
    }

    int round = 0;
};

// The accounts go before the application object does.
std::map<int, std::unique_ptr<Account>> accounts;

Account& account(int rooms)
{
    auto& held = accounts[rooms];
    if (!held) {
        accounts.clear(); // one account at a time
        auto& fresh = accounts[rooms];
        fresh = std::make_unique<Account>(rooms);
        return *fresh;
    }
    return *held;
}

void BM_EmissionAfterSync(benchmark::State& state)
{
    Account& a = account(int(state.range(0)));
    std::vector<double> times;
    for (auto _ : state) {
        a.sync(a.touchingTwentyRooms()); // the handler drops the 20 records and asks for an emission
        const auto start = Clock::now();
        a.service->emitRoomList(true);
        const auto elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(ms(elapsed));
    }
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_EmissionAfterSync)->Arg(1000)->Arg(5000)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RebuildAfterDirect(benchmark::State& state)
{
    Account& a = account(int(state.range(0)));
    std::vector<double> times;
    int round = 0;
    for (auto _ : state) {
        ++round;
        const auto direct = nlohmann::json{{"next_batch", std::to_string(round)},
            {"account_data", {{"events", {{{"type", "m.direct"},
                {"content", {{"@guest1:bench.example.org", {a.roomIds[std::size_t(round) % a.roomIds.size()].toStdString()}}}}}}}}}};
        a.sync(QByteArray::fromStdString(direct.dump()));
        const auto start = Clock::now();
        benchmark::DoNotOptimize(a.service->getRooms());
        const auto elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(ms(elapsed));
    }
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_RebuildAfterDirect)->Arg(1000)->Arg(5000)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SortAlone(benchmark::State& state)
{
    Account& a = account(int(state.range(0)));
    const auto rooms = a.service->getRooms();
    std::vector<double> times;
    for (auto _ : state) {
        auto copy = rooms;
        const auto start = Clock::now();
        zv::ChatRoomSorter::sort(copy, zv::ChatRoomSortOptions{});
        const auto elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(ms(elapsed));
    }
    state.counters["rooms"] = double(rooms.size());
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_SortAlone)->Arg(5000)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SyncHandlerPerUpdate(benchmark::State& state)
{
    Account& a = account(int(state.range(0)));
    std::vector<double> times;
    for (auto _ : state) {
        const auto update = nlohmann::json::parse(a.touchingTwentyRooms().toStdString());
        const auto start = Clock::now();
        a.service->handleSyncUpdate(update);
        const auto elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        times.push_back(ms(elapsed));
        a.clock->advance(1s); // the emission the update asked for, outside the measure
    }
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["p99_ms"] = percentile(times, 0.99);
}
BENCHMARK(BM_SyncHandlerPerUpdate)->Arg(1000)->Arg(5000)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// 100 syncs 20 ms apart on the service's clock: each sync's handler and each emission is one task of the main
// thread; the longest of them is the stall.
void BM_BurstOf100UpdatesIn2s(benchmark::State& state)
{
    Account& a = account(int(state.range(0)));
    double emissions = 0;
    double longest = 0;
    for (auto _ : state) {
        std::vector<nlohmann::json> updates;
        for (int i = 0; i < 100; ++i)
            updates.push_back(nlohmann::json::parse(a.touchingTwentyRooms().toStdString()));
        a.clock->advance(1s);
        const auto before = a.service->emissionCount();
        double stall = 0;
        for (const auto& update : updates) {
            auto start = Clock::now();
            a.service->handleSyncUpdate(update);
            stall = std::max(stall, ms(Clock::now() - start));
            start = Clock::now();
            a.clock->advance(20ms); // fires an emission when one falls due
            stall = std::max(stall, ms(Clock::now() - start));
        }
        emissions = double(a.service->emissionCount() - before);
        longest = stall;
        a.clock->advance(1s);
    }
    state.counters["emissions"] = emissions;
    state.counters["longest_stall_ms"] = longest;
}
BENCHMARK(BM_BurstOf100UpdatesIn2s)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The heap held by the records of every room: the list built from scratch after every record was dropped.
void BM_RecordsMemory(benchmark::State& state)
{
    Account& a = account(int(state.range(0)));
    double megabytes = 0;
    for (auto _ : state) {
        a.sync(R"({"next_batch":"mem","account_data":{"events":[{"type":"m.direct","content":{}}]}})");
        a.service->getRooms(); // warms what the library reads lazily (state, last events)
        a.sync(R"({"next_batch":"mem2","account_data":{"events":[{"type":"m.direct","content":{}}]}})");
        malloc_trim(0);
        const auto before = mallinfo2().uordblks;
        auto rooms = a.service->getRooms();
        const auto after = mallinfo2().uordblks;
        benchmark::DoNotOptimize(rooms);
        // The records are held twice meanwhile: in the service's cache and in the returned list.
        megabytes = double(after - before) / 2.0 / (1024.0 * 1024.0);
    }
    state.counters["records_mb"] = megabytes;
}
BENCHMARK(BM_RecordsMemory)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return zv::bench::runBenchmarkProgram(argc, argv, {.release = [] { accounts.clear(); }});
}
