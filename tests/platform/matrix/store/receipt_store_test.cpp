#include "store_test_fixture.h"

using namespace Qt::StringLiterals;

namespace matrix::test {
namespace {

const auto kReceiptRoom = u"!room:x"_s;

using ReceiptStoreTest = StoreTest;

TEST_F(ReceiptStoreTest, ReceiptContentIsStoredPerUserTypeAndThread)
{
    const nlohmann::json content = {
        {"$e1", {{"m.read", {{"@bob:x", {{"ts", 100}}}, {"@carol:x", {{"ts", 101}, {"thread_id", "main"}}}}}}},
        {"$e2", {{"m.read", {{"@bob:x", {{"ts", 200}, {"thread_id", "$root"}}}}}, {"m.read.private", {{"@me:x", {{"ts", 201}}}}}}},
    };
    EXPECT_EQ(store().receipts().putReceiptContent(kReceiptRoom, content).size(), 4u);

    auto& receipts = reopen().receipts();
    const auto unthreaded = receipts.get(kReceiptRoom, u"@bob:x"_s, u"m.read"_s);
    ASSERT_TRUE(unthreaded);
    EXPECT_EQ(unthreaded->eventId, u"$e1"_s);
    EXPECT_EQ(unthreaded->ts, 100);
    EXPECT_EQ(receipts.get(kReceiptRoom, u"@bob:x"_s, u"m.read"_s, u"$root"_s)->eventId, u"$e2"_s);
    EXPECT_EQ(receipts.get(kReceiptRoom, u"@carol:x"_s, u"m.read"_s, u"main"_s)->ts, 101);
    EXPECT_FALSE(receipts.get(kReceiptRoom, u"@carol:x"_s, u"m.read"_s).has_value());
    EXPECT_EQ(receipts.get(kReceiptRoom, u"@me:x"_s, u"m.read.private"_s)->eventId, u"$e2"_s);
    EXPECT_EQ(receipts.forUser(kReceiptRoom, u"@bob:x"_s).size(), 2u);
    EXPECT_EQ(receipts.forRoom(kReceiptRoom).size(), 4u);
    EXPECT_TRUE(receipts.forRoom(u"!other:x"_s).empty());
}

TEST_F(ReceiptStoreTest, NewerReceiptReplacesTheStoredOne)
{
    auto& receipts = store().receipts();
    EXPECT_TRUE(receipts.put({kReceiptRoom, u"@me:x"_s, u"m.read"_s, u"main"_s, u"$e1"_s, 10}));
    EXPECT_TRUE(receipts.put({kReceiptRoom, u"@me:x"_s, u"m.read"_s, u"main"_s, u"$e5"_s, 50}));
    const auto latest = reopen().receipts().forUser(kReceiptRoom, u"@me:x"_s);
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest.front().eventId, u"$e5"_s);
    EXPECT_EQ(latest.front().ts, 50);
    EXPECT_EQ(latest.front().threadId, u"main"_s);
}

} // namespace
} // namespace matrix::test
