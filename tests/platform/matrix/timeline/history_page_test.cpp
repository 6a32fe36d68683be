// Storing a page of back-paginated history: the events go below the stored ones, the page's state fills in
// only members the room does not know, the prev_batch moves back; a page fetched from a token a limited sync
// has since replaced is dropped whole.
#include "tests/platform/matrix/timeline/timeline_fixture.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/history_page.h"

using namespace Qt::StringLiterals;
using matrix::MessagesPage;
using matrix::test::kRoom;
using matrix::test::textEvent;
using nlohmann::json;
using zv::platform::json::readString;

namespace {

json member(const std::string& userId, const std::string& name)
{
    return {{"type", "m.room.member"}, {"state_key", userId}, {"sender", userId}, {"event_id", "$member-" + name},
        {"origin_server_ts", 900}, {"content", {{"membership", "join"}, {"displayname", name}}}};
}

class HistoryPageTest : public matrix::test::TimelineFixture
{
protected:
    MessagesPage page(const char* end)
    {
        MessagesPage answer;
        answer.start = u"t0"_s;
        if (end)
            answer.end = QString::fromUtf8(end);
        answer.chunk = {textEvent("$h2", 902), textEvent("$h1", 901)};
        // The page knows bob by his name of that time, and a member the room has not seen.
        answer.state = {member("@bob:example.org", "Bob Then"), member("@old:example.org", "Old Timer")};
        return answer;
    }

    QStringList storedIds()
    {
        QStringList result;
        for (const auto& stored : store_->events().page(kRoom, 0, 100))
            result.append(stored.eventId);
        return result;
    }
};

TEST_F(HistoryPageTest, StoresEventsBelowTheStoredOnesAndOnlyUnknownMembers)
{
    sync(messages(0, 2), /*limited*/ true, "t0", json::array({member("@bob:example.org", "Bob Now")}));
    auto room = rooms_->room(kRoom);

    ASSERT_TRUE(matrix::storeHistoryPage(*store_, room.get(), kRoom, u"t0"_s, page("t1")));

    EXPECT_EQ(storedIds(), (QStringList{u"$m1"_s, u"$m0"_s, u"$h2"_s, u"$h1"_s}));
    EXPECT_EQ(store_->rooms().room(kRoom)->prevBatch, u"t1"_s);
    EXPECT_EQ(room->prevBatch(), u"t1"_s);
    EXPECT_EQ(room->memberOrBare(u"@bob:example.org"_s).displayName(), u"Bob Now"_s);
    EXPECT_EQ(room->memberOrBare(u"@old:example.org"_s).displayName(), u"Old Timer"_s);
    const auto stored = store_->rooms().state(kRoom, u"m.room.member"_s, u"@bob:example.org"_s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(readString(stored->event["content"], "displayname"), u"Bob Now"_s);

    // The start of history leaves no token behind.
    ASSERT_TRUE(matrix::storeHistoryPage(*store_, room.get(), kRoom, u"t1"_s, page(nullptr)));
    EXPECT_TRUE(store_->rooms().room(kRoom)->prevBatch.isEmpty());
}

TEST_F(HistoryPageTest, PageFromAReplacedTokenIsDropped)
{
    sync(messages(0, 2), /*limited*/ true, "t0");
    sync(messages(10, 2), /*limited*/ true, "gap");  // the gap replaced the stored events and the token

    EXPECT_FALSE(matrix::storeHistoryPage(*store_, rooms_->room(kRoom).get(), kRoom, u"t0"_s, page("t1")));

    EXPECT_EQ(storedIds(), (QStringList{u"$m11"_s, u"$m10"_s}));
    EXPECT_EQ(store_->rooms().room(kRoom)->prevBatch, u"gap"_s);
    EXPECT_FALSE(store_->rooms().state(kRoom, u"m.room.member"_s, u"@old:example.org"_s).has_value());
}

} // namespace
