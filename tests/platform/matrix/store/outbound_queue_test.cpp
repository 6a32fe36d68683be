#include "store_test_fixture.h"

using namespace Qt::StringLiterals;

namespace matrix::test {
namespace {

OutboundEvent outgoing(const QString& transactionId, const QString& roomId)
{
    return {transactionId, roomId, u"m.room.message"_s, {{"msgtype", "m.text"}, {"body", "hi"}}};
}

QStringList transactionIds(const std::vector<OutboundEvent>& events)
{
    QStringList ids;
    for (const auto& event : events)
        ids.append(event.transactionId);
    return ids;
}

using OutboundQueueTest = StoreTest;

TEST_F(OutboundQueueTest, QueuedSendsSurviveRestartInOrder)
{
    auto& queue = store().outbound();
    EXPECT_TRUE(queue.enqueue(outgoing(u"t2"_s, u"!a:x"_s)));
    EXPECT_TRUE(queue.enqueue(outgoing(u"t1"_s, u"!b:x"_s)));
    EXPECT_TRUE(queue.enqueue(outgoing(u"t3"_s, u"!a:x"_s)));

    auto& reopened = reopen().outbound();
    EXPECT_EQ(transactionIds(reopened.all()), (QStringList{u"t2"_s, u"t1"_s, u"t3"_s}));
    EXPECT_EQ(transactionIds(reopened.forRoom(u"!a:x"_s)), (QStringList{u"t2"_s, u"t3"_s}));
    const auto first = reopened.get(u"t2"_s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->roomId, u"!a:x"_s);
    EXPECT_EQ(first->type, u"m.room.message"_s);
    EXPECT_EQ(first->content, (nlohmann::json{{"msgtype", "m.text"}, {"body", "hi"}}));
    EXPECT_EQ(first->status, OutboundStatus::Sending);
    EXPECT_TRUE(first->eventId.isEmpty());
}

TEST_F(OutboundQueueTest, StatusMovesThroughSendAndResend)
{
    auto& queue = store().outbound();
    queue.enqueue(outgoing(u"t1"_s, u"!a:x"_s));
    EXPECT_TRUE(queue.setStatus(u"t1"_s, OutboundStatus::Error));
    EXPECT_EQ(queue.get(u"t1"_s)->status, OutboundStatus::Error);
    EXPECT_TRUE(queue.setStatus(u"t1"_s, OutboundStatus::Sending));
    EXPECT_TRUE(queue.setStatus(u"t1"_s, OutboundStatus::Sent, u"$server"_s));
    EXPECT_TRUE(queue.setStatus(u"t1"_s, OutboundStatus::Sent));
    const auto sent = reopen().outbound().get(u"t1"_s);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, OutboundStatus::Sent);
    EXPECT_EQ(sent->eventId, u"$server"_s);
    EXPECT_FALSE(store().outbound().setStatus(u"unknown"_s, OutboundStatus::Sent));
}

TEST_F(OutboundQueueTest, TransactionIdIsQueuedOnceAndRemoved)
{
    auto& queue = store().outbound();
    EXPECT_TRUE(queue.enqueue(outgoing(u"t1"_s, u"!a:x"_s)));
    EXPECT_FALSE(queue.enqueue(outgoing(u"t1"_s, u"!b:x"_s)));
    EXPECT_EQ(queue.get(u"t1"_s)->roomId, u"!a:x"_s);
    EXPECT_TRUE(queue.remove(u"t1"_s));
    EXPECT_FALSE(queue.remove(u"t1"_s));
    EXPECT_TRUE(queue.all().empty());
}

TEST_F(OutboundQueueTest, IncompleteSendsAreRefused)
{
    auto& queue = store().outbound();
    auto noContent = outgoing(u"t1"_s, u"!a:x"_s);
    noContent.content = "text";
    for (const auto& event : {outgoing({}, u"!a:x"_s), outgoing(u"t1"_s, {}), noContent})
        EXPECT_FALSE(queue.enqueue(event));
    auto noType = outgoing(u"t1"_s, u"!a:x"_s);
    noType.type.clear();
    EXPECT_FALSE(queue.enqueue(noType));
    EXPECT_TRUE(queue.all().empty());
}

} // namespace
} // namespace matrix::test
