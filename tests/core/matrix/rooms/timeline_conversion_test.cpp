// One event to one timeline message, with the service's text rules (real message bodies, reply-fallback
// removal, media addresses, membership kinds): which events show at all, thread and reply relations, the
// server's thread summary, media fields and voice flags, and polls that count only recorded votes.
#include "core/matrix/rooms/room_timelines.h"

#include "tests/core/matrix/rooms/timeline_test_host.h"

#include "core/matrix/rooms/media_urls.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/room_texts.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/matrix/model/event.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using nlohmann::json;

class TimelineConversion : public ::testing::Test
{
protected:
    TimelineConversion()
    {
        RoomTimelines::Host host = test::textRulesHost(bodies_, u"@me:hs"_s);
        timelines_ = std::make_unique<RoomTimelines>(host, std::make_shared<ManualRoomServiceClock>());
    }

    static matrix::Event event(const std::string& id, const std::string& type, json content, json extra = json::object())
    {
        json e{{"event_id", id}, {"type", type}, {"sender", "@bob:hs"}, {"origin_server_ts", 1'700'000'000'000},
            {"room_id", "!r:hs"}, {"content", std::move(content)}};
        e.update(extra);
        return matrix::Event(e);
    }
    TimelineMessage convert(const matrix::Event& e) const { return timelines_->eventToMessage(e, u"!r:hs"_s); }

    MessageBodies bodies_{MessageBodies::Environment{}};
    std::unique_ptr<RoomTimelines> timelines_;
};

TEST_F(TimelineConversion, OnlyConversationEventsShow)
{
    struct Case {
        matrix::Event event;
        bool shows;
    };
    const json text{{"msgtype", "m.text"}, {"body", "hello"}};
    const std::vector<Case> cases{
        {event("$1", "m.room.message", text), true},
        {event("$2", "m.call.invite", json{{"call_id", "c"}}), false},
        {event("$3", "app.social.post", text), false},
        {event("$4", "m.room.message", json{{"msgtype", "m.text"}, {"body", "p"}, {"im.vanu.social.post", json::object()}}), false},
        {event("$5", "m.room.message", json{{"msgtype", "m.text"}, {"body", "* fixed"},
            {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$1"}}}}), false},
        {event("$6", "m.room.message", json{{"msgtype", "m.text"}, {"body", "🗳️ [POLL_VOTE]: {\"poll_id\":\"p\"}"}}), false},
        {event("$7", "m.room.message", json{{"msgtype", "m.text"}, {"body", "🔒 [POLL_CLOSE]: {}"}}), false},
        {event("$8", "m.room.message", json{{"msgtype", "m.text"}, {"body", "x"}, {"type", "task_update"}}), false},
        {event("$9", "m.room.name", json{{"name", "New name"}}, json{{"state_key", ""}}), false},
        {event("$10", "m.sticker", json{{"body", "sticker"}, {"url", "mxc://hs/s"}}), true},
        {event("$11", "m.room.encrypted", json{{"algorithm", "m.megolm.v1.aes-sha2"}, {"session_id", "s"}}), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timelines_->isDisplayableEvent(c.event), c.shows) << c.event.json().dump();
}

TEST_F(TimelineConversion, ThreadRepliesAndRepliesFollowTheirRelations)
{
    const auto withReply = convert(event("$r", "m.room.message", json{{"msgtype", "m.text"}, {"body", "in thread"},
        {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", "$root"}, {"m.in_reply_to", {{"event_id", "$q"}}}}}}));
    EXPECT_EQ(withReply.threadRootId, u"$root"_s);
    EXPECT_EQ(withReply.replyToEventId, u"$q"_s);

    const auto plain = convert(event("$p", "m.room.message", json{{"msgtype", "m.text"}, {"body", "in thread"},
        {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", "$root"}}}}));
    EXPECT_EQ(plain.threadRootId, u"$root"_s);
    EXPECT_FALSE(plain.replyToEventId);

    const auto self = convert(event("$s", "m.room.message", json{{"msgtype", "m.text"}, {"body", "x"},
        {"m.relates_to", {{"rel_type", "m.thread"}, {"event_id", "$s"}}}}));
    EXPECT_FALSE(self.threadRootId);
}

TEST_F(TimelineConversion, TheServersThreadSummaryGivesCountAndLatestReply)
{
    auto summary = [](json latest) {
        return json{{"unsigned", {{"m.relations", {{"m.thread", {{"count", 2}, {"latest_event", latest}}}}}}}};
    };
    const json text{{"msgtype", "m.text"}, {"body", "root"}};
    const auto noBody = convert(event("$a", "m.room.message", text, summary(json{{"sender", "@me:hs"},
        {"content", json::object()}, {"origin_server_ts", 5}})));
    EXPECT_EQ(noBody.threadReplyCount, 2);
    EXPECT_FALSE(noBody.threadLatestReply);
    EXPECT_TRUE(noBody.threadLatestReplyIsMine);
    EXPECT_EQ(noBody.threadLatestReplyAt, QDateTime::fromMSecsSinceEpoch(5));

    const auto noSender = convert(event("$b", "m.room.message", text, summary(json{{"content", {{"body", "later\n\n  on"}}}})));
    EXPECT_EQ(noSender.threadLatestReply, u"Thành viên: later on"_s) << "the reply text as a notification line";
    EXPECT_FALSE(noSender.threadLatestReplyAt);
}

TEST_F(TimelineConversion, MediaFieldsComeFromTheContentAndItsInfo)
{
    const auto encrypted = convert(event("$i", "m.room.message", json{{"msgtype", "m.image"}, {"body", "pic.png"},
        {"file", {{"url", "mxc://hs.example/cipher"}}},
        {"info", {{"w", 1920.0}, {"h", 1080}, {"size", 2048}, {"mimetype", "image/png"},
                     {"thumbnail_file", {{"url", "mxc://hs.example/thumb"}}}}}}));
    EXPECT_EQ(encrypted.mediaUrl, u"https://hs.example/_matrix/media/r0/download/hs.example/cipher"_s);
    EXPECT_FALSE(encrypted.thumbnailUrl);
    EXPECT_FALSE(encrypted.mediaWidth) << "a real is no width";
    EXPECT_EQ(encrypted.mediaHeight, 1080);
    EXPECT_EQ(encrypted.fileSize, 2048);
    EXPECT_EQ(encrypted.mimetype, u"image/png"_s);

    const auto crafted = convert(event("$c", "m.room.message", json{{"msgtype", "m.file"}, {"body", "f"},
        {"url", "mxc://hs.example/../../admin"}, {"filename", 7}, {"org.matrix.msc1767.file", {{"name", "n.pdf"}}}}));
    EXPECT_FALSE(crafted.mediaUrl);
    EXPECT_EQ(crafted.filename, u"n.pdf"_s);
}

TEST_F(TimelineConversion, AudioAndVoiceMarkedFilesAreVoiceMessages)
{
    EXPECT_TRUE(convert(event("$a", "m.room.message", json{{"msgtype", "m.audio"}, {"body", "a.ogg"}})).isVoiceMessage);
    EXPECT_TRUE(convert(event("$f", "m.room.message", json{{"msgtype", "m.file"}, {"body", "v"},
        {"org.matrix.msc3245.voice", json::object()}})).isVoiceMessage);
    EXPECT_FALSE(convert(event("$t", "m.room.message", json{{"msgtype", "m.text"}, {"body", "t"}})).isVoiceMessage);
}

TEST_F(TimelineConversion, APollCountsOnlyRecordedVotesNamedByMember)
{
    const QString body = u"📊 [POLL_DATA]: {\"id\":\"poll-9\",\"options\":[{\"id\":\"a\",\"voters\":[\"@ghost:hs\"]},"
                          "{\"id\":\"b\"}]}"_s;
    const auto before = convert(event("$poll", "m.room.message", json{{"msgtype", "m.text"}, {"body", body.toStdString()}}));
    ASSERT_TRUE(before.poll);
    EXPECT_EQ(before.type, MessageType::poll);
    EXPECT_TRUE(before.poll->options[0].voterIds.isEmpty()) << "voters written into the poll text count for nothing";

    timelines_->recordPollVote(u"poll-9"_s, u"$poll"_s, u"@bob:hs"_s, u"Bob"_s, {u"b"_s}, QDateTime::fromMSecsSinceEpoch(1));
    const auto after = convert(event("$poll", "m.room.message", json{{"msgtype", "m.text"}, {"body", body.toStdString()}}));
    ASSERT_TRUE(after.poll);
    EXPECT_EQ(after.poll->options[1].voterIds, QStringList{u"@bob:hs"_s});
    EXPECT_EQ(after.poll->options[1].voterNames, QStringList{u"Bob"_s});
    EXPECT_FALSE(after.poll->isClosed);

    const auto vote = convert(event("$v", "m.room.message", json{{"msgtype", "m.text"},
        {"body", "🗳️ [POLL_VOTE]: {\"type\":\"poll\"}"}}));
    EXPECT_FALSE(vote.poll) << "a vote is never a poll";
}

TEST_F(TimelineConversion, PayloadBodiesThatDoNotReadStayPlainMessagesAndAForgedTaskCreatorIsTheSender)
{
    struct Case
    {
        const char* body;
        MessageType type;
    };
    const Case cases[] = {
        {"📊 [POLL_DATA]: {\"type\":\"poll\",\"poll\":{\"question\":\"Q\"}}\nthêm dòng", MessageType::text},
        {"📊 [POLL_DATA]: {\"poll\":\"Q\"}", MessageType::text},
        {"📋 [NHIỆM VỤ]: A\n[TASK_DATA]: {\"task\":{\"title\":7}}", MessageType::text},
        {"[TASK_DATA]: không có JSON", MessageType::text},
        {"📊 [POLL_DATA]:{\"type\":\"poll\",\"poll\":{\"id\":\"p\",\"question\":\"Q\"}}", MessageType::poll},
        {"[TASK_DATA]: {\"type\":\"task\",\"task\":{\"id\":\"t\",\"creatorId\":\"@boss:hs\"}}", MessageType::task},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "$x" + std::to_string(++n);
        const TimelineMessage message
            = convert(event(id, "m.room.message", json{{"msgtype", "m.text"}, {"body", c.body}}));
        EXPECT_EQ(message.type, c.type) << c.body;
        EXPECT_EQ(message.body, QString::fromUtf8(c.body)) << c.body;
        EXPECT_EQ(message.poll != nullptr, c.type == MessageType::poll) << c.body;
        EXPECT_EQ(message.task != nullptr, c.type == MessageType::task) << c.body;
        if (message.task) {
            EXPECT_EQ(message.task->creatorId, u"@bob:hs"_s);
            EXPECT_EQ(message.task->eventId, QString::fromStdString(id));
        }
    }
}

} // namespace
} // namespace zv
