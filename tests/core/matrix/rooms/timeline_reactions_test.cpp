// Reactions counted per key with "Bạn" for the signed-in user; poll votes where the latest vote of each voter
// wins, closes that count only from the poll's creator or a moderator, and payloads that record nothing.
#include "core/matrix/rooms/timeline_reactions.h"

#include "core/voip/call_history_projection.h"
#include "platform/matrix/model/event.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

matrix::Event reaction(const char* id, const char* sender, const char* target, const char* key, bool redacted = false)
{
    nlohmann::json json{{"event_id", id}, {"type", "m.reaction"}, {"sender", sender}, {"origin_server_ts", 1},
        {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", key}}}}}};
    if (redacted)
        json["unsigned"] = {{"redacted_because", {{"type", "m.room.redaction"}}}};
    return matrix::Event(json);
}

TEST(Reactions, CountEventsAndNameEachReactorOnceWithBanForTheViewer)
{
    ReactionTables tables;
    int lookups = 0;
    tables.rebuild({reaction("$r1", "@bob:hs", "$m", "👍"), reaction("$r2", "@carol:hs", "$m", "👍"),
                       reaction("$r3", "@me:hs", "$m", "👍"), reaction("$r4", "@bob:hs", "$m", "👍"),
                       reaction("$r5", "@dave:hs", "$m", "👍", true), reaction("$r6", "@bob:hs", "$m", "")},
        u"@me:hs"_s, [&](const QString& sender) {
            ++lookups;
            return sender == u"@bob:hs"_s ? u"Bob"_s : u"Carol"_s;
        });
    EXPECT_EQ(tables.counts[u"$m"_s][u"👍"_s], 4);
    EXPECT_EQ(tables.users[u"$m"_s][u"👍"_s], (QStringList{u"Bob"_s, u"Carol"_s, u"Bạn"_s}));
    EXPECT_EQ(tables.ownKeys[u"$m"_s], QStringList{u"👍"_s});
    EXPECT_EQ(lookups, 2) << "each sender's name is worked out once per pass";
}

// Keys keep the order in which the walk first meets them, never an order of their own (a sorted map would put
// "❤️" before "👍" before "😂" whatever came first).
struct KeyOrderCase
{
    const char* name;
    std::vector<matrix::Event> events;
    QStringList keys;
};

class ReactionKeyOrder : public ::testing::TestWithParam<KeyOrderCase> {};

TEST_P(ReactionKeyOrder, FollowsTheTimeline)
{
    ReactionTables tables;
    tables.rebuild(GetParam().events, u"@me:hs"_s, [](const QString& sender) { return sender; });
    EXPECT_EQ(tables.counts.value(u"$m"_s).keys(), GetParam().keys);
    EXPECT_EQ(tables.users.value(u"$m"_s).keys(), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Table, ReactionKeyOrder,
    ::testing::Values(KeyOrderCase{"FirstSeenNotCodePoint",
                          {reaction("$r1", "@bob:hs", "$m", "😂"), reaction("$r2", "@me:hs", "$m", "👍"),
                              reaction("$r3", "@carol:hs", "$m", "❤️")},
                          {u"😂"_s, u"👍"_s, u"❤️"_s}},
        KeyOrderCase{"ALaterReactionKeepsItsKeyInPlace",
            {reaction("$r1", "@bob:hs", "$m", "🎉"), reaction("$r2", "@carol:hs", "$m", "👍"),
                reaction("$r3", "@me:hs", "$m", "🎉")},
            {u"🎉"_s, u"👍"_s}},
        KeyOrderCase{"ARedactedReactionPlacesNoKey",
            {reaction("$r1", "@bob:hs", "$m", "❤️", true), reaction("$r2", "@carol:hs", "$m", "😂"),
                reaction("$r3", "@me:hs", "$m", "❤️")},
            {u"😂"_s, u"❤️"_s}},
        KeyOrderCase{"OtherTargetsDoNotCount",
            {reaction("$r1", "@bob:hs", "$other", "❤️"), reaction("$r2", "@carol:hs", "$m", "😂"),
                reaction("$r3", "@me:hs", "$m", "❤️")},
            {u"😂"_s, u"❤️"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

class PollVotes : public ::testing::Test
{
protected:
    void vote(const QString& voter, const QString& options, qint64 at, const QString& pollId = u"poll-1"_s)
    {
        const QString text = u"🗳️ [POLL_VOTE]: {\"type\":\"poll_vote\",\"poll_id\":\""_s + pollId
            + u"\",\"poll_event_id\":\"$poll\",\"voter_id\":\"@mallory:hs\",\"voter_name\":\"Fake Name\","
              "\"selected_options\":"_s
            + options + u"}"_s;
        book_.processIncomingVoteEvent(text, u"$v"_s + QString::number(at), voter, QDateTime::fromMSecsSinceEpoch(at),
            nameOf_, mayClose_);
    }
    void close(const QString& sender)
    {
        const QString text = u"🔒 [POLL_CLOSE]: {\"type\":\"poll_close\",\"poll_id\":\"poll-1\","
                              "\"poll_event_id\":\"$poll\",\"closed_by\":\"x\"}"_s;
        book_.processIncomingVoteEvent(text, u"$c"_s, sender, QDateTime::fromMSecsSinceEpoch(99), nameOf_, mayClose_);
    }

    PollVoteBook book_;
    PollVoteBook::NameOf nameOf_ = [](const QString& id) { return id == u"@bob:hs"_s ? u"Bob"_s : QString(); };
    PollVoteBook::CloseTest mayClose_ = [](const QString&, const QString&, const QString& sender) {
        return sender == u"@creator:hs"_s;
    };
};

TEST_F(PollVotes, TheLatestVoteOfAVoterWinsUnderPollIdAndEventId)
{
    vote(u"@bob:hs"_s, u"[\"a\"]"_s, 100);
    vote(u"@bob:hs"_s, u"[\"b\"]"_s, 200);
    vote(u"@bob:hs"_s, u"[\"a\"]"_s, 150); // older, processed later
    for (const QString& key : {u"poll-1"_s, u"$poll"_s}) {
        const auto votes = book_.votes(key);
        ASSERT_TRUE(votes) << key.toStdString();
        EXPECT_TRUE(votes->value(u"a"_s).isEmpty());
        EXPECT_EQ(votes->value(u"b"_s), QStringList{u"@bob:hs"_s});
    }
    EXPECT_EQ(book_.voterNames(u"poll-1"_s)->value(u"@bob:hs"_s), u"Bob"_s) << "the member name, not the payload's";
    EXPECT_FALSE(book_.votes(u"poll-1"_s)->value(u"b"_s).contains(u"@mallory:hs"_s)) << "the sender votes";
}

TEST_F(PollVotes, AnEmptySelectionWithdrawsAndAPayloadWithoutPollIdIsIgnored)
{
    vote(u"@bob:hs"_s, u"[\"a\"]"_s, 100);
    vote(u"@bob:hs"_s, u"[]"_s, 200);
    EXPECT_TRUE(book_.votes(u"poll-1"_s)->value(u"a"_s).isEmpty());
    book_.processIncomingVoteEvent(u"[POLL_VOTE]: {\"type\":\"poll_vote\",\"selected_options\":[\"a\"]}"_s, u"$x"_s,
        u"@carol:hs"_s, QDateTime::fromMSecsSinceEpoch(300), nameOf_, mayClose_);
    book_.processIncomingVoteEvent(u"[POLL_VOTE]: not json {"_s, u"$y"_s, u"@carol:hs"_s,
        QDateTime::fromMSecsSinceEpoch(300), nameOf_, mayClose_);
    EXPECT_TRUE(book_.votes(u"poll-1"_s)->value(u"a"_s).isEmpty());
}

TEST_F(PollVotes, TakingBackAVotePutsTheVoterWhereTheyWereUnlessANewerVoteCame)
{
    vote(u"@carol:hs"_s, u"[\"a\"]"_s, 50);
    vote(u"@bob:hs"_s, u"[\"a\"]"_s, 100);
    vote(u"@dave:hs"_s, u"[\"a\"]"_s, 120);
    const auto before = book_.voterRecord(u"poll-1"_s, u"$poll"_s, u"@bob:hs"_s);
    book_.recordPollVote(u"poll-1"_s, u"$poll"_s, u"@bob:hs"_s, u"Bob"_s, {u"b"_s}, QDateTime::fromMSecsSinceEpoch(300));
    book_.restoreVoter(before, QDateTime::fromMSecsSinceEpoch(300));
    for (const QString& key : {u"poll-1"_s, u"$poll"_s}) {
        EXPECT_EQ(book_.votes(key)->value(u"a"_s), (QStringList{u"@carol:hs"_s, u"@bob:hs"_s, u"@dave:hs"_s}))
            << key.toStdString();
        EXPECT_TRUE(book_.votes(key)->value(u"b"_s).isEmpty()) << key.toStdString();
    }

    // A first vote taken back leaves no trace; a vote from another device that came meanwhile stays.
    const auto none = book_.voterRecord(u"poll-1"_s, u"$poll"_s, u"@erin:hs"_s);
    book_.recordPollVote(u"poll-1"_s, u"$poll"_s, u"@erin:hs"_s, u"Erin"_s, {u"b"_s}, QDateTime::fromMSecsSinceEpoch(400));
    book_.restoreVoter(none, QDateTime::fromMSecsSinceEpoch(400));
    EXPECT_TRUE(book_.votes(u"poll-1"_s)->value(u"b"_s).isEmpty());
    EXPECT_FALSE(book_.voterNames(u"poll-1"_s)->contains(u"@erin:hs"_s));
    book_.recordPollVote(u"poll-1"_s, u"$poll"_s, u"@bob:hs"_s, u"Bob"_s, {u"b"_s}, QDateTime::fromMSecsSinceEpoch(500));
    vote(u"@bob:hs"_s, u"[\"c\"]"_s, 600);
    book_.restoreVoter(before, QDateTime::fromMSecsSinceEpoch(500));
    EXPECT_EQ(book_.votes(u"poll-1"_s)->value(u"c"_s), QStringList{u"@bob:hs"_s});
}

// The vote scan's memory after a pass: the pass's events stay handled (a large room is not scanned again on every
// pass), events of other rooms go once the memory outgrows both 2000 ids and twice the pass.
struct ProcessedCase
{
    const char* name;
    int otherRooms;
    int pass;
    bool othersKept;
};

class VoteScanMemory : public ::testing::TestWithParam<ProcessedCase> {};

TEST_P(VoteScanMemory, KeepsThePassAndDropsOthersPastTheLimit)
{
    const ProcessedCase& c = GetParam();
    PollVoteBook book;
    for (int i = 0; i < c.otherRooms; ++i)
        book.markProcessed(u"$other%1"_s.arg(i));
    std::vector<QString> pass;
    for (int i = 0; i < c.pass; ++i) {
        pass.push_back(u"$pass%1"_s.arg(i));
        // Every tenth event could not be read yet: it stays to be scanned again.
        if (i % 10 != 0)
            book.markProcessed(pass.back());
    }
    book.trimProcessed(pass);
    for (int i = 0; i < c.pass; ++i)
        ASSERT_EQ(book.isProcessed(pass[size_t(i)]), i % 10 != 0) << i;
    EXPECT_EQ(book.isProcessed(u"$other0"_s), c.othersKept && c.otherRooms > 0);
}

INSTANTIATE_TEST_SUITE_P(Table, VoteScanMemory,
    ::testing::Values(ProcessedCase{"small_rooms", 500, 1000, true},
        ProcessedCase{"one_large_room", 0, 9000, true},
        ProcessedCase{"large_room_and_a_small_one", 300, 9000, true},
        ProcessedCase{"past_the_limit", 3000, 1000, false},
        ProcessedCase{"past_twice_a_large_pass", 9000, 4000, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollVotes, OnlyTheCreatorOrAModeratorClosesAPoll)
{
    close(u"@bob:hs"_s);
    EXPECT_FALSE(book_.isClosed(u"poll-1"_s, u"$poll"_s));
    close(u"@creator:hs"_s);
    EXPECT_TRUE(book_.isClosed(u"poll-1"_s, QString()));
    EXPECT_TRUE(book_.isClosed(QString(), u"$poll"_s));
}

// A call projection that makes one ended, outgoing call of every invite it is given.
class OneCallPerInvite final : public CallHistoryProjection
{
public:
    CallHistoryEvent fromMatrix(const nlohmann::json&, const QString& eventId, bool isRedacted, const QString& roomId,
        const QString& sender, const QDateTime& time, const QString& type) const override
    {
        seenTypes.append(type);
        CallHistoryEvent event;
        event.type = type;
        event.eventId = eventId;
        event.roomId = roomId;
        event.sender = sender;
        event.timestamp = time;
        event.isRedacted = isRedacted;
        return event;
    }
    std::vector<ProjectedCallHistory> projectCallHistory(const std::vector<CallHistoryEvent>& events,
        const QString& ownUserId, const std::optional<QString>&) const override
    {
        std::vector<ProjectedCallHistory> calls;
        for (const auto& event : events) {
            if (event.type != u"m.call.invite"_s)
                continue;
            ProjectedCallHistory call;
            call.roomId = event.roomId;
            call.eventId = event.eventId;
            call.callerUserId = event.sender;
            call.startedAt = event.timestamp;
            call.direction = event.sender == ownUserId ? CallHistoryDirection::outgoing : CallHistoryDirection::incoming;
            call.outcome = CallHistoryOutcome::ended;
            calls.push_back(call);
        }
        return calls;
    }
    mutable QStringList seenTypes;
};

TEST(CallEntries, OneEntryPerCallAtItsStartWithTheOutcomeText)
{
    auto event = [](const char* id, const char* type, qint64 ts) {
        return matrix::Event(nlohmann::json{{"event_id", id}, {"type", type}, {"sender", "@me:hs"},
            {"origin_server_ts", ts}, {"content", {{"call_id", "c1"}}}});
    };
    OneCallPerInvite projection;
    const auto entries = projectLoadedCallMessages(projection, u"!dm"_s,
        {event("$hangup", "m.call.hangup", 5000), event("$text", "m.room.message", 4000),
            event("$invite", "m.call.invite", 1000)},
        u"@me:hs"_s, u"@peer:hs"_s);
    EXPECT_EQ(projection.seenTypes, (QStringList{u"m.call.hangup"_s, u"m.call.invite"_s}));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].eventId, u"$invite"_s);
    EXPECT_EQ(entries[0].body, u"Đã kết thúc"_s);
    EXPECT_EQ(entries[0].type, MessageType::call);
    EXPECT_EQ(entries[0].timestamp.toMSecsSinceEpoch(), 1000);
    EXPECT_TRUE(entries[0].isMe);
    EXPECT_TRUE(entries[0].senderName.isEmpty());
}

} // namespace
} // namespace zv
