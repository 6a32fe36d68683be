#include "store_test_fixture.h"

using namespace Qt::StringLiterals;

namespace matrix::test {
namespace {

using AccountDataStoreTest = StoreTest;

TEST_F(AccountDataStoreTest, GlobalContentRoundTripsAndIsReplaced)
{
    auto& data = store().accountData();
    EXPECT_TRUE(data.put(u"m.direct"_s, {{"@bob:x", {"!a:x"}}}));
    EXPECT_TRUE(data.put(u"im.vanu.starred_messages"_s, {{"ids", nlohmann::json::array()}}));
    EXPECT_TRUE(data.put(u"m.direct"_s, {{"@bob:x", {"!a:x", "!b:x"}}}));

    auto& reopened = reopen().accountData();
    EXPECT_EQ(reopened.get(u"m.direct"_s), (nlohmann::json{{"@bob:x", {"!a:x", "!b:x"}}}));
    EXPECT_FALSE(reopened.get(u"m.push_rules"_s).has_value());
    const auto all = reopened.all();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_TRUE(all.contains(u"im.vanu.starred_messages"_s));
}

TEST_F(AccountDataStoreTest, RoomContentIsKeptPerRoom)
{
    auto& data = store().accountData();
    const nlohmann::json tags = {{"tags", {{"m.favourite", {{"order", 0.25}}}}}};
    EXPECT_TRUE(data.putForRoom(u"!a:x"_s, u"m.tag"_s, tags));
    EXPECT_TRUE(data.putForRoom(u"!a:x"_s, u"m.marked_unread"_s, {{"unread", true}}));
    EXPECT_TRUE(data.putForRoom(u"!b:x"_s, u"m.tag"_s, {{"tags", nlohmann::json::object()}}));
    data.put(u"m.tag"_s, {{"global", true}});

    auto& reopened = reopen().accountData();
    EXPECT_EQ(reopened.getForRoom(u"!a:x"_s, u"m.tag"_s), tags);
    EXPECT_FALSE(reopened.getForRoom(u"!c:x"_s, u"m.tag"_s).has_value());
    EXPECT_EQ(reopened.allForRoom(u"!a:x"_s).size(), 2u);
    const auto rooms = reopened.allRooms();
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms.at(u"!b:x"_s).at(u"m.tag"_s), (nlohmann::json{{"tags", nlohmann::json::object()}}));
    EXPECT_EQ(reopened.get(u"m.tag"_s), (nlohmann::json{{"global", true}}));
}

} // namespace
} // namespace matrix::test
