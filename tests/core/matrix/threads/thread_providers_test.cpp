// The thread projections, summaries and unread counts of a room, and the operations that mark threads read, over
// a fake of the room service's thread facts, with the opened-at markers in a real preferences file.
#include "core/matrix/threads/thread_providers.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/threads/thread_read_markers.h"
#include "host/services/settings_preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QString kRoom = u"!room:x"_s;
const QString kMe = u"@me:x"_s;
const QDateTime kNow = QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);

TimelineMessage message(const QString& id, const QString& sender, qint64 minutesBeforeNow,
    std::optional<QString> threadRoot = std::nullopt, const QString& body = u"nội dung"_s)
{
    TimelineMessage m;
    m.id = m.eventId = id;
    m.senderId = sender;
    m.senderName = sender.mid(1, 1).toUpper();
    m.body = body;
    m.timestamp = kNow.addSecs(-60 * minutesBeforeNow);
    m.threadRootId = std::move(threadRoot);
    m.isMe = sender == kMe;
    return m;
}

TimelineMessage root(const QString& id, int replyCount, std::optional<qint64> latestMinutesBeforeNow = std::nullopt,
    const QString& latestText = u"B: trễ nhất"_s)
{
    TimelineMessage m = message(id, u"@b:x"_s, 120);
    m.threadReplyCount = replyCount;
    if (latestMinutesBeforeNow) {
        m.threadLatestReplyAt = kNow.addSecs(-60 * *latestMinutesBeforeNow);
        m.threadLatestReply = latestText;
    }
    return m;
}

class FakeThreadFacts final : public ThreadFacts
{
public:
    std::vector<TimelineMessage> threadMessages;
    std::vector<TimelineMessage> mainMessages;
    QSet<QString> participated;
    QHash<QString, QString> memberships;
    QHash<QString, ThreadReadReceipt> receipts;
    bool active = true;
    bool loggedIn = true;
    bool hasClient = true;
    std::vector<QStringList> sent;

    std::vector<TimelineMessage> cachedThreadMessages(const QString&) const override { return threadMessages; }
    std::vector<TimelineMessage> cachedMessages(const QString&) const override { return mainMessages; }
    QSet<QString> participatedThreadIds(const QString&) const override { return participated; }
    std::optional<QString> senderMembership(const QString&, const QString& sender) const override
    {
        return memberships.contains(sender) ? std::optional<QString>(memberships.value(sender)) : std::nullopt;
    }
    std::optional<ThreadReadReceipt> ownThreadReceipt(const QString&, const QString& rootId) const override
    {
        return receipts.contains(rootId) ? std::optional<ThreadReadReceipt>(receipts.value(rootId)) : std::nullopt;
    }
    bool isReadSurfaceActive() const override { return active; }
    QCoro::Task<void> sendThreadReadReceipt(QString eventId, QString roomId, QString rootId) override
    {
        sent.push_back({eventId, roomId, rootId});
        co_return;
    }
    QString clientUserId() const override
    {
        if (!hasClient)
            throw MatrixServiceError(u"Matrix client not initialized"_s);
        return kMe;
    }
    bool isLoggedIn() const override { return loggedIn; }
};

TEST(ProjectThreads, CountsMergesAndParticipation)
{
    std::vector<TimelineMessage> thread{root(u"$r1"_s, 5, 1), message(u"$r1a"_s, u"@c:x"_s, 10, u"$r1"_s),
        message(u"$r1b"_s, u"@me:x"_s, 5, u"$r1"_s), message(u"$orphan1"_s, u"@c:x"_s, 3, u"$lost"_s)};
    // The timeline's copy of $r1 lacks the thread facts the thread page brought.
    std::vector<TimelineMessage> timeline{message(u"$r1"_s, u"@b:x"_s, 120), root(u"$r2"_s, 0),
        message(u"$r2a"_s, u"@c:x"_s, 4, u"$r2"_s), message(u"$r2b"_s, u"@d:x"_s, 4, u"$r2"_s),
        message(u"$r2c"_s, u"@c:x"_s, 30, u"$r2"_s)};
    const auto projections = projectThreads(thread, timeline, {u"$r2"_s}, kMe,
        [](const QString& sender) { return sender == u"@b:x"_s ? std::optional<QString>(u"leave"_s) : std::nullopt; });

    ASSERT_EQ(projections.size(), 3u);
    EXPECT_EQ(projections[0].rootEventId, u"$r1"_s);
    EXPECT_EQ(projections[0].replyCount, 5);
    EXPECT_TRUE(projections[0].participated);
    EXPECT_TRUE(projections[0].isSenderInactive());
    // The stored newest reply (1 min ago) is later than the loaded one (5 min ago).
    EXPECT_EQ(projections[0].latestAt(), kNow.addSecs(-60));
    EXPECT_EQ(projections[0].latestPreview(), u"B: trễ nhất"_s);

    EXPECT_EQ(projections[1].rootEventId, u"$lost"_s);
    EXPECT_FALSE(projections[1].root);
    EXPECT_EQ(projections[1].replyCount, 1);
    EXPECT_EQ(projections[1].rootPreview(), u"Tin nhắn gốc chưa được tải"_s);
    EXPECT_EQ(projections[1].senderMembership, std::nullopt);

    EXPECT_EQ(projections[2].rootEventId, u"$r2"_s);
    EXPECT_EQ(projections[2].replyCount, 3);
    EXPECT_TRUE(projections[2].participated);
    // Two replies at the same time: the first met is the newest.
    EXPECT_EQ(projections[2].latestReply->eventId, u"$r2a"_s);
    EXPECT_EQ(projections[2].latestPreview(), u"nội dung"_s);
}

TEST(SummarizeThreads, PicksTheNewestKnownReply)
{
    std::vector<TimelineMessage> thread{root(u"$r1"_s, 3, 1), message(u"$r1a"_s, u"@c:x"_s, 10, u"$r1"_s),
        root(u"$r2"_s, 1), message(u"$r2a"_s, u"@c:x"_s, 10, u"$r2"_s, u"<b>xin</b> chào"_s),
        message(u"$r3a"_s, u"@me:x"_s, 2, u"$r3"_s)};
    QStringList asked;
    const auto summaries = summarizeThreads(thread, {}, {}, kMe,
        [&](const QString& rootId) {
            asked << rootId;
            return rootId == u"$r2"_s ? std::optional<QDateTime>(kNow.addSecs(-600)) : std::nullopt;
        },
        [](const QString&) { return std::nullopt; });

    ASSERT_EQ(summaries.size(), 3u);
    // The server knows of a newer reply than any loaded: its stored facts, and no event id to send a receipt for.
    EXPECT_EQ(summaries[0].latestReplyEventId, std::nullopt);
    EXPECT_EQ(summaries[0].latestReplyPreview, u"B: trễ nhất"_s);
    EXPECT_EQ(summaries[0].replyCount, 3);
    EXPECT_EQ(summaries[0].readState, ThreadReadState::unread);
    EXPECT_EQ(summaries[1].latestReplyEventId, u"$r2a"_s);
    EXPECT_EQ(summaries[1].latestReplyPreview, u"xin chào"_s);
    EXPECT_EQ(summaries[1].readState, ThreadReadState::read);
    EXPECT_EQ(summaries[2].readState, ThreadReadState::ownLatestReply);
    EXPECT_EQ(asked, (QStringList{u"$r1"_s, u"$r2"_s, u"$r3"_s}));

    // Without a user id no marker is asked for: replies from others without a receipt are unread.
    asked.clear();
    const auto anonymous = summarizeThreads(thread, {}, {}, u""_s,
        [&](const QString& rootId) {
            asked << rootId;
            return std::optional<QDateTime>(kNow);
        },
        [](const QString&) { return std::nullopt; });
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(anonymous[1].readState, ThreadReadState::unread);
}

TEST(SummarizeProjectedThreads, GiveWhatAMergeOfTheSameMessagesGives)
{
    // A root whose stored facts beat the timeline's copy, a reply in both lists (the timeline's copy edited), a
    // root whose server knows a newer reply, an own newest reply, a thread without its root and an encrypted one.
    TimelineMessage edited = message(u"$r1a"_s, u"@c:x"_s, 10, u"$r1"_s, u"đã sửa"_s);
    TimelineMessage locked = message(u"$r4a"_s, u"@c:x"_s, 2, u"$r4"_s);
    locked.type = MessageType::encrypted;
    const std::vector<TimelineMessage> thread{root(u"$r1"_s, 5, 1), message(u"$r1a"_s, u"@c:x"_s, 10, u"$r1"_s),
        root(u"$r2"_s, 2, 3, u"C: mới hơn"_s), message(u"$r2a"_s, u"@c:x"_s, 30, u"$r2"_s),
        message(u"$r3a"_s, u"@me:x"_s, 1, u"$r3"_s), message(u"$orphan"_s, u"@d:x"_s, 4, u"$lost"_s), root(u"$r4"_s, 1),
        locked};
    const std::vector<TimelineMessage> timeline{message(u"$r1"_s, u"@b:x"_s, 120), edited, root(u"$r3"_s, 0),
        message(u"$r3b"_s, u"@c:x"_s, 50, u"$r3"_s)};
    const auto projections = projectThreads(thread, timeline, {}, kMe, {});
    const auto openedAt = [](const QString& rootId) {
        return rootId == u"$r2"_s ? std::optional<QDateTime>(kNow.addSecs(-7200)) : std::nullopt;
    };
    const auto receipt = [](const QString& rootId) {
        return rootId == u"$r1"_s ? std::optional<ThreadReadReceipt>({u"$r1a"_s, kNow}) : std::nullopt;
    };

    const auto merged = summarizeThreads(thread, timeline, projections, kMe, openedAt, receipt);
    ASSERT_EQ(merged.size(), 5u);
    EXPECT_EQ(summarizeProjectedThreads(projections, kMe, openedAt, receipt), merged);
}

// A room's providers over the fake, with the marker store on a real preferences file.
class ThreadProvidersTest : public ::testing::Test
{
protected:
    ThreadProvidersTest()
    {
        registry_.registrarFor(platform::names::preferences).provide(prefs_);
        platform::setRegistry(&registry_);
        resetThreadReadStateForAccountSwitch();
        setThreadMarkerClock([this] { return now_; });
        providers_.overrideWith(threadFactsProvider, [this](platform::state::Ref&) -> ThreadFacts* { return &facts_; });
        providers_.overrideWith(currentUserIdProvider,
            [this](platform::state::Ref&) -> std::optional<QString> { return userId_; });
        providers_.overrideWith(timelineNotifierProvider, [](platform::state::Ref&, const QString& roomId) {
            return std::make_unique<TimelineNotifier>(roomId, nullptr);
        });
        facts_.threadMessages = {root(u"$r1"_s, 2), message(u"$r1a"_s, u"@c:x"_s, 30, u"$r1"_s),
            message(u"$r1b"_s, u"@c:x"_s, 20, u"$r1"_s), root(u"$r2"_s, 4, 1),
            message(u"$r2a"_s, u"@c:x"_s, 50, u"$r2"_s), root(u"$r3"_s, 1),
            message(u"$r3a"_s, u"@me:x"_s, 5, u"$r3"_s)};
    }
    ~ThreadProvidersTest() override
    {
        setThreadMarkerClock({});
        resetThreadReadStateForAccountSwitch();
        platform::setRegistry(nullptr);
    }

    int unread() { return providers_.read(unreadThreadCountProvider(kRoom)); }
    void refresh()
    {
        providers_.invalidate(threadProjectionsProvider(kRoom));
        providers_.invalidate(threadSummariesProvider(kRoom));
    }

    QTemporaryDir folder_;
    std::shared_ptr<host::SettingsPreferences> prefs_ =
        std::make_shared<host::SettingsPreferences>(folder_.filePath(u"preferences.ini"_s));
    platform::PlatformRegistry registry_;
    FakeThreadFacts facts_;
    std::optional<QString> userId_ = kMe;
    QDateTime now_ = kNow;
    platform::state::ProviderContainer providers_;
};

TEST_F(ThreadProvidersTest, OpeningAThreadClearsItsUnreadMarkAndSurvivesAReset)
{
    EXPECT_EQ(unread(), 2);
    QCoro::waitFor(markThreadOpened(providers_, kRoom, u"$r1"_s));
    EXPECT_EQ(unread(), 1);
    // The receipt went to the newest loaded reply.
    ASSERT_EQ(facts_.sent.size(), 1u);
    EXPECT_EQ(facts_.sent[0], (QStringList{u"$r1b"_s, kRoom, u"$r1"_s}));

    // After an account switch the marker comes back from the store.
    resetThreadReadStateForAccountSwitch();
    refresh();
    EXPECT_EQ(unread(), 1);
    EXPECT_EQ(threadOpenedAtInMemory(kMe, u"$r1"_s), kNow);

    // A newer reply makes the thread unread again.
    facts_.threadMessages.push_back(message(u"$r1c"_s, u"@c:x"_s, -1, u"$r1"_s));
    refresh();
    EXPECT_EQ(unread(), 2);
}

TEST_F(ThreadProvidersTest, AStoredMarkerOnlyMovesTheInMemoryOneForward)
{
    ThreadReadMarkerStore(prefs_).markOpened(u"$r1"_s, kNow.addSecs(-3600), kMe);
    QCoro::waitFor(markThreadOpened(providers_, kRoom, u"$r1"_s, u"$r1b"_s));
    refresh();
    providers_.read(threadSummariesProvider(kRoom));
    EXPECT_EQ(threadOpenedAtInMemory(kMe, u"$r1"_s), kNow);
    EXPECT_EQ(ThreadReadMarkerStore(prefs_).getOpenedAt(u"$r1"_s, kMe), kNow);
}

TEST_F(ThreadProvidersTest, MarkAllMarksUnreadThreadsAndSendsReceiptsForLoadedReplies)
{
    // $r2's newest reply is only known from its root: marked, but no receipt.
    now_ = kNow.addSecs(-120); // the local clock runs behind the sender's
    EXPECT_EQ(QCoro::waitFor(markAllThreadsOpened(providers_, kRoom)), 2);
    EXPECT_EQ(unread(), 0);
    ASSERT_EQ(facts_.sent.size(), 1u);
    EXPECT_EQ(facts_.sent[0], (QStringList{u"$r1b"_s, kRoom, u"$r1"_s}));
    EXPECT_EQ(ThreadReadMarkerStore(prefs_).getOpenedAt(u"$r2"_s, kMe), kNow.addSecs(-60));
    EXPECT_EQ(ThreadReadMarkerStore(prefs_).getOpenedAt(u"$r1"_s, kMe), now_);
    EXPECT_EQ(QCoro::waitFor(markAllThreadsOpened(providers_, kRoom)), 0);
}

TEST_F(ThreadProvidersTest, BackgroundChangesNothing)
{
    facts_.active = false;
    QCoro::waitFor(markThreadOpened(providers_, kRoom, u"$r1"_s));
    QCoro::waitFor(refreshOpenThreadReceipt(providers_, kRoom, u"$r1"_s));
    EXPECT_EQ(QCoro::waitFor(markAllThreadsOpened(providers_, kRoom)), 0);
    EXPECT_EQ(QCoro::waitFor(markAllRoomThreadsOpenedDirect(&facts_, kRoom)), 0);
    EXPECT_TRUE(facts_.sent.empty());
    EXPECT_EQ(threadOpenedAtInMemory(kMe, u"$r1"_s), std::nullopt);
    EXPECT_EQ(ThreadReadMarkerStore(prefs_).getOpenedAt(u"$r1"_s, kMe), std::nullopt);
    EXPECT_EQ(unread(), 2);
}

TEST_F(ThreadProvidersTest, ReceiptOfTheNewestReplyReadsAsRead)
{
    facts_.receipts.insert(u"$r1"_s, {u"$r1b"_s, kNow.addSecs(-3600)});
    facts_.receipts.insert(u"$r2"_s, {u"$old"_s, kNow});
    EXPECT_EQ(unread(), 0);
}

TEST_F(ThreadProvidersTest, DirectMarkAllMarksEveryThread)
{
    EXPECT_EQ(QCoro::waitFor(markAllRoomThreadsOpenedDirect(&facts_, kRoom)), 3);
    // Every thread with a loaded reply gets a receipt for it, own replies included.
    ASSERT_EQ(facts_.sent.size(), 3u);
    EXPECT_EQ(facts_.sent[2], (QStringList{u"$r3a"_s, kRoom, u"$r3"_s}));
    EXPECT_EQ(unread(), 0);

    facts_.loggedIn = false;
    EXPECT_EQ(QCoro::waitFor(markAllRoomThreadsOpenedDirect(&facts_, kRoom)), 0);
    EXPECT_EQ(QCoro::waitFor(markAllRoomThreadsOpenedDirect(nullptr, kRoom)), 0);
}

TEST_F(ThreadProvidersTest, WithoutAClientTheOperationsFailBeforeWriting)
{
    userId_.reset();
    facts_.hasClient = false;
    EXPECT_EQ(unread(), 2);
    bool failed = false;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await markThreadOpened(providers_, kRoom, u"$r1"_s);
        } catch (const MatrixServiceError&) {
            failed = true;
        }
    }());
    EXPECT_TRUE(failed);
    EXPECT_TRUE(prefs_->keys(u"vanu_thread_last_opened_"_s).isEmpty());
}

} // namespace
} // namespace zv
