// The timeline pass of one open room: the whole message list of a busy room rebuilt by the room service, on a
// real client and store fed the recording that generate_sync_fixture.py --mixed-events writes (one group room of
// 2,000 mixed events: text from six senders, edits, replies, threads, reactions, polls with votes and closes,
// joins, renames and leaves, redactions, calls, undecryptable encrypted events), alone or in an account of 1,000
// other rooms. The room's timeline is opened through the service and its history loaded until it holds every
// event. Polls are read by the poll record's own reader; calls are projected by a small projection of this
// benchmark (the call subsystem has no implementation in the core).
//
// Figures (wall time of the main thread; the library's sync processing is not part of them):
// - pass: one rebuild of the open room (reactions, votes, edits, conversion of every event, threads, calls, sort,
//   publication, snapshot hand-off, recovery pass): p50_ms, p99_ms; handoff_*: the snapshot hand-off alone
//   (records of the newest 80 messages handed to the in-memory store) on the same list; without_handoff_*: the
//   pass less the hand-off measured right after it; identity_ms: one sender identity resolved outside a pass,
//   asked again while no other room changed (what the walk over the other rooms found for the avatar the sender
//   lacks is kept until one of them changes), the price every message would pay if the pass did not ask each
//   sender once;
// - pass_after_new_event: one new message synced into the room, then the pass that follows it (p50_ms, p99_ms);
//   passes_per_event: the passes one such event causes (in the sync and in the 60 ms window after it).
// Arguments: how many other rooms the account holds (0 or 1,000); with memoised identities the two differ by
// the few walks a pass makes (none while the other rooms stay as they were), not by a walk per message.

#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/sync/local_decrypted_message_store.h"
#include "core/voip/call_history_projection.h"
#include "platform/matrix/timeline/timeline.h"
#include "room_service_bench_account.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kMixedRoom = u"!mixed:bench.example.org"_s;
using zv::bench::Clock;
using zv::bench::ms;
using zv::bench::percentile;
constexpr std::size_t kMixedEvents = 2000;
const std::map<int, std::string> kFixtures{{0, ZV_MIXED_ROOM_FIXTURE_0}, {1000, ZV_MIXED_ROOM_FIXTURE_1000}};

// One entry per call id: an answer makes it ended, a hang-up before any answer missed (or unanswered when the
// user called), a reject rejected.
class BenchCallProjection final : public zv::CallHistoryProjection
{
public:
    zv::CallHistoryEvent fromMatrix(const nlohmann::json& content, const QString& eventId, bool isRedacted,
        const QString& roomId, const QString& sender, const QDateTime& time, const QString& type) const override
    {
        const auto text = [&content](const char* key) -> std::optional<QString> {
            if (!content.contains(key) || !content[key].is_string())
                return std::nullopt;
            return QString::fromStdString(content[key].get<std::string>());
        };
        zv::CallHistoryEvent event{.roomId = roomId, .eventId = eventId, .sender = sender, .type = type,
            .timestamp = time, .callId = text("call_id"), .reason = text("reason"), .isVideo = false,
            .duration = std::nullopt, .isRedacted = isRedacted};
        return event;
    }

    std::vector<zv::ProjectedCallHistory> projectCallHistory(const std::vector<zv::CallHistoryEvent>& events,
        const QString& ownUserId, const std::optional<QString>&) const override
    {
        std::map<QString, zv::ProjectedCallHistory> calls;
        std::map<QString, bool> answered;
        for (const zv::CallHistoryEvent& event : events) {
            if (!event.callId)
                continue;
            zv::ProjectedCallHistory& call = calls[*event.callId];
            if (call.eventId.isEmpty() || (event.type == u"m.call.invite"_s && event.timestamp < call.startedAt)) {
                call.roomId = event.roomId;
                call.eventId = event.eventId;
                call.startedAt = event.timestamp;
            }
            if (event.type == u"m.call.invite"_s) {
                call.callerUserId = event.sender;
                call.direction = event.sender == ownUserId ? zv::CallHistoryDirection::outgoing
                                                           : zv::CallHistoryDirection::incoming;
            } else if (event.type == u"m.call.answer"_s) {
                answered[*event.callId] = true;
                call.outcome = zv::CallHistoryOutcome::ended;
            } else if (event.type == u"m.call.reject"_s) {
                call.outcome = zv::CallHistoryOutcome::rejected;
            } else if (event.type == u"m.call.hangup"_s && !answered[*event.callId]) {
                call.outcome = call.direction == zv::CallHistoryDirection::outgoing
                    ? zv::CallHistoryOutcome::unanswered
                    : zv::CallHistoryOutcome::missed;
            }
        }
        std::vector<zv::ProjectedCallHistory> projected;
        for (auto& [id, call] : calls)
            projected.push_back(std::move(call));
        return projected;
    }
};

zv::RoomServiceNeighbours benchNeighbours()
{
    zv::RoomServiceNeighbours neighbours;
    neighbours.calls = std::make_shared<BenchCallProjection>();
    return neighbours;
}

// The account with the mixed room open on screen: its timeline opened through the service and loaded back to
// its first event. Counts the lists the room publishes.
struct OpenMixedRoom
{
    explicit OpenMixedRoom(int otherRooms)
        : account(kFixtures.at(otherRooms), benchNeighbours())
    {
        zv::RoomTimelines& timelines = account.service->timelines();
        QObject::connect(&timelines, &zv::RoomTimelines::timelineChanged, &timelines,
            [this](const QString& roomId, const std::vector<zv::TimelineMessage>& messages) {
                if (roomId != kMixedRoom)
                    return;
                ++passes;
                listSize = messages.size();
            });
        timelines.setOpenRoomId(kMixedRoom);
        lease = timelines.getTimelineStream(kMixedRoom);
        const auto deadline = Clock::now() + 30s;
        while (!timelines.hasOpenTimeline(kMixedRoom) && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        timeline = timelines.openTimeline(kMixedRoom);
        if (!timeline) {
            std::fprintf(stderr, "the mixed room's timeline did not open\n");
            std::exit(2);
        }
        while (timeline->events().size() < kMixedEvents && timeline->canRequestHistory()) {
            const std::size_t before = timeline->events().size();
            auto loading = timeline->requestHistory(int(kMixedEvents - before));
            QCoro::waitFor(loading);
            if (timeline->events().size() == before)
                break;
        }
        if (timeline->events().size() < kMixedEvents) {
            std::fprintf(stderr, "the mixed room's timeline holds %zu events, not %zu\n", timeline->events().size(),
                kMixedEvents);
            std::exit(2);
        }
        // What the history load asked for, and the first passes (decrypted-body and identity stores warmed).
        account.clock->advance(2s);
        timelines.processAndEmitTimeline(kMixedRoom);
    }

    // A sync that brings one new text message into the mixed room.
    QByteArray oneNewMessage()
    {
        ++round;
        const nlohmann::json event{{"event_id", "$new_" + std::to_string(round)}, {"type", "m.room.message"},
            {"sender", "@guest2:bench.example.org"}, {"origin_server_ts", 1800000000000 + round * 1000},
            {"content", {{"msgtype", "m.text"}, {"body", "Tin nhắn mới số " + std::to_string(round)}}}};
        const nlohmann::json room{{"timeline", {{"events", {event}}, {"limited", false}}},
            {"unread_notifications", {{"notification_count", 1}, {"highlight_count", 0}}}};
        return QByteArray::fromStdString(nlohmann::json{{"next_batch", "mixed_" + std::to_string(round)},
            {"rooms", {{"join", {{kMixedRoom.toStdString(), room}}}}}}.dump());
    }

    zv::bench::BenchAccount account;
    std::unique_ptr<zv::RoomTimelines::Lease> lease;
    matrix::Timeline* timeline = nullptr;
    int passes = 0;
    std::size_t listSize = 0;
    int round = 0;
};

void BM_TimelinePass(benchmark::State& state)
{
    OpenMixedRoom open(int(state.range(0)));
    zv::RoomTimelines& timelines = open.account.service->timelines();
    std::vector<double> passes;
    std::vector<double> handoffs;
    std::vector<double> withoutHandoff;
    for (auto _ : state) {
        auto start = Clock::now();
        timelines.processAndEmitTimeline(kMixedRoom);
        const auto pass = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(pass).count());

        // The same hand-off again, on the list the pass just built.
        const std::vector<zv::TimelineMessage> sorted = timelines.cachedMessages(kMixedRoom);
        start = Clock::now();
        const auto records = timelines.buildRoomSnapshot(sorted);
        zv::LocalDecryptedMessageStore::instance().saveRoomMessagesSnapshot(kMixedRoom, records);
        const auto handoff = Clock::now() - start;

        passes.push_back(ms(pass));
        handoffs.push_back(ms(handoff));
        withoutHandoff.push_back(ms(pass - handoff));
    }

    // One identity resolved outside a pass, the other rooms unchanged: what each message would cost without the
    // pass's memo.
    const auto room = open.account.service->getRoomById(kMixedRoom);
    std::vector<double> identities;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(open.account.service->resolveSenderIdentity(*room, u"@guest1:bench.example.org"_s));
        identities.push_back(ms(Clock::now() - start));
    }

    state.counters["events"] = double(open.timeline->events().size());
    state.counters["messages"] = double(open.listSize);
    state.counters["p50_ms"] = percentile(passes, 0.5);
    state.counters["p99_ms"] = percentile(passes, 0.99);
    state.counters["handoff_p50_ms"] = percentile(handoffs, 0.5);
    state.counters["handoff_p99_ms"] = percentile(handoffs, 0.99);
    state.counters["without_handoff_p50_ms"] = percentile(withoutHandoff, 0.5);
    state.counters["without_handoff_p99_ms"] = percentile(withoutHandoff, 0.99);
    state.counters["identity_ms"] = percentile(identities, 0.5);
}
BENCHMARK(BM_TimelinePass)->Arg(0)->Arg(1000)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TimelinePassAfterNewEvent(benchmark::State& state)
{
    OpenMixedRoom open(int(state.range(0)));
    zv::RoomTimelines& timelines = open.account.service->timelines();
    std::vector<double> passes;
    int causedPasses = 0;
    for (auto _ : state) {
        open.account.clock->advance(2s); // whatever the last round left due, outside the measure
        const int before = open.passes;
        open.account.sync(open.oneNewMessage());
        open.account.clock->advance(zv::TimelineEmissionScheduler::kWindow);
        causedPasses += open.passes - before;

        const auto start = Clock::now();
        timelines.processAndEmitTimeline(kMixedRoom);
        const auto pass = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(pass).count());
        passes.push_back(ms(pass));
    }
    state.counters["events"] = double(open.timeline->events().size());
    state.counters["p50_ms"] = percentile(passes, 0.5);
    state.counters["p99_ms"] = percentile(passes, 0.99);
    state.counters["passes_per_event"] = passes.empty() ? 0 : double(causedPasses) / double(passes.size());
}
BENCHMARK(BM_TimelinePassAfterNewEvent)->Arg(0)->Arg(1000)->Iterations(200)->UseManualTime()->Unit(
    benchmark::kMillisecond);

} // namespace
