// Aggregations over a list of loaded events: reactions in the order first met, one per user and key, own
// keys, redacted reactions left out; the newest edit by the original's own sender; thread replies counted or
// taken from the server's summary.
#include "platform/matrix/timeline/aggregations.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;
using matrix::Aggregations;
using matrix::Event;
using nlohmann::json;

namespace {

const char* const kOwn = "@me:example.org";

Event message(const char* id, const char* sender, qint64 ts, json extraUnsigned = nullptr)
{
    json event = {{"event_id", id}, {"type", "m.room.message"}, {"sender", sender}, {"origin_server_ts", ts},
        {"content", {{"msgtype", "m.text"}, {"body", id}}}};
    if (!extraUnsigned.is_null())
        event["unsigned"] = extraUnsigned;
    return Event(event);
}

Event reaction(const char* id, const char* sender, const char* target, const char* key, bool redacted = false)
{
    json event = {{"event_id", id}, {"type", "m.reaction"}, {"sender", sender}, {"origin_server_ts", 10},
        {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", key}}}}}};
    if (redacted) {
        event["content"] = json::object();
        event["unsigned"] = {{"redacted_because", {{"type", "m.room.redaction"}, {"sender", sender}}}};
    }
    return Event(event);
}

Event edit(const char* id, const char* sender, const char* target, qint64 ts, const char* body)
{
    return Event(json{{"event_id", id}, {"type", "m.room.message"}, {"sender", sender}, {"origin_server_ts", ts},
        {"content", {{"msgtype", "m.text"}, {"body", std::string("* ") + body},
                        {"m.new_content", {{"msgtype", "m.text"}, {"body", body}}},
                        {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", target}}}}}});
}

Event threadReply(const char* id, const char* root)
{
    return Event(json{{"event_id", id}, {"type", "m.room.message"}, {"sender", "@bob:example.org"},
        {"origin_server_ts", 20},
        {"content", {{"msgtype", "m.text"}, {"body", id},
                        {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", root}, {"is_falling_back", true},
                                             {"m.in_reply_to", {{"event_id", root}}}}}}}});
}

TEST(Aggregations, ReactionsKeepTheKeyOrderFirstMetAndOneReactionPerUserAndKey)
{
    // Newest first, as a timeline holds them.
    const std::vector<Event> events{
        reaction("$r5", "@carol:example.org", "$m", "👍", /*redacted*/ true),
        reaction("$r4", kOwn, "$m", "👍"),
        reaction("$r3", "@bob:example.org", "$m", "👍"),
        reaction("$r2", "@bob:example.org", "$m", "❤️"),
        reaction("$r1", "@bob:example.org", "$m", "👍"),  // bob again with the same key: not counted twice
        reaction("$r0", "@dave:example.org", "$other", "👍"),
        message("$m", "@alice:example.org", 1),
    };
    const auto aggregations = Aggregations::build(events, QString::fromUtf8(kOwn));
    const auto* of = aggregations.of(u"$m"_s);
    ASSERT_NE(of, nullptr);
    ASSERT_EQ(of->reactions.size(), 2u);
    EXPECT_EQ(of->reactions[0].key, u"👍"_s);
    EXPECT_EQ(of->reactions[0].count, 2);
    EXPECT_EQ(of->reactions[0].senders, (QStringList{QString::fromUtf8(kOwn), u"@bob:example.org"_s}));
    EXPECT_TRUE(of->reactions[0].own);
    EXPECT_EQ(of->reactions[1].key, u"❤️"_s);
    EXPECT_EQ(of->reactions[1].count, 1);
    EXPECT_FALSE(of->reactions[1].own);
    EXPECT_EQ(of->ownReactionKeys(), QStringList{u"👍"_s});
    EXPECT_EQ(aggregations.of(u"$other"_s)->reactions.size(), 1u);
    EXPECT_EQ(aggregations.of(u"$nothing"_s), nullptr);
}

TEST(Aggregations, TakesTheNewestEditOfTheOriginalSenderOnly)
{
    const std::vector<Event> events{
        edit("$e3", "@mallory:example.org", "$m", 40, "hijacked"),
        edit("$e2", "@alice:example.org", "$m", 30, "second"),
        edit("$e1", "@alice:example.org", "$m", 20, "first"),
        edit("$e0", "@alice:example.org", "$unknown", 25, "no original loaded"),
        message("$m", "@alice:example.org", 10),
    };
    const auto aggregations = Aggregations::build(events, QString::fromUtf8(kOwn));
    const auto* of = aggregations.of(u"$m"_s);
    ASSERT_NE(of, nullptr);
    ASSERT_TRUE(of->latestEdit);
    EXPECT_EQ(of->latestEdit->id(), u"$e2"_s);
    EXPECT_EQ(aggregations.of(u"$unknown"_s), nullptr);
    EXPECT_TRUE(matrix::isSameSender(events[1], events[4]));
    EXPECT_FALSE(matrix::isSameSender(events[0], events[4]));
}

TEST(Aggregations, CountsThreadRepliesOrTakesTheServersHigherCount)
{
    const json summary = {{"m.relations", {{"m.thread", {{"count", 7}, {"current_user_participated", false}}}}}};
    const std::vector<Event> events{
        threadReply("$t3", "$root"),
        threadReply("$t2", "$root"),
        threadReply("$t1", "$summarised"),
        message("$summarised", "@alice:example.org", 3, summary),
        message("$root", "@alice:example.org", 2),
        message("$unseen", "@alice:example.org", 1, summary),
    };
    const auto aggregations = Aggregations::build(events, QString::fromUtf8(kOwn));
    ASSERT_NE(aggregations.of(u"$root"_s), nullptr);
    EXPECT_EQ(aggregations.of(u"$root"_s)->threadCount, 2);
    ASSERT_TRUE(aggregations.of(u"$root"_s)->latestThreadReply);
    EXPECT_EQ(aggregations.of(u"$root"_s)->latestThreadReply->id(), u"$t3"_s);
    EXPECT_EQ(aggregations.of(u"$summarised"_s)->threadCount, 7);
    ASSERT_NE(aggregations.of(u"$unseen"_s), nullptr);
    EXPECT_EQ(aggregations.of(u"$unseen"_s)->threadCount, 7);
}

TEST(Aggregations, IgnoresMalformedRelations)
{
    const std::vector<Event> events{
        Event(json{{"event_id", "$a"}, {"type", "m.reaction"}, {"content", {{"m.relates_to", "not an object"}}}}),
        Event(json{{"event_id", "$b"}, {"type", "m.reaction"},
            {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$m"}, {"key", 5}}}}}}),
        Event(json{{"event_id", "$c"}, {"type", "m.reaction"}, {"content", nullptr}}),
        Event(json::array()),
        message("$m", "@alice:example.org", 1),
    };
    const auto aggregations = Aggregations::build(events, QString::fromUtf8(kOwn));
    const auto* of = aggregations.of(u"$m"_s);
    EXPECT_TRUE(of == nullptr || of->reactions.empty());
}

} // namespace
