// Reopening a room and a late room key, through the room service over a real client and store fed a recorded
// account (generate_sync_fixture.py --rooms 0 --mixed-events 10000: one group room of 10,000 mixed events),
// with the service's timers on a clock the benchmark moves.
//
// Figures (wall time of the main thread):
// - reopen_snapshot: a room whose timeline was closed and whose list was dropped, with the 80-message snapshot
//   of its last build in memory: getTimelineStream until that snapshot is published as the room's list
//   (target <= 2 ms);
// - reopen_stored: the same room without a snapshot: getTimelineStream until the first list built from the
//   library timeline opened over the 10,000 stored events (target <= 30 ms);
// - key_arrival: a room of 500 messages of one Megolm session that could not be decrypted; its keys arrive:
//   the library decrypts what the open timeline holds of the session, the room service's listener (250 ms
//   later) refreshes those messages and (300 ms later) rebuilds the list, which then shows all 500 readable.
//   The figure adds up the main thread's work of those three steps (target <= 60 ms); the 550 ms of waiting
//   are the clock's. The decryption is a stand-in that hands back each event's clear form (the cipher itself is
//   megolm_bench's figure), so this is the room service's and the timeline's share.
//
// Run: build the Release tree, then `build/bench/room_send_timeline_bench` (Google Benchmark flags apply).

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/sync/local_decrypted_message_store.h"
#include "platform/matrix/sync/encryption_hook.h"
#include "platform/matrix/timeline/timeline.h"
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

using zv::bench::Clock;
using zv::bench::ms;
using zv::bench::percentile;

const QString kBusyRoom = u"!mixed:bench.example.org"_s;
const QString kLockedRoom = u"!locked:bench.example.org"_s;
constexpr int kLockedMessages = 500;
const std::string kLockedSession = "SESSION_LOCKED_500";

// Decrypts the events of the sessions whose keys "arrived": the clear body travels in the event's content.
class StandInDecryption final : public matrix::EncryptionHook
{
public:
    std::optional<nlohmann::json> decrypt(const QString&, const nlohmann::json& event) override
    {
        const auto content = event.find("content");
        if (content == event.end() || !arrived || content->value("session_id", std::string()) != kLockedSession)
            return std::nullopt;
        nlohmann::json clear = event;
        clear["type"] = "m.room.message";
        clear["content"] = {{"msgtype", "m.text"}, {"body", content->value("bench_body", std::string())}};
        return clear;
    }
    bool arrived = false;
};

void pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s)
{
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Account
{
    Account()
        : account(ZV_REOPEN_ROOM_FIXTURE)
    {
        // The in-memory snapshots are kept per signed-in user.
        zv::LocalDecryptedMessageStore::setCurrentUserIdResolver([] { return zv::bench::kOwner; });
        decryption = std::make_shared<StandInDecryption>();
        account.client->setEncryptionHooks(decryption, nullptr);
        nlohmann::json events = nlohmann::json::array();
        for (int i = 0; i < kLockedMessages; ++i) {
            events.push_back({{"event_id", "$locked" + std::to_string(i)}, {"type", "m.room.encrypted"},
                {"sender", "@guest1:bench.example.org"}, {"origin_server_ts", 1700000000000 + i * 1000},
                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}, {"session_id", kLockedSession},
                                {"sender_key", "BENCHKEY"}, {"ciphertext", "AwgA"},
                                {"bench_body", "Tin nhắn khoá số " + std::to_string(i)}}}});
        }
        const nlohmann::json state = nlohmann::json::array({
            {{"type", "m.room.create"}, {"state_key", ""}, {"sender", zv::bench::kOwner.toStdString()},
                {"event_id", "$locked_create"}, {"origin_server_ts", 1699999999000},
                {"content", {{"room_version", "10"}, {"creator", zv::bench::kOwner.toStdString()}}}},
            {{"type", "m.room.encryption"}, {"state_key", ""}, {"sender", zv::bench::kOwner.toStdString()},
                {"event_id", "$locked_encryption"}, {"origin_server_ts", 1699999999001},
                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}},
        });
        const nlohmann::json room{{"timeline", {{"events", events}, {"limited", false}}}, {"state", {{"events", state}}}};
        account.sync(QByteArray::fromStdString(nlohmann::json{{"next_batch", "locked_1"},
            {"rooms", {{"join", {{kLockedRoom.toStdString(), room}}}}}}.dump()));
        zv::RoomTimelines& timelines = account.service->timelines();
        QObject::connect(&timelines, &zv::RoomTimelines::timelineChanged, &timelines,
            [this](const QString& roomId, const std::vector<zv::TimelineMessage>& messages) {
                if (roomId == kBusyRoom && !messages.empty()) {
                    if (++busyLists == 1) {
                        firstListAt = Clock::now();
                        firstFromTimeline = account.service->timelines().hasOpenTimeline(kBusyRoom);
                        firstListSize = messages.size();
                    }
                    busyFromTimeline = account.service->timelines().hasOpenTimeline(kBusyRoom);
                }
                if (roomId == kLockedRoom) {
                    readable = 0;
                    for (const zv::TimelineMessage& message : messages) {
                        const bool lockedMessage = message.eventId.startsWith(u"$locked"_s)
                            && !message.eventId.startsWith(u"$locked_"_s);
                        readable += lockedMessage && !zv::MessageBodies::isUndecryptedTextImpl(message.body);
                    }
                }
            });
    }

    // The room closed and its list dropped, its opening and first load over.
    void closeRoom(const QString& roomId)
    {
        zv::RoomTimelines& timelines = account.service->timelines();
        timelines.disposeTimeline(roomId);
        timelines.storeCachedMessages(roomId, {});
    }

    void settle(const QString& roomId)
    {
        zv::RoomTimelines& timelines = account.service->timelines();
        pumpUntil([&] { return timelines.initialKeysLoadedAt(roomId).has_value() && !timelines.isOpening(roomId); });
        account.clock->advance(2s);
    }

    zv::bench::BenchAccount account;
    std::shared_ptr<StandInDecryption> decryption;
    int busyLists = 0;
    bool busyFromTimeline = false;
    Clock::time_point firstListAt;
    bool firstFromTimeline = false;
    std::size_t firstListSize = 0;
    int readable = 0;
};

void BM_ReopenFromSnapshot(benchmark::State& state)
{
    Account a;
    zv::RoomTimelines& timelines = a.account.service->timelines();
    {
        // A first opening, with history loaded until its build leaves an 80-message snapshot in memory.
        auto first = timelines.getTimelineStream(kBusyRoom);
        a.settle(kBusyRoom);
        for (int round = 0; round < 20; ++round) {
            if (zv::LocalDecryptedMessageStore::instance().getRoomMessagesSnapshot(kBusyRoom).size() >= 80)
                break;
            auto more = timelines.loadMoreMessages(kBusyRoom);
            QCoro::waitFor(more);
        }
    }
    const auto records = zv::LocalDecryptedMessageStore::instance().getRoomMessagesSnapshot(kBusyRoom);
    const std::size_t snapshot = records.size();
    std::vector<double> figures;
    for (auto _ : state) {
        a.closeRoom(kBusyRoom);
        // The reopened room's own builds hold fewer messages: the 80-message snapshot is put back each round.
        zv::LocalDecryptedMessageStore::instance().saveRoomMessagesSnapshot(kBusyRoom, records);
        a.busyLists = 0;
        const auto start = Clock::now();
        auto listener = timelines.getTimelineStream(kBusyRoom);
        if (a.busyLists == 0 || a.firstFromTimeline || a.firstListSize != snapshot) {
            state.SkipWithError("the snapshot was not the room's first list");
            break;
        }
        const auto elapsed = a.firstListAt - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        figures.push_back(ms(elapsed));
        a.settle(kBusyRoom);
    }
    state.counters["snapshot_messages"] = double(snapshot);
    state.counters["p50_ms"] = percentile(figures, 0.5);
    state.counters["p99_ms"] = percentile(figures, 0.99);
}

void BM_ReopenStoredRoom(benchmark::State& state)
{
    Account a;
    zv::RoomTimelines& timelines = a.account.service->timelines();
    std::vector<double> figures;
    for (auto _ : state) {
        a.closeRoom(kBusyRoom);
        zv::LocalDecryptedMessageStore::instance().clearMemoryCache();
        a.busyFromTimeline = false;
        a.busyLists = 0;
        const auto start = Clock::now();
        auto listener = timelines.getTimelineStream(kBusyRoom);
        pumpUntil([&] { return a.busyFromTimeline; });
        const auto elapsed = Clock::now() - start;
        if (a.firstFromTimeline == false) {
            state.SkipWithError("a list came before the timeline's");
            break;
        }
        if (!a.busyFromTimeline) {
            state.SkipWithError("no list was built from the timeline");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        figures.push_back(ms(elapsed));
        a.settle(kBusyRoom);
    }
    state.counters["p50_ms"] = percentile(figures, 0.5);
    state.counters["p99_ms"] = percentile(figures, 0.99);
}

void BM_KeyArrival(benchmark::State& state)
{
    Account a;
    zv::RoomTimelines& timelines = a.account.service->timelines();
    std::vector<double> figures;
    for (auto _ : state) {
        // The room open with its 500 undecryptable messages loaded (nothing of an earlier round remembered).
        a.decryption->arrived = false;
        zv::LocalDecryptedMessageStore::instance().clearMemoryCache();
        a.account.service->bodies().reset();
        a.closeRoom(kLockedRoom);
        auto listener = timelines.getTimelineStream(kLockedRoom);
        a.settle(kLockedRoom);
        matrix::Timeline* timeline = timelines.openTimeline(kLockedRoom);
        while (timeline && int(timeline->events().size()) < kLockedMessages && timeline->canRequestHistory()) {
            const std::size_t before = timeline->events().size();
            auto loading = timeline->requestHistory(kLockedMessages);
            QCoro::waitFor(loading);
            if (timeline->events().size() == before)
                break;
        }
        a.account.clock->advance(2s);
        timelines.processAndEmitTimeline(kLockedRoom);
        if (!timeline || a.readable != 0) {
            state.SkipWithError("the locked room did not open with its messages undecryptable");
            break;
        }

        a.decryption->arrived = true;
        auto start = Clock::now();
        a.account.client->retryDecryption(kLockedRoom, QString::fromStdString(kLockedSession));
        Clock::duration work = Clock::now() - start;
        start = Clock::now();
        a.account.clock->advance(250ms);
        work += Clock::now() - start;
        start = Clock::now();
        a.account.clock->advance(300ms);
        work += Clock::now() - start;
        if (a.readable < kLockedMessages) {
            state.SkipWithError("the messages did not turn readable");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(work).count());
        figures.push_back(ms(work));
    }
    state.counters["p50_ms"] = percentile(figures, 0.5);
    state.counters["p99_ms"] = percentile(figures, 0.99);
}

BENCHMARK(BM_ReopenFromSnapshot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReopenStoredRoom)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_KeyArrival)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
