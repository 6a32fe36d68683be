// What a room fetches beyond sync when the server fails: the failure comes out, the room stays as it was, and
// the next call asks again instead of reusing the failed fetch. A room that needs nothing asks nothing. A refresh
// with the caller's test of what may stand for the room pages on past what the test refuses.
#include "tests/platform/matrix/timeline/timeline_fixture.h"

#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/room_loader.h"

using namespace Qt::StringLiterals;
using matrix::RoomLoader;
using matrix::test::kRoom;
using matrix::test::textEvent;
using nlohmann::json;
using zv::test::runTask;

namespace {

class RoomLoaderTest : public matrix::test::TimelineFixture
{
protected:
    long requestsEndingWith(const QString& ending) const
    {
        return std::count_if(server_->requests.begin(), server_->requests.end(),
            [&](const QUrl& url) { return url.path().endsWith(ending); });
    }
};

TEST_F(RoomLoaderTest, FailedMemberFetchLeavesTheTypeUnloadedAndIsAskedAgain)
{
    sync(messages(0, 1));
    RoomLoader loader(*store_, api_, *rooms_);
    EXPECT_THROW(runTask(loader.loadMembers(kRoom)), matrix::MatrixException);  // nothing scripted: 404
    EXPECT_FALSE(rooms_->room(kRoom)->isStateTypeLoaded(u"m.room.member"_s));
    EXPECT_THROW(runTask(loader.requestParticipants(kRoom)), matrix::MatrixException);
    EXPECT_EQ(requestsEndingWith(u"/members"_s), 2);
    EXPECT_THROW(runTask(loader.loadMembers(u"!unknown:example.org"_s)), std::invalid_argument);
    EXPECT_EQ(server_->requests.size(), 2u);
}

TEST_F(RoomLoaderTest, MemberListOlderThanASyncedMemberEventLeavesThatOne)
{
    const auto member = [](const std::string& userId, const std::string& name, qint64 ts) {
        return json{{"type", "m.room.member"}, {"state_key", userId}, {"sender", userId},
            {"event_id", "$" + name}, {"origin_server_ts", ts},
            {"content", {{"membership", "join"}, {"displayname", name}}}};
    };
    sync(messages(0, 1), false, "t0", json::array({member("@bob:example.org", "Bob New", 5000)}));
    server_->membersAnswer = json{{"chunk", json::array({member("@bob:example.org", "Bob Old", 1000),
        member("@carol:example.org", "Carol", 1200), json("not an event")})}};
    RoomLoader loader(*store_, api_, *rooms_);

    const auto participants = runTask(loader.requestParticipants(kRoom));

    EXPECT_EQ(participants.size(), 2u);
    const auto room = rooms_->room(kRoom);
    EXPECT_EQ(room->memberOrBare(u"@bob:example.org"_s).displayName(), u"Bob New"_s);
    EXPECT_EQ(room->memberOrBare(u"@carol:example.org"_s).displayName(), u"Carol"_s);
    const auto stored = store_->rooms().state(kRoom, u"m.room.member"_s, u"@bob:example.org"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->event["content"]["displayname"], "Bob New");
    EXPECT_TRUE(room->isStateTypeLoaded(u"m.room.member"_s));
}

TEST_F(RoomLoaderTest, FailedLastEventRefreshKeepsThePlaceholderAndIsAskedAgain)
{
    // A gap whose batch holds nothing that may stand for the room.
    sync(json::array({{{"event_id", "$topic"}, {"type", "m.room.topic"}, {"state_key", ""},
        {"sender", "@bob:example.org"}, {"origin_server_ts", 5000}, {"content", {{"topic", "t"}}}}}),
        /*limited*/ true, "t0");
    const auto room = rooms_->room(kRoom);
    ASSERT_TRUE(room->isLastEventRefreshing());
    RoomLoader loader(*store_, api_, *rooms_);

    EXPECT_THROW(runTask(loader.refreshLastEvent(kRoom)), matrix::MatrixException);
    EXPECT_TRUE(room->isLastEventRefreshing());
    EXPECT_THROW(runTask(loader.refreshLastEvent(kRoom)), matrix::MatrixException);
    EXPECT_EQ(requestsEndingWith(u"/messages"_s), 2);

    // The start of the history without a message: no last event at all, and no more requests.
    server_->messagePages.push_back({{"start", "t0"}, {"chunk", json::array()}});
    EXPECT_FALSE(runTask(loader.refreshLastEvent(kRoom)).has_value());
    EXPECT_FALSE(room->isLastEventRefreshing());
    EXPECT_FALSE(runTask(loader.refreshLastEvent(kRoom)).has_value());
    EXPECT_EQ(requestsEndingWith(u"/messages"_s), 3);
}

// A caller that shows only some messages passes its test: the refresh pages on past the messages it refuses.
TEST_F(RoomLoaderTest, LastEventRefreshPassesOverMessagesTheCallersTestRefuses)
{
    sync(json::array({{{"event_id", "$topic"}, {"type", "m.room.topic"}, {"state_key", ""},
        {"sender", "@bob:example.org"}, {"origin_server_ts", 5000}, {"content", {{"topic", "t"}}}}}),
        /*limited*/ true, "t0");
    const auto room = rooms_->room(kRoom);
    ASSERT_TRUE(room->isLastEventRefreshing());
    server_->messagePages.push_back(
        {{"start", "t0"}, {"end", "t1"}, {"chunk", json::array({textEvent("$m5", 1005), textEvent("$m4", 1004)})}});
    server_->messagePages.push_back({{"start", "t1"}, {"chunk", json::array({textEvent("$m3", 1003)})}});
    RoomLoader loader(*store_, api_, *rooms_);

    const auto last = runTask(loader.refreshLastEvent(kRoom,
        [](const matrix::Event& event) { return event.id() != u"$m5"_s && event.id() != u"$m4"_s; }));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->id(), u"$m3"_s);
    EXPECT_FALSE(room->isLastEventRefreshing());
    EXPECT_EQ(requestsEndingWith(u"/messages"_s), 2);
}

TEST_F(RoomLoaderTest, RoomWithAKnownLastEventAsksNothing)
{
    sync(messages(0, 2));
    RoomLoader loader(*store_, api_, *rooms_);
    const auto last = runTask(loader.refreshLastEvent(kRoom));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->id(), u"$m1"_s);
    EXPECT_TRUE(server_->requests.empty());
}

} // namespace
