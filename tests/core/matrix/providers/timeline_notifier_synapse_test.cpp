// A room's timeline notifier as a screen reads it through the providers, over the room service of an account
// signed in on the local homeserver: the messages it already shows, a second account's message arriving,
// older history paging in, and the room's lease going back when the last watcher leaves.
#include "tests/core/matrix/providers/room_service_providers_fixture.h"

#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/rooms/room_timelines.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

using nlohmann::json;

class TimelineNotifierSynapse : public RoomServiceProvidersFixture
{
protected:
    static void sendText(MatrixService& sender, const QString& roomId, const QString& text)
    {
        static int transaction = 0;
        const json content{{"msgtype", "m.text"}, {"body", text.toStdString()}};
        const QString txn = u"notifier-%1-%2"_s.arg(QCoreApplication::applicationPid()).arg(++transaction);
        runTask(sender.client().request("PUT",
            matrix::Api::clientPath({u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, txn}), {}, content));
    }

    static QStringList bodies(const TimelineState& state)
    {
        QStringList texts;
        for (const TimelineMessage& message : state.messages)
            texts.append(message.body);
        return texts;
    }
};

TEST_F(TimelineNotifierSynapse, ShowsWhatIsCachedFollowsAnotherAccountPagesHistoryAndReturnsItsLease)
{
    const TestUser aliceUser = runTask(registerUser(u"tn-alice"_s));
    const TestUser bobUser = runTask(registerUser(u"tn-bob"_s));
    MatrixService& alice = startSignedIn(aliceUser);
    MatrixService& bob = startSignedIn(bobUser);
    const QString roomId = createRoom(alice, "Notifier", false, &bob);
    // More than a first load shows: the oldest ones come only with a history page.
    for (int i = 1; i <= 70; ++i)
        sendText(bob, roomId, u"tin %1"_s.arg(i));
    MatrixRoomServiceImpl& rooms = roomServiceOf(alice);
    readThrough(alice, rooms);
    RoomTimelines& timelines = rooms.timelines();
    ASSERT_TRUE(waitUntil([&] {
        const auto room = alice.client().room(roomId);
        return room && room->lastEvent() && room->lastEvent()->body() == u"tin 70"_s;
    }, 30s));

    auto watching = container_->listen(timelineNotifierProvider(roomId), [] {});
    TimelineNotifier* notifier = &container_->read(timelineNotifierProvider(roomId));
    ASSERT_TRUE(waitUntil([&] { return !notifier->value().isLoading && !notifier->value().messages.empty(); }, 30s));
    EXPECT_EQ(notifier->value().error, std::nullopt);
    EXPECT_EQ(notifier->value().messages.front().body, u"tin 70"_s) << "newest first";
    ASSERT_TRUE(waitUntil([&] { return timelines.hasOpenTimeline(roomId); }, 30s));
    EXPECT_GE(timelines.leaseCount(roomId), 1);

    // The second account's message arrives as a new list.
    sendText(bob, roomId, u"xin chào"_s);
    ASSERT_TRUE(waitUntil([&] { return bodies(notifier->value()).value(0) == u"xin chào"_s; }, 30s));

    // Older history pages in until the room's first message shows; the pages arrive by the stream.
    for (int page = 0; page < 10 && !bodies(notifier->value()).contains(u"tin 1"_s); ++page) {
        if (!notifier->value().hasMore)
            break;
        runTask(notifier->loadOlderMessages(), 60s);
        waitUntil([&] { return bodies(notifier->value()).contains(u"tin 1"_s); }, 2s);
    }
    EXPECT_TRUE(bodies(notifier->value()).contains(u"tin 1"_s));
    EXPECT_FALSE(notifier->value().isLoading);
    EXPECT_EQ(notifier->value().error, std::nullopt);

    // The last watcher leaves: the notifier goes, and with it every lease on the room it took.
    QPointer<TimelineNotifier> gone(notifier);
    watching.close();
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }, 10s));
    // Its subscription is deleted when control is back in an event loop, as in the application.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return timelines.leaseCount(roomId) == 0;
    }, 10s)) << timelines.leaseCount(roomId);

    // Watched again: the room's list shows at once, before any list of the stream.
    auto again = container_->listen(timelineNotifierProvider(roomId), [] {});
    notifier = &container_->read(timelineNotifierProvider(roomId));
    EXPECT_FALSE(notifier->value().isLoading);
    EXPECT_EQ(bodies(notifier->value()).value(0), u"xin chào"_s);
}

} // namespace
} // namespace zv::test
