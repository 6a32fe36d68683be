// The timeline notifier over the room service's real timelines, a real store and sync processor, with the
// room's stream scripted: lists and errors put into the room's stream, ends made by disposing the room's
// timeline, openings held back, and the reconnect delays on a clock the tests move.
#include "core/matrix/providers/timeline_notifier.h"

#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/room_service_clock.h"

#include "tests/core/matrix/rooms/timeline_test_host.h"
#include "tests/platform/matrix/timeline/timeline_fixture.h"

#include <QCoro/QCoroTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using matrix::test::kRoom;
using nlohmann::json;

class TimelineNotifierTest : public matrix::test::TimelineFixture
{
protected:
    void SetUp() override
    {
        TimelineFixture::SetUp();
        clock_ = std::make_shared<ManualRoomServiceClock>();
        RoomTimelines::Host host = test::openingHost(bodies_, matrix::test::kOwnUser);
        host.openTimeline = [this](QString roomId, std::function<void()> onUpdate) {
            return openWhenLetGo(std::move(roomId), std::move(onUpdate));
        };
        timelines_ = std::make_unique<RoomTimelines>(host, clock_);
    }

    void TearDown() override
    {
        notifier_.reset();
        held_ = false;
        EXPECT_TRUE(waitUntil([&] { return waitingOpenings_ == 0; })) << "openings still use the store";
        timelines_.reset();
        settle();
        TimelineFixture::TearDown();
    }

    // Openings wait while held_ is set: the room's stream then carries only what a test puts into it.
    QCoro::Task<std::unique_ptr<matrix::Timeline>> openWhenLetGo(QString roomId, std::function<void()> onUpdate)
    {
        ++waitingOpenings_;
        while (held_)
            co_await QCoro::sleepFor(5ms);
        --waitingOpenings_;
        auto timeline = co_await matrix::Timeline::open(sources(), roomId, std::move(onUpdate), 50);
        co_return timeline;
    }

    TimelineNotifier& makeNotifier()
    {
        notifier_ = std::make_unique<TimelineNotifier>(kRoom, timelines_.get());
        return *notifier_;
    }

    // Lets queued deliveries and deferred deletions run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // Whether the room has a stream: made by a subscription after the room's last one ended.
    bool subscribed() const
    {
        const auto stream = timelines_->messageStream(kRoom);
        return stream && !stream->isClosed();
    }

    // The room's stream ends, as when its timeline is disposed.
    void endStream()
    {
        timelines_->disposeTimeline(kRoom);
        settle();
    }

    // The stream ends four times in a row without a list: it comes back after 100, 200 and 400 ms, then
    // no more.
    void expectThreeReconnectsThenIdle()
    {
        for (const auto delay : {100ms, 200ms, 400ms}) {
            SCOPED_TRACE(delay.count());
            endStream();
            EXPECT_FALSE(subscribed());
            clock_->advance(delay - 1ms);
            EXPECT_FALSE(subscribed());
            clock_->advance(1ms);
            settle();
            EXPECT_TRUE(subscribed());
        }
        endStream();
        clock_->advance(10s);
        settle();
        EXPECT_FALSE(subscribed()) << "a fourth end without a list in between leaves it idle";
    }

    static TimelineMessage message(int i)
    {
        TimelineMessage message;
        message.id = u"$m%1"_s.arg(i);
        message.eventId = message.id;
        message.body = message.id;
        message.status = MessageStatus::synced;
        message.timestamp = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + i * 1000);
        return message;
    }

    static QStringList ids(const TimelineState& state)
    {
        QStringList result;
        for (const TimelineMessage& message : state.messages)
            result.append(message.eventId);
        return result;
    }

    MessageBodies bodies_{MessageBodies::Environment{}};
    std::shared_ptr<ManualRoomServiceClock> clock_;
    std::unique_ptr<RoomTimelines> timelines_;
    std::unique_ptr<TimelineNotifier> notifier_;
    bool held_ = true;
    int waitingOpenings_ = 0;
};

TEST_F(TimelineNotifierTest, StartsFromTheCachedListAndFollowsListsAndErrorsOfTheStream)
{
    struct Case
    {
        const char* name;
        std::vector<TimelineMessage> cached;
    };
    for (const Case& c : {Case{"no cached list", {}}, Case{"a cached list", {message(2), message(1)}}}) {
        SCOPED_TRACE(c.name);
        notifier_.reset();
        timelines_->reset();
        if (!c.cached.empty())
            timelines_->storeCachedMessages(kRoom, c.cached);
        TimelineNotifier& notifier = makeNotifier();
        EXPECT_EQ(notifier.value().isLoading, c.cached.empty()) << "loading exactly while nothing is shown";
        EXPECT_EQ(notifier.value().messages.size(), c.cached.size());
        EXPECT_TRUE(notifier.value().hasMore);
        settle();

        const auto stream = timelines_->messageStream(kRoom);
        ASSERT_NE(stream, nullptr);
        stream->addError(u"the store is gone"_s);
        EXPECT_EQ(notifier.value().error, u"the store is gone"_s);
        EXPECT_FALSE(notifier.value().isLoading);
        EXPECT_EQ(notifier.value().messages.size(), c.cached.size()) << "an error keeps the messages";

        stream->add({message(3), message(2), message(1)});
        EXPECT_EQ(ids(notifier.value()), (QStringList{u"$m3"_s, u"$m2"_s, u"$m1"_s}));
        EXPECT_EQ(notifier.value().error, std::nullopt) << "a list clears the error";
        EXPECT_FALSE(notifier.value().isLoading);
    }
}

TEST_F(TimelineNotifierTest, HoldsTheRoomsPublishedListItselfNotACopy)
{
    timelines_->storeCachedMessages(kRoom, {message(2), message(1)});
    TimelineNotifier& notifier = makeNotifier();
    settle();
    EXPECT_TRUE(notifier.value().messages.sharesWith(timelines_->cachedList(kRoom))) << "the first list";

    // A list the room service publishes is the one it keeps for the room.
    timelines_->storeCachedMessages(kRoom, {message(3), message(2), message(1)});
    const TimelineMessageList kept = timelines_->cachedList(kRoom);
    emit timelines_->timelineChanged(kRoom, kept.vector());
    EXPECT_TRUE(notifier.value().messages.sharesWith(kept)) << "a published list";
    EXPECT_EQ(ids(notifier.value()), (QStringList{u"$m3"_s, u"$m2"_s, u"$m1"_s}));

    // A list kept nowhere (a reset's empty one) still arrives.
    timelines_->reset();
    EXPECT_TRUE(notifier.value().messages.empty());
}

TEST_F(TimelineNotifierTest, ReconnectsAfter100200And400MsAndAListCountsTheStreamAsBack)
{
    makeNotifier();
    settle();
    ASSERT_TRUE(subscribed());

    // Three ends in a row, each followed by the next delay; until a list comes the stream is not back, so a
    // fourth end leaves the notifier idle.
    expectThreeReconnectsThenIdle();

    // refresh follows the room again; the ends so far still count.
    TimelineNotifier& notifier = *notifier_;
    test::runTask(notifier.refresh());
    settle();
    EXPECT_TRUE(subscribed());
    EXPECT_TRUE(notifier.value().isLoading);
    endStream();
    clock_->advance(10s);
    settle();
    EXPECT_FALSE(subscribed());

    // A stream that delivers a list is back: the ends count from none again.
    test::runTask(notifier.refresh());
    settle();
    timelines_->messageStream(kRoom)->add({message(2), message(1)});
    expectThreeReconnectsThenIdle();
    EXPECT_EQ(ids(notifier.value()), (QStringList{u"$m2"_s, u"$m1"_s})) << "the last list stays shown";
}

TEST_F(TimelineNotifierTest, HistoryBeforeTheTimelineIsOpenIsUnknownAndAfterItsStartIsNoMore)
{
    sync(messages(100, 30), false, "t-old");
    timelines_->storeCachedMessages(kRoom, {message(129)});
    TimelineNotifier& notifier = makeNotifier();
    settle();
    ASSERT_FALSE(notifier.value().isLoading);

    // The opening is held back: nobody knows yet whether older history exists.
    EXPECT_FALSE(test::runTask(notifier.loadOlderMessages()));
    EXPECT_FALSE(notifier.value().isLoading);
    EXPECT_TRUE(notifier.value().hasMore) << "not open is no answer";
    EXPECT_FALSE(timelines_->hasOpenTimeline(kRoom));

    held_ = false;
    ASSERT_TRUE(waitUntil([&] { return timelines_->hasOpenTimeline(kRoom) && notifier.value().messages.size() == 30; }));
    json chunk = json::array();
    for (int i = 99; i >= 90; --i)
        chunk.push_back(matrix::test::textEvent("$m" + std::to_string(i), 1000 + i));
    server_->messagePages.push_back({{"chunk", chunk}, {"start", "t-old"}}); // no "end": the room's start
    EXPECT_TRUE(test::runTask(notifier.loadOlderMessages()));
    EXPECT_FALSE(notifier.value().isLoading);
    EXPECT_FALSE(notifier.value().hasMore) << "the server said the history ends here";
    ASSERT_TRUE(waitUntil([&] { return notifier.value().messages.size() == 40; })) << "the page came by the stream";
    EXPECT_FALSE(test::runTask(notifier.loadOlderMessages())) << "nothing more is asked";
}

TEST_F(TimelineNotifierTest, AFailedHistoryLoadIsShownAndThrownOn)
{
    sync(messages(100, 30), false, "t-old");
    held_ = false;
    TimelineNotifier& notifier = makeNotifier();
    ASSERT_TRUE(waitUntil([&] { return timelines_->hasOpenTimeline(kRoom) && !notifier.value().isLoading; }));
    // No page is scripted: the server answers 404.
    EXPECT_ANY_THROW(test::runTask(notifier.loadOlderMessages()));
    EXPECT_FALSE(notifier.value().isLoading);
    ASSERT_TRUE(notifier.value().error.has_value());
    EXPECT_FALSE(notifier.value().error->isEmpty());
    EXPECT_TRUE(notifier.value().hasMore);
    EXPECT_EQ(notifier.value().messages.size(), 30u);
}

TEST_F(TimelineNotifierTest, DisposedWhileRefreshWaitsForTheCancellationItSubscribesNoMore)
{
    held_ = false;
    TimelineNotifier& notifier = makeNotifier();
    ASSERT_TRUE(waitUntil([&] { return timelines_->hasOpenTimeline(kRoom) && timelines_->leaseCount(kRoom) == 2; }))
        << "the notifier's lease and its subscription's";
    auto refreshing = notifier.refresh();
    settle();
    EXPECT_EQ(timelines_->leaseCount(kRoom), 1) << "the old subscription is gone";
    notifier.dispose();
    clock_->advance(1s);
    settle();
    EXPECT_TRUE(refreshing.isReady());
    EXPECT_EQ(timelines_->leaseCount(kRoom), 0) << "no new subscription, and the notifier's lease is back";

    // Without the disposal the same refresh follows the room again.
    TimelineNotifier& next = makeNotifier();
    settle();
    ASSERT_EQ(timelines_->leaseCount(kRoom), 2);
    auto again = next.refresh();
    settle();
    clock_->advance(0ms);
    settle();
    EXPECT_TRUE(again.isReady());
    EXPECT_EQ(timelines_->leaseCount(kRoom), 2);
}

TEST_F(TimelineNotifierTest, DisposingReturnsExactlyItsOwnLease)
{
    held_ = false;
    const TimelineTokenPtr screen = timelines_->retainRoomTimeline(kRoom);
    makeNotifier();
    ASSERT_TRUE(waitUntil([&] { return timelines_->hasOpenTimeline(kRoom) && timelines_->leaseCount(kRoom) == 3; }));
    EXPECT_EQ(timelines_->leaseCount(kRoom), 3) << "the screen's, the notifier's and its subscription's";
    notifier_.reset();
    settle();
    EXPECT_EQ(timelines_->leaseCount(kRoom), 1) << "the other holder's lease stays";
    timelines_->releaseTimelineLease(kRoom, screen);
    EXPECT_EQ(timelines_->leaseCount(kRoom), 0);
}

TEST_F(TimelineNotifierTest, WithoutARoomServiceItShowsTheMissingClient)
{
    TimelineNotifier notifier(kRoom, nullptr);
    EXPECT_FALSE(notifier.value().isLoading);
    EXPECT_EQ(notifier.value().error, u"Matrix client not initialized"_s);
    EXPECT_FALSE(test::runTask(notifier.loadOlderMessages()));
    test::runTask(notifier.refresh());
    EXPECT_EQ(notifier.value().error, u"Matrix client not initialized"_s);
}

} // namespace
} // namespace zv
