// The open rooms' timelines over a real store and the real sync processor: openings shared by every caller,
// disposal during an opening, leases and the active room against the trim to four, the cached list a trim
// keeps, the streams' first lists and ends, snapshot records as messages, and what key arrivals do to an open
// room on a clock the tests move.
#include "core/matrix/rooms/room_timelines.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/message_bodies.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/sync/encryption_hook.h"

#include "tests/core/matrix/rooms/timeline_test_host.h"
#include "tests/platform/matrix/timeline/timeline_fixture.h"

#include <QCoro/QCoroTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using nlohmann::json;
using matrix::test::kRoom;

// Decrypts the encrypted events of the sessions whose keys "arrived"; their clear body travels in the test
// event's content as "test_body".
class KeysLater final : public matrix::EncryptionHook
{
public:
    std::optional<json> decrypt(const QString&, const json& event) override
    {
        const json& content = event.value("content", json::object());
        if (!arrived.contains(QString::fromStdString(content.value("session_id", std::string()))))
            return std::nullopt;
        json clear = event;
        clear["type"] = "m.room.message";
        clear["content"] = {{"msgtype", "m.text"}, {"body", content.value("test_body", std::string())}};
        return clear;
    }
    QSet<QString> arrived;
};

class RoomTimelineLifecycle : public matrix::test::TimelineFixture
{
protected:
    void SetUp() override
    {
        TimelineFixture::SetUp();
        keys_ = std::make_shared<KeysLater>();
        rooms_->context()->decryptor = keys_;
        clock_ = std::make_shared<ManualRoomServiceClock>();
        RoomTimelines::Host host = test::openingHost(bodies_, matrix::test::kOwnUser);
        host.openTimeline = [this](QString roomId, std::function<void()> onUpdate) {
            return openHeld(std::move(roomId), std::move(onUpdate));
        };
        host.subscribeRoomKeys = [this](const QString& roomId, std::function<void(const QString&)> onKey) {
            keyListeners_[roomId].push_back(std::move(onKey));
            return QMetaObject::Connection();
        };
        host.forgetDecryption = [this](const QString& eventId) { bodies_.forgetDecryption(eventId); };
        host.roomKnown = [this](const QString& roomId) { return !notSynced_.contains(roomId); };
        host.logInfo = [this](const QString& tag, const QString&) { infoLines_.append(tag); };
        timelines_ = std::make_unique<RoomTimelines>(host, clock_);
    }

    void TearDown() override
    {
        timelines_.reset();
        TimelineFixture::TearDown();
    }

    QCoro::Task<std::unique_ptr<matrix::Timeline>> openHeld(QString roomId, std::function<void()> onUpdate)
    {
        const int attempt = ++attempts_[roomId];
        while (held_.contains(roomId))
            co_await QCoro::sleepFor(5ms);
        if (failing_.contains(roomId) && attempt == 1)
            throw std::runtime_error("the store is gone"); // the room's first opening fails
        ++opens_[roomId];
        auto timeline = co_await matrix::Timeline::open(sources(), roomId, std::move(onUpdate), 50);
        co_return timeline;
    }

    // The room, open and unleased; its first load done.
    void openUnleased(const QString& roomId)
    {
        matrix::Timeline* timeline = test::runTask(timelines_->getOrCreateTimeline(roomId));
        ASSERT_NE(timeline, nullptr) << roomId.toStdString();
        ASSERT_TRUE(waitUntil([&] {
            return timelines_->initialKeysLoadedAt(roomId).has_value() && timelines_->leaseCount(roomId) == 0;
        })) << roomId.toStdString();
    }

    static QString roomName(int i) { return u"!r%1:example.org"_s.arg(i); }

    static TimelineMessage message(int i, MessageStatus status = MessageStatus::synced)
    {
        TimelineMessage message;
        message.id = u"$m%1"_s.arg(i);
        message.eventId = message.id;
        message.status = status;
        message.timestamp = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 - i * 1000);
        return message;
    }

    static json encrypted(const std::string& id, qint64 ts, const std::string& session, const std::string& body)
    {
        return {{"event_id", id}, {"type", "m.room.encrypted"}, {"sender", "@bob:example.org"},
            {"origin_server_ts", ts},
            {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}, {"session_id", session}, {"sender_key", "K"},
                            {"ciphertext", "x"}, {"test_body", body}}}};
    }

    // Keys of the session arrive: every listener of the room hears of it.
    void keysArrive(const QString& roomId, const QString& sessionId)
    {
        keys_->arrived.insert(sessionId);
        ++rooms_->context()->decryptionGeneration;
        for (const auto& listener : keyListeners_.value(roomId))
            listener(sessionId);
    }

    MessageBodies bodies_{MessageBodies::Environment{}};
    std::shared_ptr<KeysLater> keys_;
    std::shared_ptr<ManualRoomServiceClock> clock_;
    std::unique_ptr<RoomTimelines> timelines_;
    QHash<QString, int> opens_;
    QSet<QString> held_;
    QSet<QString> failing_;
    QSet<QString> notSynced_; // rooms the client does not hold yet
    QHash<QString, int> attempts_;
    QHash<QString, std::vector<std::function<void(const QString&)>>> keyListeners_;
    QStringList infoLines_;
};

TEST_F(RoomTimelineLifecycle, AFifthRoomClosesTheLeastRecentlyUsedThatIsNeitherActiveNorLeased)
{
    struct Case {
        const char* name;
        QSet<int> leased;
        std::optional<int> active;
        QSet<int> closed;
    };
    const Case cases[] = {
        {"nothing kept", {}, std::nullopt, {0}},
        {"the oldest is on screen", {}, 0, {1}},
        {"the two oldest are leased", {0, 1}, std::nullopt, {2}},
        {"all four are leased", {0, 1, 2, 3}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timelines_->reset();
        std::vector<TimelineTokenPtr> leases;
        for (int i = 0; i < 4; ++i) {
            openUnleased(roomName(i));
            if (c.leased.contains(i))
                leases.push_back(timelines_->retainRoomTimeline(roomName(i)));
        }
        if (c.active)
            timelines_->setActiveRoomId(roomName(*c.active));
        for (int i = 0; i < 4; ++i) {
            if (c.leased.contains(i) || c.active == i)
                continue;
            // The unkept rooms were used in order after the kept ones.
            timelines_->markTimelineUsed(roomName(i));
        }
        // The fifth room is shown: its screen holds a lease.
        leases.push_back(timelines_->retainRoomTimeline(roomName(4)));
        ASSERT_NE(test::runTask(timelines_->getOrCreateTimeline(roomName(4))), nullptr);
        ASSERT_TRUE(waitUntil([&] { return timelines_->leaseCount(roomName(4)) == 1; }));
        for (int i = 0; i <= 4; ++i)
            EXPECT_EQ(timelines_->hasOpenTimeline(roomName(i)), !c.closed.contains(i)) << i;
        timelines_->clearActiveRoomId(roomName(9));
        EXPECT_EQ(timelines_->activeRoomId().has_value(), c.active.has_value()) << "another room's close";
    }
}

TEST_F(RoomTimelineLifecycle, CallersDuringAnOpeningShareItAndADisposalMakesItEndWithNone)
{
    held_.insert(roomName(0));
    auto first = timelines_->getOrCreateTimeline(roomName(0));
    auto second = timelines_->getOrCreateTimeline(roomName(0));
    EXPECT_TRUE(timelines_->isOpening(roomName(0)));
    EXPECT_EQ(timelines_->leaseCount(roomName(0)), 1) << "the opening holds its creation lease";
    held_.clear();
    matrix::Timeline* a = test::runTask(std::move(first));
    matrix::Timeline* b = test::runTask(std::move(second));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(opens_.value(roomName(0)), 1);
    EXPECT_TRUE(waitUntil([&] { return timelines_->leaseCount(roomName(0)) == 0; }));

    held_.insert(roomName(1));
    auto overtaken = timelines_->getOrCreateTimeline(roomName(1));
    timelines_->disposeTimeline(roomName(1));
    held_.clear();
    EXPECT_EQ(test::runTask(std::move(overtaken)), nullptr);
    EXPECT_FALSE(timelines_->hasOpenTimeline(roomName(1)));
    EXPECT_FALSE(timelines_->isOpening(roomName(1)));

    // A token the room never held changes no lease.
    const TimelineTokenPtr lease = timelines_->retainRoomTimeline(roomName(0));
    timelines_->releaseTimelineLease(roomName(0), std::make_shared<const TimelineToken>());
    EXPECT_EQ(timelines_->leaseCount(roomName(0)), 1);
    timelines_->releaseTimelineLease(roomName(0), lease);
    EXPECT_EQ(timelines_->leaseCount(roomName(0)), 0);
}

TEST_F(RoomTimelineLifecycle, ATrimKeepsTheNewest80AndWhatFailedWhileADisposalKeepsAll)
{
    struct Case {
        const char* name;
        QList<int> failed; // positions in the list, newest first
        bool trim;
        std::size_t kept;
    };
    const Case cases[] = {
        {"two failed beyond the newest 80", {100, 110}, true, 82},
        {"one failed among the newest 80", {10, 110}, true, 81},
        {"disposed, not trimmed", {100, 110}, false, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timelines_->reset();
        for (int i = 0; i < 4; ++i)
            openUnleased(roomName(i));
        std::vector<TimelineMessage> list;
        for (int i = 0; i < 120; ++i)
            list.push_back(message(i, c.failed.contains(i) ? MessageStatus::error : MessageStatus::synced));
        timelines_->storeCachedMessages(roomName(0), list);
        if (c.trim)
            openUnleased(roomName(4));
        else
            timelines_->disposeTimeline(roomName(0));
        ASSERT_FALSE(timelines_->hasOpenTimeline(roomName(0)));
        const std::vector<TimelineMessage> kept = timelines_->cachedMessages(roomName(0));
        EXPECT_EQ(kept.size(), c.kept);
        if (c.trim) {
            EXPECT_EQ(kept[0].status, MessageStatus::error) << "the failed come first";
            EXPECT_EQ(kept[1].status, MessageStatus::error);
        }
    }
}

TEST_F(RoomTimelineLifecycle, EachListenerHoldsALeaseAndADisposalEndsEveryStream)
{
    sync(messages(1, 3));
    auto first = timelines_->getTimelineStream(kRoom);
    const auto stream = timelines_->messageStream(kRoom);
    auto second = timelines_->getTimelineStream(kRoom);
    EXPECT_EQ(timelines_->messageStream(kRoom), stream) << "one stream per room";
    std::vector<TimelineMessage> latest;
    int ended = 0;
    for (const auto* subscription : {first.get(), second.get()}) {
        QObject::connect(subscription, &TimelineSubscription::ended, timelines_.get(), [&](const QString&) { ++ended; });
    }
    QObject::connect(first.get(), &TimelineSubscription::messages, timelines_.get(),
        [&](const QString&, const std::vector<TimelineMessage>& list) { latest = list; });
    ASSERT_TRUE(waitUntil([&] { return timelines_->hasOpenTimeline(kRoom) && timelines_->leaseCount(kRoom) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return latest.size() == 3; }));

    // A listener that comes later gets the current list first.
    auto third = timelines_->getTimelineStream(kRoom);
    std::vector<TimelineMessage> thirdFirst;
    QObject::connect(third.get(), &TimelineSubscription::messages, timelines_.get(),
        [&](const QString&, const std::vector<TimelineMessage>& list) { thirdFirst = list; });
    ASSERT_TRUE(waitUntil([&] { return thirdFirst.size() == 3; }));
    third.reset();
    EXPECT_EQ(timelines_->leaseCount(kRoom), 2);

    timelines_->disposeTimeline(kRoom);
    EXPECT_EQ(ended, 2);
    EXPECT_TRUE(first->hasEnded());
    EXPECT_EQ(timelines_->leaseCount(kRoom), 0);
    EXPECT_EQ(timelines_->messageStream(kRoom), nullptr);
    EXPECT_EQ(timelines_->cachedMessages(kRoom).size(), 3u) << "a disposal keeps the list";
}

TEST_F(RoomTimelineLifecycle, AFailedOpeningReachesTheListenersOfItsStreamOnly)
{
    failing_.insert(roomName(2));
    held_.insert(roomName(2));
    auto early = timelines_->getTimelineStream(roomName(2));
    QStringList errors;
    QObject::connect(early.get(), &TimelineSubscription::failed, timelines_.get(),
        [&](const QString&, const QString& error) { errors.append(error); });
    held_.clear();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{u"the store is gone"_s});
    EXPECT_FALSE(timelines_->hasOpenTimeline(roomName(2)));
    EXPECT_FALSE(timelines_->isOpening(roomName(2)));

    // A stream disposed while its opening runs: the opening's failure does not reach the next stream.
    failing_.insert(roomName(3));
    held_.insert(roomName(3));
    auto disposed = timelines_->getTimelineStream(roomName(3));
    timelines_->disposeTimeline(roomName(3));
    EXPECT_TRUE(disposed->hasEnded());
    auto next = timelines_->getTimelineStream(roomName(3));
    QStringList nextErrors;
    QObject::connect(next.get(), &TimelineSubscription::failed, timelines_.get(),
        [&](const QString&, const QString& error) { nextErrors.append(error); });
    held_.clear();
    ASSERT_TRUE(waitUntil([&] { return timelines_->hasOpenTimeline(roomName(3)); }));
    EXPECT_EQ(attempts_.value(roomName(3)), 2);
    EXPECT_TRUE(nextErrors.isEmpty());
}

TEST_F(RoomTimelineLifecycle, AStreamOfARoomNotSyncedYetOpensWithTheSyncThatBringsIt)
{
    // The room's screen opened before the first sync brought the room.
    notSynced_.insert(kRoom);
    auto stream = timelines_->getTimelineStream(kRoom);
    std::vector<TimelineMessage> latest;
    QObject::connect(stream.get(), &TimelineSubscription::messages, timelines_.get(),
        [&](const QString&, const std::vector<TimelineMessage>& list) { latest = list; });
    test::runTask(QCoro::sleepFor(50ms));
    EXPECT_FALSE(timelines_->hasOpenTimeline(kRoom));

    // A sync of other rooms, or one before the room is held, opens nothing.
    timelines_->checkAndRefreshOpenTimelinesFiltered(QSet<QString>{roomName(7)});
    timelines_->checkAndRefreshOpenTimelinesFiltered(QSet<QString>{kRoom});
    test::runTask(QCoro::sleepFor(50ms));
    EXPECT_EQ(opens_.value(kRoom), 0);

    notSynced_.clear();
    sync(messages(1, 3));
    timelines_->checkAndRefreshOpenTimelinesFiltered(QSet<QString>{kRoom});
    ASSERT_TRUE(waitUntil([&] { return latest.size() == 3; }));
    EXPECT_TRUE(timelines_->hasOpenTimeline(kRoom));
    timelines_->checkAndRefreshOpenTimelinesFiltered(std::nullopt);
    test::runTask(QCoro::sleepFor(50ms));
    EXPECT_EQ(opens_.value(kRoom), 1) << "an open room is not opened again";
}

TEST_F(RoomTimelineLifecycle, AnAccountResetEmptiesEveryStreamWithoutEndingIt)
{
    sync(messages(1, 3));
    auto listener = timelines_->getTimelineStream(kRoom);
    std::vector<std::vector<TimelineMessage>> lists;
    QObject::connect(listener.get(), &TimelineSubscription::messages, timelines_.get(),
        [&](const QString&, const std::vector<TimelineMessage>& list) { lists.push_back(list); });
    ASSERT_TRUE(waitUntil([&] { return !lists.empty() && lists.back().size() == 3; }));
    held_.insert(roomName(1));
    auto opening = timelines_->getOrCreateTimeline(roomName(1));

    timelines_->dropOpenings();
    timelines_->reset();
    ASSERT_FALSE(lists.empty());
    EXPECT_TRUE(lists.back().empty()) << "nothing of the old account stays shown";
    EXPECT_FALSE(listener->hasEnded()) << "the stream is dropped, not closed";
    EXPECT_EQ(timelines_->messageStream(kRoom), nullptr);
    EXPECT_EQ(timelines_->leaseCount(kRoom), 0);
    EXPECT_FALSE(timelines_->hasOpenTimeline(kRoom));
    held_.clear();
    EXPECT_EQ(test::runTask(std::move(opening)), nullptr) << "an opening of the old account ends with none";
    EXPECT_FALSE(timelines_->hasOpenTimeline(roomName(1)));
}

TEST_F(RoomTimelineLifecycle, KeysArrivingWithin300MsGiveOneRebuildAndOldListenersDoNothing)
{
    sync(json::array({encrypted("$e1", 1001, "S1", "first secret"), encrypted("$e2", 1002, "S2", "second secret")}));
    auto listener = timelines_->getTimelineStream(kRoom);
    ASSERT_TRUE(waitUntil([&] { return timelines_->hasOpenTimeline(kRoom) && timelines_->initialKeysLoadedAt(kRoom); }));
    ASSERT_EQ(keyListeners_.value(kRoom).size(), 1u);
    ASSERT_TRUE(timelines_->isEventStillUndecrypted(kRoom, u"$e1"_s));
    // Each refresh of a key arrival logs one "E2EE" line and rebuilds the room at once.
    keysArrive(kRoom, u"S1"_s);
    clock_->advance(100ms);
    keysArrive(kRoom, u"S2"_s);
    clock_->advance(250ms); // the first handler refreshed its events and waits 300 ms
    EXPECT_TRUE(infoLines_.isEmpty());
    clock_->advance(300ms);
    EXPECT_EQ(infoLines_, QStringList{u"E2EE"_s}) << "one rebuild for both arrivals";
    EXPECT_FALSE(timelines_->isEventStillUndecrypted(kRoom, u"$e1"_s));
    bool readable = false;
    for (const TimelineMessage& shown : timelines_->cachedMessages(kRoom))
        readable = readable || shown.body == u"second secret"_s;
    EXPECT_TRUE(readable);

    // Disposed and opened again: the first opening's handler ignores what arrives.
    sync(json::array({encrypted("$e3", 1003, "S3", "third secret")}));
    const auto oldListener = keyListeners_.value(kRoom).front();
    timelines_->disposeTimeline(kRoom);
    test::runTask(timelines_->getOrCreateTimeline(kRoom));
    ASSERT_EQ(keyListeners_.value(kRoom).size(), 2u);
    keys_->arrived.insert(u"S3"_s);
    oldListener(u"S3"_s);
    clock_->advance(1s);
    EXPECT_EQ(infoLines_.size(), 1);
    keyListeners_[kRoom].back()(u"S3"_s);
    clock_->advance(1s);
    EXPECT_EQ(infoLines_.size(), 2);
}

TEST_F(RoomTimelineLifecycle, ARestoreBeginsWithin4sAndReopensTheOpenRoomsReadable)
{
    sync(json::array({encrypted("$e1", 1001, "S1", "restored secret")}));
    auto listener = timelines_->getTimelineStream(kRoom);
    ASSERT_TRUE(waitUntil([&] { return timelines_->hasOpenTimeline(kRoom) && timelines_->initialKeysLoadedAt(kRoom); }));
    EXPECT_FALSE(timelines_->needsRedecryptAfterKeyRestore(kRoom)) << "no restore yet";

    auto begun = timelines_->beginAutomaticKeyRestore();
    test::runTask(std::move(begun));
    keys_->arrived.insert(u"S1"_s); // the restore stored the key without telling the room
    timelines_->finishAutomaticKeyRestore();
    test::runTask(timelines_->reloadActiveTimelinesAfterKeyRestore());
    EXPECT_TRUE(listener->hasEnded()) << "the reload ends the old stream";
    EXPECT_FALSE(timelines_->isEventStillUndecrypted(kRoom, u"$e1"_s));
    EXPECT_FALSE(timelines_->needsRedecryptAfterKeyRestore(kRoom));
    EXPECT_TRUE(timelines_->needsRedecryptAfterKeyRestore(roomName(7))) << "a room opened later, once";
    timelines_->markRedecryptedAfterKeyRestore(roomName(7));
    EXPECT_FALSE(timelines_->needsRedecryptAfterKeyRestore(roomName(7)));
}

TEST_F(RoomTimelineLifecycle, ManualKeyRequestsAreThrottledPerSessionAndRoomRetriesPerRoom)
{
    sync(json::array({encrypted("$e1", 1001, "S1", "a"), encrypted("$e2", 1002, "S1", "b"),
        {{"event_id", "$plain"}, {"type", "m.room.encrypted"}, {"sender", "@bob:example.org"},
            {"origin_server_ts", 1003}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}));
    auto listener = timelines_->getTimelineStream(kRoom);
    ASSERT_TRUE(waitUntil([&] { return timelines_->hasOpenTimeline(kRoom); }));
    using Outcome = ManualKeyRequestOutcome;
    EXPECT_EQ(test::runTask(timelines_->requestKeyForMessage(kRoom, u"$e1"_s)), Outcome::requested);
    EXPECT_EQ(test::runTask(timelines_->requestKeyForMessage(kRoom, u"$e2"_s)), Outcome::alreadyRequested);
    EXPECT_EQ(test::runTask(timelines_->requestKeyForMessage(kRoom, u"$plain"_s)), Outcome::requested)
        << "without a session the claim is per event";
    EXPECT_EQ(test::runTask(timelines_->requestKeyForMessage(kRoom, u"$missing"_s)), Outcome::unavailable);
    EXPECT_EQ(test::runTask(timelines_->requestKeyForMessage(roomName(8), u"$e1"_s)), Outcome::unavailable);
    clock_->advance(61s);
    EXPECT_EQ(test::runTask(timelines_->requestKeyForMessage(kRoom, u"$e2"_s)), Outcome::requested);
    EXPECT_TRUE(timelines_->claimManualRoomBackupRetry(kRoom));
    EXPECT_FALSE(timelines_->claimManualRoomBackupRetry(kRoom));
}

TEST_F(RoomTimelineLifecycle, HistoryIsAskedOnlyWhileFewMessagesShowAndOlderPagesLoadOnRequest)
{
    auto historyRequests = [&] {
        return std::count_if(server_->requests.begin(), server_->requests.end(),
            [](const QUrl& url) { return url.path().endsWith(u"/messages"_s); });
    };
    json events = messages(100, 30);
    events.push_back({{"event_id", "$like"}, {"type", "m.reaction"}, {"sender", "@bob:example.org"},
        {"origin_server_ts", 2000},
        {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$m100"}, {"key", "👍"}}}}}});
    sync(events, false, "t-old");
    EXPECT_FALSE(test::runTask(timelines_->loadMoreMessages(kRoom))) << "no open timeline";
    openUnleased(kRoom);
    EXPECT_EQ(historyRequests(), 0) << "30 messages show: the first load asks for no history";

    ASSERT_TRUE(timelines_->getMessageById(kRoom, u"$m105"_s));
    EXPECT_EQ(timelines_->getMessageById(kRoom, u"$m105"_s)->eventId, u"$m105"_s);
    EXPECT_FALSE(timelines_->getMessageById(kRoom, u"$like"_s)) << "a reaction is no message";
    EXPECT_FALSE(timelines_->getMessageById(kRoom, u"$nowhere"_s));

    json chunk = json::array();
    for (int i = 99; i >= 90; --i)
        chunk.push_back(matrix::test::textEvent("$m" + std::to_string(i), 1000 + i));
    server_->messagePages.push_back({{"chunk", chunk}, {"start", "t-old"}});
    EXPECT_TRUE(timelines_->canRequestHistory(kRoom));
    EXPECT_TRUE(test::runTask(timelines_->loadMoreMessages(kRoom)));
    EXPECT_EQ(historyRequests(), 1);
    EXPECT_TRUE(timelines_->getMessageById(kRoom, u"$m90"_s)) << "the older page is in the list";
}

TEST(SnapshotRestore, RecordsBecomeMessagesOfTheGivenUser)
{
    using ordered = nlohmann::ordered_json;
    struct Case {
        const char* name;
        ordered record;
        std::function<void(const std::vector<TimelineMessage>&)> check;
    };
    const auto one = [](const std::vector<TimelineMessage>& list) -> const TimelineMessage& {
        static const TimelineMessage none;
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? none : list.front();
    };
    const Case cases[] = {
        {"a transaction id is skipped", ordered{{"id", "m1700.1"}, {"timestamp", 5}},
            [](const auto& list) { EXPECT_TRUE(list.empty()); }},
        {"a text timestamp is skipped", ordered{{"eventId", "$a"}, {"timestamp", "5"}},
            [](const auto& list) { EXPECT_TRUE(list.empty()); }},
        {"type 99 is text", ordered{{"eventId", "$a"}, {"timestamp", 5}, {"type", 99}},
            [&](const auto& list) { EXPECT_EQ(one(list).type, MessageType::text); }},
        {"type 2 is video", ordered{{"eventId", "$a"}, {"timestamp", 5.7}, {"type", 2}},
            [&](const auto& list) { EXPECT_EQ(one(list).type, MessageType::video); }},
        {"a missing sender name", ordered{{"eventId", "$a"}, {"timestamp", 5}},
            [&](const auto& list) { EXPECT_EQ(one(list).senderName, u"Thành viên"_s); }},
        {"a latest reply at 0 is no time", ordered{{"eventId", "$a"}, {"timestamp", 5}, {"threadLatestReplyAt", 0}},
            [&](const auto& list) { EXPECT_FALSE(one(list).threadLatestReplyAt); }},
        {"own by the sender id", ordered{{"eventId", "$a"}, {"timestamp", 5}, {"senderId", "@me:hs"}},
            [&](const auto& list) { EXPECT_TRUE(one(list).isMe); }},
        {"an empty sender is never own", ordered{{"eventId", "$a"}, {"timestamp", 5}, {"senderId", ""}},
            [&](const auto& list) { EXPECT_FALSE(one(list).isMe); }},
        {"the id stands for a missing event id", ordered{{"id", "$only"}, {"timestamp", 5}},
            [&](const auto& list) {
                EXPECT_EQ(one(list).eventId, u"$only"_s);
                EXPECT_EQ(one(list).status, MessageStatus::synced);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(RoomTimelines::restoreMessagesFromSnapshotForTest({c.record}, u"@me:hs"_s));
    }
    const auto none = RoomTimelines::restoreMessagesFromSnapshotForTest(
        {ordered{{"eventId", "$a"}, {"timestamp", 5}, {"senderId", ""}}}, std::nullopt);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(none.front().isMe) << "no user: nothing is own";
}

TEST(ReplyTargets, OnlyMessagesTheServerStoredAndThatAreSentOrSyncedTakeReplies)
{
    struct Case {
        const char* eventId;
        MessageStatus status;
        bool replyable;
    };
    const Case cases[] = {
        {"$event", MessageStatus::synced, true},
        {"$event", MessageStatus::sent, true},
        {"$event", MessageStatus::sending, false},
        {"$event", MessageStatus::error, false},
        {"m1700000000.1", MessageStatus::synced, false},
        {"$", MessageStatus::synced, false},
        {"$with space", MessageStatus::synced, false},
    };
    for (const Case& c : cases) {
        TimelineMessage message;
        message.eventId = QString::fromUtf8(c.eventId);
        message.status = c.status;
        EXPECT_EQ(MatrixRoomServiceImpl::canReplyTo(message), c.replyable) << c.eventId << " " << int(c.status);
    }
}

TEST(TimelineOrder, WhatIsInFlightComesAfterWhatIsSyncedOldestFirst)
{
    TimelineMessage older;
    older.timestamp = QDateTime::fromMSecsSinceEpoch(1000);
    older.status = MessageStatus::sending;
    TimelineMessage newer;
    newer.timestamp = QDateTime::fromMSecsSinceEpoch(2000);
    newer.status = MessageStatus::synced;
    EXPECT_GT(RoomTimelines::compareTimelineOldestFirst(older, newer), 0);
    EXPECT_LT(RoomTimelines::compareTimelineOldestFirst(newer, older), 0);
    older.status = MessageStatus::synced;
    EXPECT_LT(RoomTimelines::compareTimelineOldestFirst(older, newer), 0);
    EXPECT_EQ(RoomTimelines::compareTimelineOldestFirst(older, older), 0);
}

} // namespace
} // namespace zv
