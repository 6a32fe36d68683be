// The history cards of calls that did not go through, as both people's clients draw them: the events come from two
// call managers of ours that signal each other (each with its own account's side of the room), and each side
// projects the room's call events as its own user.
#include "core/voip/call_history_projection.h"
#include "core/voip/call_manager.h"
#include "features/calls/call_history_card.h"

#include "tests/core/voip/call_test_doubles.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

// One person's client: its media, its account's side of the room and its call manager.
struct CallClient
{
    CallClient(ManualRoomServiceClock& clock, const QString& user)
        : userId(user)
    {
        auto owned = std::make_unique<test::FakeCallChannel>(clock, user, user.section(u':', 0, 0).mid(1) + u"-device"_s);
        channel = owned.get();
        manager = std::make_unique<CallManager>(std::move(owned), media, clock);
    }
    ~CallClient() { manager->dispose(); }

    QString userId;
    test::FakeWebRTCService media;
    test::FakeCallChannel* channel = nullptr;
    std::unique_ptr<CallManager> manager;
    std::size_t relayed = 0;
};

enum class Failure { declined, unanswered, connectionLost };

struct FailedCallCase
{
    const char* name;
    Failure failure;
    const char* callerKind;
    const char* callerOutcome;
    const char* calleeKind;
    const char* calleeOutcome;
};

class FailedCallCards : public ::testing::TestWithParam<FailedCallCase>
{
protected:
    // What `from` sent since the last relay goes into the room's timeline and reaches `to`.
    void relay(CallClient& from, CallClient& to)
    {
        for (; from.relayed < from.channel->sent.size(); ++from.relayed) {
            const test::FakeCallChannel::Sent& sent = from.channel->sent[from.relayed];
            const nlohmann::json event{{"type", sent.type.toStdString()}, {"sender", from.userId.toStdString()},
                {"event_id", u"$call%1"_s.arg(timeline.size()).toStdString()},
                {"origin_server_ts", clock.now().toMSecsSinceEpoch()}, {"content", sent.content}};
            timeline.push_back(event);
            to.channel->deliver(sent.roomId, event);
        }
    }

    // The one call of the room as `me` sees it, drawn as its card's kind and outcome lines.
    std::pair<std::string, std::string> card(const QString& me, const QString& peer) const
    {
        std::vector<CallHistoryEvent> events;
        for (const nlohmann::json& event : timeline) {
            events.push_back(CallHistoryEvent::fromMatrix(event["content"],
                QString::fromStdString(event["event_id"].get<std::string>()), false, test::kRoom,
                QString::fromStdString(event["sender"].get<std::string>()),
                QDateTime::fromMSecsSinceEpoch(event["origin_server_ts"].get<qint64>()),
                QString::fromStdString(event["type"].get<std::string>())));
        }
        const std::vector<ProjectedCallHistory> rows = projectCallHistory(events, me, peer);
        if (rows.size() != 1)
            return {std::to_string(rows.size()) + " calls", {}};
        return {CallHistoryCard::kindLine(rows.front()).toStdString(), CallHistoryCard::outcomeLine(rows.front()).toStdString()};
    }

    ManualRoomServiceClock clock;
    std::vector<nlohmann::json> timeline;
};

TEST_P(FailedCallCards, ShowTheDirectionAndTheResultOnBothSides)
{
    const FailedCallCase& c = GetParam();
    CallClient caller(clock, test::kMe);
    CallClient callee(clock, test::kPeer);

    test::runTask(caller.manager->startVoiceCall(test::kRoom, test::kPeer));
    relay(caller, callee);
    ASSERT_EQ(callee.manager->state, VanuCallState::incoming);
    clock.advance(2s);
    switch (c.failure) {
    case Failure::declined:
        test::runTask(callee.manager->rejectCall());
        relay(callee, caller);
        break;
    case Failure::unanswered:
        // What the outgoing call screen does when nobody answered within its time-out.
        clock.advance(28s);
        test::runTask(caller.manager->hangUpUnanswered());
        relay(caller, callee);
        break;
    case Failure::connectionLost:
        test::runTask(callee.manager->answerCall(false));
        relay(callee, caller);
        ASSERT_EQ(caller.manager->state, VanuCallState::connected);
        // The media never gets through: after the reconnect deadline the caller gives up.
        caller.media.reportConnection(PeerConnectionState::failed);
        clock.advance(20s);
        relay(caller, callee);
        break;
    }
    EXPECT_EQ(caller.manager->state, VanuCallState::ended);
    EXPECT_EQ(callee.manager->state, VanuCallState::ended);

    EXPECT_EQ(card(test::kMe, test::kPeer), std::make_pair(std::string(c.callerKind), std::string(c.callerOutcome)));
    EXPECT_EQ(card(test::kPeer, test::kMe), std::make_pair(std::string(c.calleeKind), std::string(c.calleeOutcome)));
}

INSTANTIATE_TEST_SUITE_P(Table, FailedCallCards,
    ::testing::Values(
        FailedCallCase {"declined", Failure::declined, "Gọi thoại · Gọi đi", "Đã từ chối", "Gọi thoại · Gọi đến", "Đã từ chối"},
        FailedCallCase {"nobody_answered", Failure::unanswered, "Gọi thoại · Gọi đi", "Không được trả lời",
            "Gọi thoại · Gọi đến", "Cuộc gọi nhỡ"},
        FailedCallCase {"connection_lost", Failure::connectionLost, "Gọi thoại · Gọi đi", "Bị gián đoạn",
            "Gọi thoại · Gọi đến", "Bị gián đoạn"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
