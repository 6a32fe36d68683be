// Storing a page of back-paginated history: the events go below the stored ones, the page's state fills in
// only members the room does not know, the prev_batch moves back; a page fetched from a token a limited sync
// has since replaced is dropped whole. The state events of the chunk reach the room's state: the newest of a
// key wins, and a page from a token never replaces what the room holds.
#include "tests/platform/matrix/timeline/timeline_fixture.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/history_page.h"

#include <cctype>
#include <string>

using namespace Qt::StringLiterals;
using matrix::MessagesPage;
using matrix::test::kRoom;
using matrix::test::textEvent;
using nlohmann::json;
using zv::platform::json::readString;

namespace {

json member(const std::string& userId, const std::string& name, qint64 ts = 900)
{
    return {{"type", "m.room.member"}, {"state_key", userId}, {"sender", userId}, {"event_id", "$member-" + name},
        {"origin_server_ts", ts}, {"content", {{"membership", "join"}, {"displayname", name}}}};
}

json roomName(const std::string& name, qint64 ts)
{
    return {{"type", "m.room.name"}, {"state_key", ""}, {"sender", "@bob:example.org"}, {"event_id", "$name-" + name},
        {"origin_server_ts", ts}, {"content", {{"name", name}}}};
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

// Whether the room held a name and Bob's member event before the page, which token the page was asked from,
// and whose name the room holds afterwards ("Now": what it held; "Later": the chunk's newest).
struct ChunkStateCase
{
    const char* label;
    bool held;
    const char* from; // "" asks for the newest history
    const char* expected;
};

void PrintTo(const ChunkStateCase& row, std::ostream* os)
{
    *os << row.label;
}

class HistoryPageChunkState : public HistoryPageTest, public ::testing::WithParamInterface<ChunkStateCase>
{
protected:
    // A page whose chunk (newest first) renames the room and Bob twice, with Bob as he was before both in the
    // page's state.
    static MessagesPage renamingPage()
    {
        MessagesPage answer;
        answer.end = u"t1"_s;
        answer.chunk = {textEvent("$h4", 906), roomName("Later", 905), member("@bob:example.org", "Bob Later", 904),
            roomName("Earlier", 903), member("@bob:example.org", "Bob Earlier", 902), textEvent("$h1", 901)};
        answer.state = {member("@bob:example.org", "Bob Then", 800)};
        return answer;
    }

    void expectHeld(const QString& name)
    {
        const auto room = rooms_->room(kRoom);
        ASSERT_TRUE(room);
        EXPECT_EQ(room->name(), name);
        EXPECT_EQ(room->memberOrBare(u"@bob:example.org"_s).displayName(), u"Bob "_s + name);
        const auto stored = store_->rooms().state(kRoom, u"m.room.name"_s, QString());
        ASSERT_TRUE(stored);
        EXPECT_EQ(readString(stored->event["content"], "name"), name);
    }
};

TEST_P(HistoryPageChunkState, NewestStateOfTheChunkWinsWithoutReplacingNewerHeldState)
{
    const auto& row = GetParam();
    json held = json::array();
    if (row.held)
        held = {roomName("Now", 990), member("@bob:example.org", "Bob Now", 990)};
    sync(messages(0, 2), /*limited*/ true, row.from, held);

    ASSERT_TRUE(matrix::storeHistoryPage(
        *store_, rooms_->room(kRoom).get(), kRoom, QString::fromUtf8(row.from), renamingPage()));

    const QString expected = QString::fromUtf8(row.expected);
    expectHeld(expected);
    // What the store kept is what the room shows after a restart.
    close();
    open();
    expectHeld(expected);
}

INSTANTIATE_TEST_SUITE_P(Table, HistoryPageChunkState,
    ::testing::Values(ChunkStateCase{"older page keeps the held state", true, "t0", "Now"},
        ChunkStateCase{"older page fills in unknown state", false, "t0", "Later"},
        ChunkStateCase{"newest page replaces the held state", true, "", "Later"},
        ChunkStateCase{"newest page gives a room without state its state", false, "", "Later"}),
    [](const ::testing::TestParamInfo<ChunkStateCase>& info) {
        std::string name;
        for (const char* c = info.param.label; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        }
        return name;
    });

} // namespace
