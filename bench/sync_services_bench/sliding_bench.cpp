// The fast room list's merge: the library's sorted rooms with the sliding sync placeholders put between them,
// as the room list recomputes it on every room-list emission. The server named every room in its order, one in
// twenty-one of them not yet held by the library (10,000 rooms: 500 placeholders). The sorted rooms are one
// shared list of records, as the room service hands it to the room list: the merge copies no record.

#include "core/matrix/sync/fast_room_list_controller.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

struct MergeFixture
{
    std::unique_ptr<zv::FastRoomListController> controller;
    zv::RoomInfoList sorted;
};

QCoro::Task<zv::SlidingSyncResult> answerAtOnce(zv::SlidingSyncResponse response)
{
    co_return zv::SlidingSyncResult::ok(std::move(response));
}

MergeFixture makeFixture(int rooms)
{
    const int placeholders = rooms / 20;
    zv::SlidingSyncResponse response;
    response.pos = u"p"_s;
    MergeFixture fixture;
    std::vector<zv::RoomInfo> sorted;
    for (int i = 0, placed = 0; i < rooms; ++i) {
        zv::RoomInfo room;
        room.roomId = u"!room%1:bench.example.org"_s.arg(i);
        room.name = u"Phòng %1"_s.arg(i);
        room.lastMessage = u"tin nhắn cuối của phòng %1"_s.arg(i);
        room.isFavourite = i < 5;
        room.unreadCount = i % 7 == 0 ? 3 : 0;
        response.roomIds.push_back(room.roomId);
        if (placed < placeholders && i % 20 == 19) {
            response.roomIds.push_back(u"!pending%1:bench.example.org"_s.arg(placed++));
        }
        sorted.push_back(std::move(room));
    }
    // The library sorts by its own activity: not the server's order.
    std::reverse(sorted.begin() + rooms / 2, sorted.end());
    fixture.sorted = zv::RoomInfoList(std::move(sorted));
    response.count = qint64(response.roomIds.size());
    const int end = int(response.roomIds.size()) - 1;
    fixture.controller = std::make_unique<zv::FastRoomListController>(
        [response](std::vector<int>) { return answerAtOnce(response); });
    auto loading = fixture.controller->loadRange(0, end);
    (void)loading;
    return fixture;
}

void BM_SlidingMergeSdkRooms(benchmark::State& state)
{
    const MergeFixture fixture = makeFixture(int(state.range(0)));
    const auto held = [](const QString&) { return false; };
    size_t rows = 0;
    for (auto _ : state) {
        auto merged = fixture.controller->mergeSdkRooms(fixture.sorted, held, false);
        rows = merged.size();
        benchmark::DoNotOptimize(merged);
    }
    state.counters["rows"] = double(rows);
    state.counters["placeholders"] = double(rows - fixture.sorted.size());
}
BENCHMARK(BM_SlidingMergeSdkRooms)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
