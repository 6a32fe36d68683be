// Read markers and receipt display through the room service over a real client and store, the homeserver's
// answers given by an interceptor (network excluded), with the service's timers on a clock the benchmark moves.
//
// Figures:
// - mark_as_read_burst: 200 markAsRead calls over 2 s of the clock, a new event arriving every 50 ms. Counters:
//   requests (read_markers requests sent), max_per_second (most requests in any 1 s of the clock; target 1,
//   plus the closing flush), newest_flushed (1 when the last request names the newest event).
// - mark_all_rooms_as_read: markAllRoomsAsRead over 1,000 unread rooms, until every request was answered.
//   Counters: main_ms (main-thread time; target <= 150), max_slice_ms (longest single event-loop turn;
//   target <= 16), emissions (room lists published).
// - compact_read_receipts: compactReadReceiptsFor over 100 visible messages of a 2,000-event open timeline read
//   by 50 users. Counters: unchanged_ms (a call with the same timeline; target <= 0.5) and after_new_event_ms
//   (the first call after a new event reached the open timeline; target <= 3), each the slowest of the rounds,
//   and after_new_event_mean_ms.
//
// Run: build the Release tree, then `build-release/bench/room_state_bench_readstate`.

#include "bench_application.h"
#include "bench_client.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/sync/message_read_evidence.h"
#include "core/preferences/read_receipt_privacy.h"
#include "host/services/registrations.h"
#include "host/services/settings_preferences.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/http/http_interceptor.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/timeline.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/support/run_task.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
const std::string kOwner = "@owner:bench.example.org";
const std::string kRoom = "!room:bench.example.org";

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

class Homeserver final : public zv::platform::http::HttpInterceptor
{
public:
    explicit Homeserver(std::shared_ptr<zv::ManualRoomServiceClock> clock)
        : clock_(std::move(clock))
    {
    }

    QCoro::Task<zv::platform::http::HttpDecision> beforeSend(zv::platform::http::HttpRequest& request) override
    {
        zv::platform::http::HttpResponse response;
        response.status = 200;
        response.headers = zv::platform::http::HttpHeaders{{"Content-Type", "application/json"}};
        response.url = request.url;
        const QString path = request.url.path();
        if (path.endsWith(u"/sync"_s) && !syncs.empty()) {
            response.body = QByteArray::fromStdString(syncs.front().dump());
            syncs.pop_front();
        } else if (path.endsWith(u"/versions"_s)) {
            response.body = R"({"versions":["v1.4"]})";
        } else {
            if (path.endsWith(u"/read_markers"_s)) {
                const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
                markers.push_back({clock_->now().toMSecsSinceEpoch(), body.value("m.fully_read", std::string())});
            }
            response.body = "{}";
        }
        co_return zv::platform::http::HttpDecision::answer(std::move(response));
    }

    struct Marker
    {
        qint64 at;
        std::string eventId;
    };
    std::deque<nlohmann::json> syncs;
    std::vector<Marker> markers;

private:
    std::shared_ptr<zv::ManualRoomServiceClock> clock_;
};

nlohmann::json message(const std::string& id, const std::string& sender, qint64 ts)
{
    return {{"type", "m.room.message"}, {"sender", sender}, {"event_id", id}, {"origin_server_ts", ts},
        {"content", {{"msgtype", "m.text"}, {"body", "xin chào"}}}};
}

nlohmann::json joinedRoom(nlohmann::json timeline, int unread, nlohmann::json ephemeral = nlohmann::json::array())
{
    const auto state = [](const std::string& type, const std::string& key, nlohmann::json content, int n) {
        return nlohmann::json{{"type", type}, {"state_key", key}, {"sender", kOwner},
            {"event_id", "$st" + std::to_string(n)}, {"origin_server_ts", 1000 + n}, {"content", std::move(content)}};
    };
    return {{"summary", {{"m.joined_member_count", 2}}},
        {"state", {{"events", {state("m.room.create", "", {{"room_version", "10"}}, 1),
                                  state("m.room.member", kOwner, {{"membership", "join"}}, 2),
                                  state("m.room.member", "@bob:x", {{"membership", "join"}, {"displayname", "Bob"}},
                                      3)}}}},
        {"timeline", {{"events", std::move(timeline)}, {"limited", false}}},
        {"unread_notifications", {{"notification_count", unread}, {"highlight_count", 0}}},
        {"ephemeral", {{"events", std::move(ephemeral)}}}};
}

struct Account
{
    Account()
    {
        client = zv::bench::signedInClient(folder, server, u"read state bench"_s, QString::fromStdString(kOwner),
            u"DEVICE"_s);
        zv::RoomServiceNeighbours neighbours;
        neighbours.readEvidence = evidence;
        service = std::make_unique<zv::MatrixRoomServiceImpl>(matrix, neighbours);
        service->setClock(clock);
        service->setClientSource([this] { return client.get(); });
        zv::test::runTask(zv::ReadReceiptPrivacy::setEnabled(true, QString::fromStdString(kOwner)));
    }

    ~Account()
    {
        service.reset();
        zv::test::runTask(client->dispose());
    }

    void sync(nlohmann::json rooms, bool toService = false)
    {
        std::string token = "s";
        token += std::to_string(++batch);
        const nlohmann::json update = {{"next_batch", token}, {"rooms", std::move(rooms)}};
        server->syncs.push_back(update);
        zv::test::runTask(client->oneShotSync(30s));
        if (toService)
            service->handleSyncUpdate(update);
    }

    void drain()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    QTemporaryDir folder;
    std::shared_ptr<zv::ManualRoomServiceClock> clock = std::make_shared<zv::ManualRoomServiceClock>();
    std::shared_ptr<Homeserver> server = std::make_shared<Homeserver>(clock);
    std::unique_ptr<matrix::Client> client;
    zv::MatrixService matrix{zv::MatrixService::Dependencies{}};
    std::shared_ptr<zv::MessageReadEvidence> evidence =
        std::make_shared<zv::MessageReadEvidence>([this] { return clock->now().toMSecsSinceEpoch(); });
    std::unique_ptr<zv::MatrixRoomServiceImpl> service;
    int batch = 0;
};

void markAsReadBurst(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Account account;
        const QString roomId = QString::fromStdString(kRoom);
        qint64 ts = account.clock->now().toMSecsSinceEpoch() - 60'000;
        int next = 0;
        account.sync({{"join", {{kRoom, joinedRoom({message("$e" + std::to_string(next++), "@bob:x", ts)}, 1)}}}});
        state.ResumeTiming();
        for (int call = 0; call < 200; ++call) {
            if (call % 5 == 4) {
                ts += 50;
                account.sync({{"join", {{kRoom, joinedRoom({message("$e" + std::to_string(next++), "@bob:x", ts)},
                                                    1)}}}});
            }
            zv::test::runTask(account.service->readState().markAsRead(roomId));
            account.clock->advance(10ms);
            account.drain();
        }
        account.clock->advance(1000ms);
        account.drain();
        zv::test::runTask(account.service->readState().markAsRead(roomId));
        account.drain();
        state.PauseTiming();
        const auto& markers = account.server->markers;
        int maxPerSecond = 0;
        for (size_t i = 0; i < markers.size(); ++i) {
            int inWindow = 0;
            for (size_t j = i; j < markers.size() && markers[j].at < markers[i].at + 1000; ++j)
                ++inWindow;
            maxPerSecond = std::max(maxPerSecond, inWindow);
        }
        state.counters["requests"] = double(markers.size());
        state.counters["max_per_second"] = maxPerSecond;
        state.counters["newest_flushed"] =
            !markers.empty() && markers.back().eventId == "$e" + std::to_string(next - 1) ? 1 : 0;
        state.ResumeTiming();
    }
}
BENCHMARK(markAsReadBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

void markAllRoomsAsRead(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Account account;
        nlohmann::json join = nlohmann::json::object();
        const qint64 ts = account.clock->now().toMSecsSinceEpoch() - 60'000;
        for (int i = 0; i < 1000; ++i) {
            const std::string id = "!r" + std::to_string(i) + ":bench.example.org";
            join[id] = joinedRoom({message("$r" + std::to_string(i), "@bob:x", ts + i)}, 2);
        }
        account.sync({{"join", join}});
        (void)account.service->getRooms();
        const quint64 emissionsBefore = account.service->emissionCount();
        state.ResumeTiming();

        double mainMs = 0;
        double maxSlice = 0;
        bool done = false;
        int marked = 0;
        auto run = [&]() -> QCoro::Task<void> {
            marked = co_await account.service->readState().markAllRoomsAsRead();
            done = true;
        };
        auto start = Clock::now();
        auto task = run();
        double slice = ms(Clock::now() - start);
        mainMs += slice;
        maxSlice = std::max(maxSlice, slice);
        size_t answered = 0;
        int idle = 0;
        while (!done || idle < 20) {
            start = Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            slice = ms(Clock::now() - start);
            mainMs += slice;
            maxSlice = std::max(maxSlice, slice);
            const size_t now = account.server->markers.size();
            idle = (done && now == answered) ? idle + 1 : 0;
            answered = now;
        }
        state.PauseTiming();
        state.counters["rooms"] = marked;
        state.counters["requests"] = double(account.server->markers.size());
        state.counters["main_ms"] = mainMs;
        state.counters["max_slice_ms"] = maxSlice;
        state.counters["emissions"] = double(account.service->emissionCount() - emissionsBefore);
        state.ResumeTiming();
    }
}
BENCHMARK(markAllRoomsAsRead)->Iterations(1)->Unit(benchmark::kMillisecond);

void compactReadReceipts(benchmark::State& state)
{
    Account account;
    const QString roomId = QString::fromStdString(kRoom);
    const qint64 base = account.clock->now().toMSecsSinceEpoch() - 3'600'000;
    nlohmann::json events = nlohmann::json::array();
    for (int i = 0; i < 2000; ++i)
        events.push_back(message("$e" + std::to_string(i), "@bob:x", base + i * 1000));
    account.sync({{"join", {{kRoom, joinedRoom(events, 0)}}}});
    matrix::Timeline* timeline = zv::test::runTask(account.service->timelines().getOrCreateTimeline(roomId));
    zv::test::runTask(timeline->requestHistory(2100));
    // 50 readers, each with a receipt somewhere in the newest 150 events.
    nlohmann::json content = nlohmann::json::object();
    for (int r = 0; r < 50; ++r) {
        const std::string event = "$e" + std::to_string(1999 - (r * 3) % 150);
        content[event]["m.read"]["@reader" + std::to_string(r) + ":x"] = {{"ts", base + 2'100'000 + r}};
    }
    account.sync({{"join", {{kRoom, joinedRoom({}, 0, nlohmann::json::array({{{"type", "m.receipt"},
                                                          {"content", content}}}))}}}},
        true);
    std::vector<zv::TimelineMessage> visible;
    for (int i = 0; i < 100; ++i) {
        zv::TimelineMessage message;
        message.eventId = u"$e%1"_s.arg(1999 - i);
        message.senderId = u"@bob:x"_s;
        message.status = zv::MessageStatus::synced;
        visible.push_back(message);
    }
    zv::RoomReadState& read = account.service->readState();
    (void)read.compactReadReceiptsFor(roomId, visible);
    double unchangedMs = 0;
    double afterNewMs = 0;
    double afterNewTotal = 0;
    int rounds = 0;
    size_t readers = 0;
    int next = 2000;
    for (auto _ : state) {
        auto start = Clock::now();
        const auto again = read.compactReadReceiptsFor(roomId, visible);
        unchangedMs = std::max(unchangedMs, ms(Clock::now() - start));
        readers = again.size();
        state.PauseTiming();
        account.sync({{"join", {{kRoom, joinedRoom({message("$e" + std::to_string(next), "@bob:x",
                                                        base + next * 1000)}, 0)}}}});
        ++next;
        account.drain();
        state.ResumeTiming();
        start = Clock::now();
        (void)read.compactReadReceiptsFor(roomId, visible);
        const double took = ms(Clock::now() - start);
        afterNewMs = std::max(afterNewMs, took);
        afterNewTotal += took;
        ++rounds;
    }
    state.counters["timeline_events"] = double(timeline->events().size());
    state.counters["messages_with_readers"] = double(readers);
    state.counters["unchanged_ms"] = unchangedMs;
    state.counters["after_new_event_ms"] = afterNewMs;
    state.counters["after_new_event_mean_ms"] = rounds ? afterNewTotal / rounds : 0;
}
BENCHMARK(compactReadReceipts)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return zv::bench::runBenchmarkProgram(argc, argv, {.preferences = true, .release = {}});
}
