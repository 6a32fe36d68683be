// Event: typed accessors over any JSON, bodies, the HTML reading and client-side redaction.
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/html_to_text.h"
#include "platform/matrix/model/redaction.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace {

using matrix::Event;

const json kThreadRoot = json::parse(R"({
  "event_id": "$root", "type": "m.room.message", "sender": "@alice:x", "origin_server_ts": 1700000000123,
  "room_id": "!r:x",
  "content": {"msgtype": "m.text", "body": "root",
              "m.relates_to": {"rel_type": "m.thread", "event_id": "$parent", "is_falling_back": true,
                               "m.in_reply_to": {"event_id": "$answered"}}},
  "unsigned": {"transaction_id": "txn1", "replaces_state": "$old",
               "prev_content": {"membership": "invite"},
               "m.relations": {"m.thread": {"count": 3, "latest_event": {"event_id": "$latest"},
                                            "current_user_participated": true}}}
})");

TEST(Event, ReadsEveryFieldOfAWellFormedEvent)
{
    const Event event(kThreadRoot);
    EXPECT_EQ(event.id(), u"$root"_s);
    EXPECT_FALSE(event.isLocalEcho());
    EXPECT_EQ(event.type(), u"m.room.message"_s);
    EXPECT_EQ(event.sender(), u"@alice:x"_s);
    EXPECT_EQ(event.roomId(), u"!r:x"_s);
    EXPECT_EQ(event.originServerTs(), 1700000000123);
    EXPECT_FALSE(event.stateKey().has_value());
    EXPECT_EQ(event.transactionId(), u"txn1"_s);
    EXPECT_EQ(event.replacesState(), u"$old"_s);
    EXPECT_EQ(event.prevContent(), json({{"membership", "invite"}}));
    EXPECT_EQ(event.relationType(), u"m.thread"_s);
    EXPECT_EQ(event.relationTarget(), u"$parent"_s);
    EXPECT_EQ(event.threadRoot(), u"$parent"_s);
    EXPECT_EQ(event.inReplyTo(), u"$answered"_s);
    EXPECT_TRUE(event.isFallingBack());
    const auto thread = event.threadSummary();
    ASSERT_TRUE(thread.has_value());
    EXPECT_EQ(thread->count, 3);
    EXPECT_EQ(thread->latestEvent["event_id"], "$latest");
    EXPECT_TRUE(thread->currentUserParticipated);
    EXPECT_FALSE(event.isRedacted());
    EXPECT_EQ(event.status(), Event::Status::Synced);
}

TEST(Event, TopLevelPrevContentWinsOverUnsigned)
{
    const Event event(json{{"type", "m.room.member"}, {"state_key", "@a:x"}, {"prev_content", {{"displayname", "A"}}},
                           {"unsigned", {{"prev_content", {{"displayname", "B"}}}}}});
    EXPECT_EQ(event.prevContent(), json({{"displayname", "A"}}));
    EXPECT_TRUE(event.isState());
}

TEST(Event, LocalEchoIdLacksTheDollar)
{
    const Event echo(json{{"event_id", "m1700.5"}, {"type", "m.room.message"}}, Event::Status::Sending);
    EXPECT_TRUE(echo.isLocalEcho());
    EXPECT_EQ(toString(echo.status()), u"sending"_s);
    EXPECT_EQ(toString(Event::Status::RoomState), u"roomState"_s);
}

TEST(Event, RedactsIsReadFromContentThenTopLevel)
{
    EXPECT_EQ(Event(json{{"type", "m.room.redaction"}, {"content", {{"redacts", "$v11"}}}, {"redacts", "$old"}}).redacts(),
              u"$v11"_s);
    EXPECT_EQ(Event(json{{"type", "m.room.redaction"}, {"content", json::object()}, {"redacts", "$old"}}).redacts(),
              u"$old"_s);
    EXPECT_EQ(Event(json{{"type", "m.room.message"}, {"redacts", "$x"}}).redacts(), QString());
}

// Whatever the JSON, every accessor answers without throwing.
TEST(Event, AccessorsNeverThrowOnMalformedJson)
{
    const json shapes[] = {
        nullptr, json::array({1, 2}), "text", 42, 1e300, json::object(),
        json::parse(R"({"event_id": 5, "type": ["x"], "sender": {}, "origin_server_ts": "soon", "state_key": 3,
                        "content": "body", "unsigned": [], "prev_content": 7, "redacts": false})"),
        json::parse(R"({"type": "m.room.message", "origin_server_ts": 1e30, "content": {"body": 5, "format": 1,
                        "formatted_body": null, "m.relates_to": "nope"},
                        "unsigned": {"m.relations": {"m.thread": {"count": "many", "latest_event": 1,
                        "current_user_participated": "yes"}}, "redacted_because": "x", "transaction_id": 9}})"),
        json::parse(R"({"type": "m.room.message", "origin_server_ts": 99999999999999999999999,
                        "content": {"m.relates_to": {"rel_type": 1, "event_id": [], "m.in_reply_to": "x"}}})"),
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.dump());
        const Event event(shape);
        EXPECT_NO_THROW({
            (void)event.id();
            (void)event.type();
            (void)event.sender();
            (void)event.roomId();
            (void)event.stateKey();
            (void)event.transactionId();
            (void)event.prevContent();
            (void)event.replacesState();
            (void)event.threadSummary();
            (void)event.redactedBecause();
            (void)event.redacts();
            (void)event.relationType();
            (void)event.relationTarget();
            (void)event.inReplyTo();
            (void)event.msgtype();
            (void)event.body();
            (void)event.plainTextBody();
        });
        EXPECT_EQ(event.originServerTs(), 0);
        EXPECT_TRUE(event.content().is_object());
        EXPECT_TRUE(event.unsignedData().is_object());
        EXPECT_FALSE(event.isRedacted());
    }
    const Event null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.body(), u"Unknown message format of type \"\""_s);
}

TEST(Event, ThreadCountIsNeverNegative)
{
    const Event event(json{{"unsigned", {{"m.relations", {{"m.thread", {{"count", -4}}}}}}}});
    ASSERT_TRUE(event.threadSummary().has_value());
    EXPECT_EQ(event.threadSummary()->count, 0);
    EXPECT_TRUE(event.threadSummary()->latestEvent.is_null());
}

struct BodyCase
{
    const char* event;
    const char* body;
    const char* plain;
};

void PrintTo(const BodyCase& c, std::ostream* os)
{
    *os << c.event;
}


class EventBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(EventBody, FallsBackAndRendersHtml)
{
    const Event event(json::parse(GetParam().event));
    EXPECT_EQ(event.body(), QString::fromUtf8(GetParam().body));
    EXPECT_EQ(event.plainTextBody(), QString::fromUtf8(GetParam().plain));
}

INSTANTIATE_TEST_SUITE_P(Table, EventBody, ::testing::Values(
    BodyCase{R"({"type": "m.room.message", "content": {"msgtype": "m.text", "body": "hi"}})", "hi", "hi"},
    BodyCase{R"({"type": "m.room.message", "content": {"body": ""}})",
             "Unknown message format of type \"m.room.message\"", "Unknown message format of type \"m.room.message\""},
    BodyCase{R"({"type": "app.social.post", "content": {"text": "x"}})",
             "Unknown message format of type \"app.social.post\"", "Unknown message format of type \"app.social.post\""},
    BodyCase{R"({"type": "m.room.message", "content": {"body": "**b**", "format": "org.matrix.custom.html",
                 "formatted_body": "<b>b</b> &amp; <i>i</i>"}})", "**b**", "b & i"},
    BodyCase{R"({"type": "m.room.message", "content": {"body": "plain", "format": "org.matrix.custom.html",
                 "formatted_body": ""}})", "plain", "plain"},
    BodyCase{R"({"type": "m.room.message", "content": {"body": "plain", "format": "text/markdown",
                 "formatted_body": "<b>x</b>"}})", "plain", "plain"},
    BodyCase{R"({"type": "m.room.message", "content": {"body": "> <@a:x> q\n\nanswer", "format": "org.matrix.custom.html",
                 "formatted_body": "<mx-reply><blockquote>q</blockquote></mx-reply>answer"}})",
             "> <@a:x> q\n\nanswer", "answer"}));

struct HtmlCase
{
    const char* html;
    const char* text;
};

void PrintTo(const HtmlCase& c, std::ostream* os)
{
    *os << c.html;
}


class HtmlToPlainText : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(HtmlToPlainText, ReadsTheTextOfMessageHtml)
{
    EXPECT_EQ(matrix::htmlToPlainText(QString::fromUtf8(GetParam().html)), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Table, HtmlToPlainText, ::testing::Values(
    HtmlCase{"line one<br>line two<br/>three", "line one\nline two\nthree"},
    HtmlCase{"<p>first</p><p>second</p>", "first\nsecond"},
    HtmlCase{"<ul><li>a</li><li>b</li></ul>", "• a\n• b"},
    HtmlCase{"a   b\n\n c", "a b c"},
    HtmlCase{"<pre>keep   this\n  code</pre>", "keep   this\n  code"},
    HtmlCase{"&lt;tag&gt; &quot;q&quot; &#39;s&#39; &#x1F600; &amp;amp;", "<tag> \"q\" 's' 😀 &amp;"},
    HtmlCase{"<a href=\"https://x.org\">link</a> <img src=\"mxc://x/y\" alt=\"pic\">", "link pic"},
    HtmlCase{"5 < 6 and &unknown; &#0;", "5 < 6 and &unknown; &#0;"},
    HtmlCase{"<b>unclosed <i>tags", "unclosed tags"},
    HtmlCase{"<!-- hidden -->shown<script>alert(1)</script>", "shown"},
    HtmlCase{"<mx-reply>never closed", ""},
    HtmlCase{"Tiếng <em>Việt</em>", "Tiếng Việt"}));

TEST(Redaction, KeepsOnlyWhatTheRoomVersionKeeps)
{
    const json redaction{{"event_id", "$red"}, {"type", "m.room.redaction"}, {"content", {{"redacts", "$m"}}}};
    const json message{{"event_id", "$m"}, {"type", "m.room.message"}, {"sender", "@a:x"}, {"origin_server_ts", 5},
                       {"content", {{"body", "secret"}, {"msgtype", "m.text"}}},
                       {"unsigned", {{"transaction_id", "t"}, {"m.relations", json::object()}}}};
    const Event redacted(matrix::redactEvent(message, redaction, u"11"_s));
    EXPECT_TRUE(redacted.isRedacted());
    EXPECT_EQ(redacted.redactedBecause()->at("event_id"), "$red");
    EXPECT_EQ(redacted.content(), json::object());
    EXPECT_EQ(redacted.id(), u"$m"_s);
    EXPECT_EQ(redacted.sender(), u"@a:x"_s);
    EXPECT_EQ(redacted.originServerTs(), 5);
    EXPECT_EQ(redacted.transactionId(), u"t"_s);
    EXPECT_FALSE(redacted.unsignedData().contains("m.relations"));

    const json member{{"type", "m.room.member"}, {"state_key", "@a:x"},
                      {"content", {{"membership", "join"}, {"displayname", "A"}, {"avatar_url", "mxc://x/y"}}}};
    EXPECT_EQ(matrix::redactEvent(member, redaction, u"11"_s)["content"], json({{"membership", "join"}}));

    const json create{{"type", "m.room.create"}, {"state_key", ""},
                      {"content", {{"creator", "@a:x"}, {"room_version", "5"}, {"m.federate", false}}}};
    EXPECT_EQ(matrix::redactEvent(create, redaction, u"5"_s)["content"], json({{"creator", "@a:x"}}));
    EXPECT_EQ(matrix::redactEvent(create, redaction, u"11"_s)["content"], create["content"]);

    const json levels{{"type", "m.room.power_levels"}, {"state_key", ""},
                      {"content", {{"users", {{"@a:x", 100}}}, {"invite", 10}, {"notifications", {{"room", 50}}}}}};
    EXPECT_EQ(matrix::redactEvent(levels, redaction, u"10"_s)["content"], json({{"users", {{"@a:x", 100}}}}));
    EXPECT_EQ(matrix::redactEvent(levels, redaction, u"11"_s)["content"],
              json({{"users", {{"@a:x", 100}}}, {"invite", 10}}));

    EXPECT_EQ(matrix::redactEvent("not an event", redaction, u"11"_s), json("not an event"));
}

} // namespace
