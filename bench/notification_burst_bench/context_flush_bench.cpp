// The notification context database under a room list of 5,000 rooms: the first flush writes every room, a
// later one with 50 renamed rooms writes only those.

#include "core/matrix/rooms/room_info_list.h"
#include "core/notifications/context/notification_context_writer_service.h"

#include "host/services/settings_preferences.h"
#include "host/services/sqlite_database_factory.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

zv::RoomInfoList roomList(int count, int renamed)
{
    std::vector<zv::RoomInfoList::Record> records;
    records.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        zv::RoomInfo room;
        room.roomId = u"!room%1:localhost"_s.arg(i);
        room.name = i < renamed ? u"Phòng mới %1"_s.arg(i) : u"Phòng %1"_s.arg(i);
        room.avatarUrl = u"http://127.0.0.1:8008/_matrix/media/v3/download/localhost/a%1"_s.arg(i);
        room.isDirect = i % 3 == 0;
        records.push_back(std::make_shared<const zv::RoomInfo>(room));
    }
    return zv::RoomInfoList(std::move(records));
}

void BM_ContextFlush(benchmark::State& state)
{
    const int rooms = 5000;
    const zv::RoomInfoList first = roomList(rooms, 0);
    const zv::RoomInfoList renamed = roomList(rooms, 50);
    double firstMs = 0;
    double changedMs = 0;
    double worstFirstMs = 0;
    double worstChangedMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto store = std::make_shared<zv::NotificationContextStore>(folder.path(),
            std::make_shared<zv::host::SqliteDatabaseFactory>());
        zv::NotificationContextWriterService writer(store,
            std::make_shared<zv::host::SettingsPreferences>(folder.filePath(u"preferences.ini"_s)));
        store->clearAll(); // the file exists, as it does after the first start
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        writer.scheduleWrite(first);
        writer.flush();
        const double first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        firstMs += first;
        worstFirstMs = std::max(worstFirstMs, first);
        start = std::chrono::steady_clock::now();
        writer.scheduleWrite(renamed);
        writer.flush();
        const double changed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        changedMs += changed;
        worstChangedMs = std::max(worstChangedMs, changed);
    }
    state.counters["first_flush_ms"] = benchmark::Counter(firstMs, benchmark::Counter::kAvgIterations);
    state.counters["first_flush_worst_ms"] = worstFirstMs;
    state.counters["changed_50_flush_ms"] = benchmark::Counter(changedMs, benchmark::Counter::kAvgIterations);
    state.counters["changed_50_flush_worst_ms"] = worstChangedMs;
}
BENCHMARK(BM_ContextFlush)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
