#include "core/voip/call_history_projection.h"

#include "call_test_doubles.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::kRoom;
using test::kMe;
using test::kPeer;
using test::kThird;

// One loaded call event at second `at`: kind is "invite", "answer", "hangup" or "reject".
struct Ev
{
    const char* kind;
    QString sender;
    int at;
    const char* reason = nullptr;
    std::optional<double> duration = std::nullopt;
    QString callId = u"c1"_s;
    QString eventId = {};
};

CallHistoryEvent reduce(const Ev& e, int index)
{
    nlohmann::json content{{"call_id", e.callId.toStdString()}, {"version", "1"}};
    const QString type = u"m.call."_s + QString::fromLatin1(e.kind);
    if (type == u"m.call.invite"_s)
        content["offer"] = {{"type", "offer"}, {"sdp", "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\nm=video 9 UDP 96\r\n"}};
    if (e.reason)
        content["reason"] = e.reason;
    if (e.duration)
        content["duration"] = *e.duration;
    const QString id = e.eventId.isEmpty() ? u"$e%1"_s.arg(index) : e.eventId;
    return CallHistoryEvent::fromMatrix(content, id, false, kRoom, e.sender,
        QDateTime::fromSecsSinceEpoch(1'700'000'000 + e.at), type);
}

std::vector<CallHistoryEvent> reduceAll(const std::vector<Ev>& events)
{
    std::vector<CallHistoryEvent> reduced;
    for (std::size_t i = 0; i < events.size(); ++i)
        reduced.push_back(reduce(events[i], int(i)));
    return reduced;
}

struct ProjectionCase
{
    const char* name;
    std::vector<Ev> events;
    std::optional<QString> me;
    std::optional<QString> peer;
    CallHistoryDirection direction;
    CallHistoryOutcome outcome;
    std::optional<std::chrono::milliseconds> duration = std::nullopt;
};

class CallProjection : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(CallProjection, GivesDirectionOutcomeAndDuration)
{
    const ProjectionCase& c = GetParam();
    const auto rows = projectCallHistory(reduceAll(c.events), c.me, c.peer);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].direction, c.direction);
    EXPECT_EQ(rows[0].outcome, c.outcome);
    EXPECT_EQ(rows[0].duration, c.duration);
}

using D = CallHistoryDirection;
using O = CallHistoryOutcome;

INSTANTIATE_TEST_SUITE_P(Table, CallProjection, ::testing::Values(
    ProjectionCase{"placed_peer_timed_out", {{"invite", kMe, 0}, {"hangup", kPeer, 30, "invite_timeout"}}, kMe, kPeer,
        D::outgoing, O::unanswered},
    ProjectionCase{"received_timed_out", {{"invite", kPeer, 0}, {"hangup", kPeer, 30, "invite_timeout"}}, kMe, kPeer,
        D::incoming, O::missed},
    ProjectionCase{"timed_out_without_me", {{"invite", kPeer, 0}, {"hangup", kPeer, 30, "invite_timeout"}},
        std::nullopt, kPeer, D::unknown, O::unknown},
    ProjectionCase{"caller_cancels", {{"invite", kMe, 0}, {"hangup", kMe, 5, "user_hangup"}}, kMe, kPeer,
        D::outgoing, O::canceled},
    ProjectionCase{"caller_cancels_seen_by_callee", {{"invite", kPeer, 0}, {"hangup", kPeer, 5, "user_hangup"}}, kMe,
        kPeer, D::incoming, O::canceled},
    ProjectionCase{"callee_hangs_up_before_answer", {{"invite", kPeer, 0}, {"hangup", kMe, 5, "user_hangup"}}, kMe,
        kPeer, D::incoming, O::unknown},
    ProjectionCase{"answered_then_hung_up_in_seconds",
        {{"invite", kMe, 0}, {"answer", kPeer, 3}, {"hangup", kPeer, 200, "user_hangup", 95000}}, kMe, kPeer,
        D::outgoing, O::ended, std::chrono::milliseconds(95000s)},
    ProjectionCase{"answered_then_hung_up_in_milliseconds",
        {{"invite", kMe, 0}, {"answer", kPeer, 3}, {"hangup", kMe, 200, "user_hangup", 150000}}, kMe, kPeer,
        D::outgoing, O::ended, 150000ms},
    ProjectionCase{"duration_125", {{"invite", kPeer, 0}, {"answer", kMe, 3}, {"hangup", kMe, 200, "user_hangup", 125}},
        kMe, kPeer, D::incoming, O::ended, 125s},
    ProjectionCase{"duration_zero_is_none", {{"invite", kPeer, 0}, {"answer", kMe, 3}, {"hangup", kMe, 9, "user_hangup", 0}},
        kMe, kPeer, D::incoming, O::ended},
    ProjectionCase{"reject", {{"invite", kMe, 0}, {"reject", kPeer, 2}}, kMe, kPeer, D::outgoing, O::rejected},
    ProjectionCase{"reject_after_answer", {{"invite", kMe, 0}, {"answer", kPeer, 2}, {"reject", kPeer, 4}}, kMe, kPeer,
        D::outgoing, O::rejected},
    ProjectionCase{"ice_failed_after_answer",
        {{"invite", kMe, 0}, {"answer", kPeer, 2}, {"hangup", kMe, 60, "ice_failed", 58}}, kMe, kPeer, D::outgoing,
        O::interrupted, 58s},
    ProjectionCase{"ice_timeout_before_answer_has_no_duration",
        {{"invite", kMe, 0}, {"hangup", kMe, 60, "ice_timeout", 58}}, kMe, kPeer, D::outgoing, O::interrupted},
    ProjectionCase{"no_terminal", {{"invite", kMe, 0}, {"answer", kPeer, 2}}, kMe, kPeer, D::outgoing, O::unknown},
    ProjectionCase{"terminal_before_anchor", {{"invite", kMe, 10}, {"hangup", kMe, 5, "user_hangup"}}, kMe, kPeer,
        D::outgoing, O::unknown},
    ProjectionCase{"answer_before_invite_is_not_connected",
        {{"invite", kMe, 10}, {"answer", kPeer, 5}, {"hangup", kMe, 20, "user_hangup"}}, kMe, kPeer, D::outgoing,
        O::unknown},
    ProjectionCase{"invite_not_loaded_answer_and_hangup",
        {{"answer", kPeer, 5}, {"hangup", kMe, 20, "user_hangup", 15}}, kMe, kPeer, D::unknown, O::ended, 15s},
    ProjectionCase{"invite_not_loaded_timeout", {{"hangup", kPeer, 20, "invite_timeout"}}, kMe, kPeer, D::unknown,
        O::unknown},
    // A stranger in a direct room can neither answer nor end the call.
    ProjectionCase{"stranger_answer_and_hangup_ignored",
        {{"invite", kMe, 0}, {"answer", kThird, 2}, {"hangup", kThird, 3, "user_hangup"}, {"hangup", kMe, 9, "user_hangup"}},
        kMe, kPeer, D::outgoing, O::canceled},
    // Group room: a third member's answer counts only when I called; their hang-up only as the answerer.
    ProjectionCase{"group_i_called_third_answers",
        {{"invite", kMe, 0}, {"answer", kThird, 2}, {"hangup", kThird, 9, "user_hangup", 7}}, kMe, std::nullopt,
        D::outgoing, O::ended, 7s},
    ProjectionCase{"group_i_called_other_member_hangup_after_answer_ignored",
        {{"invite", kMe, 0}, {"answer", kThird, 2}, {"hangup", kPeer, 5, "user_hangup"}}, kMe, std::nullopt,
        D::outgoing, O::unknown},
    ProjectionCase{"group_they_called_third_answers_ignored",
        {{"invite", kPeer, 0}, {"answer", kThird, 2}, {"hangup", kPeer, 9, "user_hangup"}}, kMe, std::nullopt,
        D::incoming, O::canceled},
    ProjectionCase{"group_they_called_third_hangup_untrusted",
        {{"invite", kPeer, 0}, {"hangup", kThird, 9, "invite_timeout"}}, kMe, std::nullopt, D::incoming, O::unknown},
    ProjectionCase{"group_unknown_me_third_answer_counts",
        {{"invite", kPeer, 0}, {"answer", kThird, 2}, {"hangup", kPeer, 9, "user_hangup"}}, std::nullopt,
        std::nullopt, D::unknown, O::ended}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CallProjectionRows, AnchorCallerAndVideoFollowTheEarliestInvite)
{
    std::vector<Ev> events{{"hangup", kMe, 30, "user_hangup"}, {"invite", kPeer, 10}, {"invite", kMe, 5}};
    const auto rows = projectCallHistory(reduceAll(events), kMe, kPeer);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].eventId, u"$e2"_s);
    EXPECT_EQ(rows[0].callerUserId, kMe);
    EXPECT_EQ(rows[0].startedAt, QDateTime::fromSecsSinceEpoch(1'700'000'005));
    EXPECT_EQ(rows[0].isVideo, true);
    EXPECT_EQ(rows[0].roomId, kRoom);

    // Without an invite the anchor is the earliest event, ties broken by the smaller event id.
    std::vector<Ev> tied{{"hangup", kMe, 7, "user_hangup", std::nullopt, u"c2"_s, u"$b"_s},
        {"answer", kPeer, 7, nullptr, std::nullopt, u"c2"_s, u"$a"_s}};
    const auto noInvite = projectCallHistory(reduceAll(tied), kMe, kPeer);
    ASSERT_EQ(noInvite.size(), 1u);
    EXPECT_EQ(noInvite[0].eventId, u"$a"_s);
    EXPECT_FALSE(noInvite[0].callerUserId);
    EXPECT_FALSE(noInvite[0].isVideo);
}

TEST(CallProjectionRows, GroupsByCallInFirstSeenOrderAndSkipsOtherEvents)
{
    std::vector<CallHistoryEvent> events = reduceAll({{"invite", kMe, 0, nullptr, std::nullopt, u"b"_s},
        {"invite", kPeer, 1, nullptr, std::nullopt, u"a"_s}, {"hangup", kMe, 2, "user_hangup", std::nullopt, u"b"_s}});
    events.push_back(CallHistoryEvent::fromMatrix({{"call_id", "a"}, {"candidates", nlohmann::json::array()}}, u"$cand"_s,
        false, kRoom, kPeer, QDateTime::fromSecsSinceEpoch(1'700'000'000), u"m.call.candidates"_s));
    events.push_back(CallHistoryEvent::fromMatrix({{"call_id", ""}}, u"$noid"_s, false, kRoom, kPeer,
        QDateTime::fromSecsSinceEpoch(1'700'000'000), u"m.call.invite"_s));
    const auto rows = projectCallHistory(events, kMe, kPeer);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].eventId, u"$e0"_s);
    EXPECT_EQ(rows[0].outcome, CallHistoryOutcome::canceled);
    EXPECT_EQ(rows[1].eventId, u"$e1"_s);
}

TEST(CallProjectionRows, RedactionIsStickyAcrossCopies)
{
    std::vector<CallHistoryEvent> events = reduceAll({{"invite", kMe, 0}, {"hangup", kMe, 5, "user_hangup"}});
    // A redacted copy of the hang-up, then the unredacted copy again: the hang-up stays hidden.
    CallHistoryEvent redacted = CallHistoryEvent::fromMatrix({}, u"$e1"_s, true, kRoom, kMe,
        QDateTime::fromSecsSinceEpoch(1'700'000'005), u"m.call.hangup"_s);
    events.push_back(redacted);
    events.push_back(events[1]);
    const auto rows = projectCallHistory(events, kMe, kPeer);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome, CallHistoryOutcome::unknown);

    // An unredacted later copy replaces an unredacted stored one.
    std::vector<CallHistoryEvent> replaced = reduceAll({{"invite", kMe, 0}, {"hangup", kMe, 5, "invite_timeout"}});
    replaced.push_back(reduce({"hangup", kMe, 5, "user_hangup"}, 1));
    EXPECT_EQ(projectCallHistory(replaced, kMe, kPeer)[0].outcome, CallHistoryOutcome::canceled);
}

struct ReduceCase
{
    const char* name;
    nlohmann::json content;
    const char* type;
    std::optional<QString> reason;
    std::optional<bool> isVideo;
    std::optional<std::chrono::milliseconds> duration;
};

class CallEventReduction : public ::testing::TestWithParam<ReduceCase> {};

TEST_P(CallEventReduction, KeepsOnlyWellFormedFields)
{
    const ReduceCase& c = GetParam();
    const CallHistoryEvent e = CallHistoryEvent::fromMatrix(c.content, u"$x"_s, false, kRoom, kMe,
        QDateTime::fromSecsSinceEpoch(1), QString::fromLatin1(c.type));
    EXPECT_EQ(e.reason, c.reason);
    EXPECT_EQ(e.isVideo, c.isVideo);
    EXPECT_EQ(e.duration, c.duration);
}

INSTANTIATE_TEST_SUITE_P(Table, CallEventReduction, ::testing::Values(
    ReduceCase{"audio_only_offer", {{"offer", {{"sdp", "v=0\r\nm=audio 9 RTP 111\r\n"}}}}, "m.call.invite",
        std::nullopt, false, std::nullopt},
    ReduceCase{"no_media_line", {{"offer", {{"sdp", "v=0\r\n"}}}}, "m.call.invite", std::nullopt, std::nullopt,
        std::nullopt},
    ReduceCase{"video_needs_line_start", {{"offer", {{"sdp", "x m=video 9\nm=audio 9 RTP"}}}}, "m.call.invite",
        std::nullopt, false, std::nullopt},
    ReduceCase{"video_first_line", {{"offer", {{"sdp", "m=video 9 RTP"}}}}, "m.call.invite", std::nullopt, true,
        std::nullopt},
    ReduceCase{"offer_not_object", {{"offer", "m=video 9"}}, "m.call.invite", std::nullopt, std::nullopt, std::nullopt},
    ReduceCase{"video_only_on_invites", {{"offer", {{"sdp", "m=video 9 RTP"}}}}, "m.call.negotiate", std::nullopt,
        std::nullopt, std::nullopt},
    ReduceCase{"reject_reason_dropped", {{"reason", "user_busy"}}, "m.call.reject", std::nullopt, std::nullopt,
        std::nullopt},
    ReduceCase{"reason_kept", {{"reason", "ice_timeout"}}, "m.call.hangup", u"ice_timeout"_s, std::nullopt,
        std::nullopt},
    ReduceCase{"call_duration_fallback", {{"duration", nullptr}, {"call_duration", 61.6}}, "m.call.hangup",
        std::nullopt, std::nullopt, 62s},
    ReduceCase{"duration_text_ignored", {{"duration", "61"}}, "m.call.hangup", std::nullopt, std::nullopt,
        std::nullopt},
    ReduceCase{"negative_duration", {{"duration", -4}}, "m.call.hangup", std::nullopt, std::nullopt, std::nullopt},
    ReduceCase{"just_above_limit_is_ms", {{"duration", 100000.5}}, "m.call.hangup", std::nullopt, std::nullopt,
        100001ms},
    ReduceCase{"limit_is_seconds", {{"duration", 100000}}, "m.call.hangup", std::nullopt, std::nullopt,
        std::chrono::milliseconds(100000s)},
    ReduceCase{"beyond_64_bit_milliseconds_dropped", {{"duration", 1e300}}, "m.call.hangup", std::nullopt,
        std::nullopt, std::nullopt},
    ReduceCase{"largest_64_bit_milliseconds_dropped", {{"duration", 9223372036854775807}}, "m.call.hangup",
        std::nullopt, std::nullopt, std::nullopt},
    ReduceCase{"a_thousand_years_in_milliseconds_kept", {{"duration", 31557600000000.0}}, "m.call.hangup",
        std::nullopt, std::nullopt, 31557600000000ms}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
