// The per-account Matrix store under the load of a large account: an initial sync of 1,000 joined rooms with
// 20 timeline events each (plus their important state) written in one batch, and a restart that lists the
// rooms with their important state and room account data, as the room list needs them before the first sync.

#include "platform/crypto/random.h"
#include "platform/matrix/store/matrix_store.h"

#include "bench_database_factory.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRooms = 1000;
constexpr int kEventsPerRoom = 20;

struct SyncRoom
{
    QString roomId;
    nlohmann::json state;
    nlohmann::json timeline;
    nlohmann::json tags;
};

// What a sync processor hands the store for one initial sync: parsed JSON, room by room.
std::vector<SyncRoom> initialSync()
{
    std::vector<SyncRoom> rooms;
    rooms.reserve(kRooms);
    for (int r = 0; r < kRooms; ++r) {
        const std::string roomId = "!room" + std::to_string(r) + ":bench.example.org";
        const auto stateEvent = [&](const std::string& type, const std::string& key, nlohmann::json content) {
            return nlohmann::json{{"event_id", "$" + type + std::to_string(r)},
                                  {"type", type},
                                  {"state_key", key},
                                  {"sender", "@owner:bench.example.org"},
                                  {"origin_server_ts", 1700000000000LL},
                                  {"content", std::move(content)}};
        };
        SyncRoom room{QString::fromStdString(roomId), nlohmann::json::array(), nlohmann::json::array(),
                      {{"tags", {{"m.favourite", {{"order", 0.5}}}}}}};
        room.state.push_back(stateEvent("m.room.create", "", {{"room_version", "11"}, {"creator", "@owner:bench.example.org"}}));
        room.state.push_back(stateEvent("m.room.name", "", {{"name", "Room number " + std::to_string(r)}}));
        room.state.push_back(stateEvent("m.room.topic", "", {{"topic", "What room " + std::to_string(r) + " is about"}}));
        room.state.push_back(stateEvent("m.room.join_rules", "", {{"join_rule", "invite"}}));
        room.state.push_back(stateEvent("m.room.power_levels", "",
                                        {{"users", {{"@owner:bench.example.org", 100}}}, {"users_default", 0}}));
        for (int e = 0; e < kEventsPerRoom; ++e) {
            nlohmann::json event = {
                {"event_id", "$event" + std::to_string(r) + "_" + std::to_string(e) + "_abcdefghijklmnopqrstuv"},
                {"type", "m.room.message"},
                {"sender", e % 2 ? "@owner:bench.example.org" : "@guest:bench.example.org"},
                {"origin_server_ts", 1700000000000LL + e * 1000},
                {"unsigned", {{"age", 1234}}},
                {"content", {{"msgtype", "m.text"}, {"body", "Message " + std::to_string(e) + " of a benchmark room, long "
                                                              "enough to look like a real chat line."}}}};
            if (e % 5 == 4)
                event["content"]["m.relates_to"] = {{"rel_type", "m.annotation"}, {"event_id", "$event0"}, {"key", "👍"}};
            room.timeline.push_back(std::move(event));
        }
        rooms.push_back(std::move(room));
    }
    return rooms;
}

void storeInitialSync(matrix::MatrixStore& store, const std::vector<SyncRoom>& rooms)
{
    auto batch = store.beginSyncBatch();
    for (const auto& room : rooms) {
        matrix::RoomUpdate update{room.roomId, matrix::Membership::Join};
        update.joinedMemberCount = 2;
        update.invitedMemberCount = 0;
        update.heroes = QStringList{u"@guest:bench.example.org"_s};
        update.notificationCount = 3;
        update.highlightCount = 0;
        update.prevBatch = u"t1-prev"_s;
        store.rooms().update(update);
        store.rooms().putStates(room.roomId, room.state);
        store.events().appendEvents(room.roomId, room.timeline);
        store.accountData().putForRoom(room.roomId, u"m.tag"_s, room.tags);
    }
    store.setSyncToken(u"s1_initial"_s);
    batch.commit();
}

const QStringList kImportantStateTypes = {
    u"m.room.name"_s,       u"m.room.avatar"_s,         u"m.room.encryption"_s,     u"m.room.canonical_alias"_s,
    u"m.room.tombstone"_s,  u"m.room.create"_s,         u"m.room.power_levels"_s,   u"m.room.topic"_s,
    u"m.room.join_rules"_s, u"m.room.pinned_events"_s,  u"m.room.history_visibility"_s};

void BM_StoreInitialSync(benchmark::State& state)
{
    BenchDatabaseFactory factory;
    const auto rooms = initialSync();
    const QByteArray key = zv::platform::crypto::randomBytes(32);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto store = matrix::MatrixStore::open(factory, folder.filePath(u"account.db"_s), key);
        state.ResumeTiming();

        storeInitialSync(*store, rooms);

        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["events_per_second"] =
        benchmark::Counter(double(state.iterations()) * kRooms * kEventsPerRoom, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StoreInitialSync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReopenWithRoomList(benchmark::State& state)
{
    BenchDatabaseFactory factory;
    QTemporaryDir folder;
    const QString path = folder.filePath(u"account.db"_s);
    const QByteArray key = zv::platform::crypto::randomBytes(32);
    {
        auto store = matrix::MatrixStore::open(factory, path, key);
        storeInitialSync(*store, initialSync());
    }
    std::size_t listed = 0;
    for (auto _ : state) {
        auto store = matrix::MatrixStore::open(factory, path, key);
        const auto rooms = store->rooms().rooms();
        const auto states = store->rooms().statesOfTypes(kImportantStateTypes);
        const auto roomData = store->accountData().allRooms();
        listed = rooms.size();
        benchmark::DoNotOptimize(states.data());
        benchmark::DoNotOptimize(roomData.size());
    }
    state.counters["rooms"] = double(listed);
}
BENCHMARK(BM_ReopenWithRoomList)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
