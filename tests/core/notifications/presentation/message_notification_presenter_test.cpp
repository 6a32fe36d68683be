#include "core/notifications/presentation/message_notification_presenter.h"

#include "core/notifications/alerts/notification_id.h"
#include "core/notifications/background/background_push_handler.h"
#include "core/notifications/background/push_request_store.h"
#include "host/services/freedesktop_notifications.h"
#include "tests/core/notifications/background/background_test_support.h"
#include "tests/support/notification_server/recording_notification_server.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QString kMe = u"@me:hs"_s;
const QString kRoom = u"!team:hs"_s;

// The presenter over the desktop adapter and a recording server, with the real ledger and digest files.
class Presenter : public BackgroundStoreTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus: run through dbus-run-session";
        ASSERT_TRUE(server_->registered());
        ledger_->rememberActiveUser(kMe);
    }

    MessageNotificationPresenter::Dependencies dependencies()
    {
        MessageNotificationPresenter::Dependencies d;
        d.notifications = [this] { return desktop_; };
        d.ledger = ledger_;
        d.digest = digest_;
        d.settings = [this](const std::optional<QString>&) { return settings_; };
        d.isRoomMuted = [this](QString roomId) -> QCoro::Task<bool> {
            if (muteLookupFails_)
                throw std::runtime_error("Matrix client not initialized");
            co_return mutedRooms_.contains(roomId);
        };
        d.soundFile = [](NotificationSoundPreset preset) {
            return u"/data/tones/"_s + NotificationSoundPresets::id(preset) + u".wav"_s;
        };
        d.nowMs = clock_.function();
        return d;
    }

    static OsNotificationRequest message(const QString& eventId, const QString& sender, const QString& text,
                                         const QString& roomId = kRoom)
    {
        OsNotificationRequest request;
        request.title = u"Nhóm dự án"_s;
        request.body = sender + u": "_s + text;
        request.conversationMessageBody = text;
        request.eventId = eventId;
        request.roomId = roomId;
        request.roomName = u"Nhóm dự án"_s;
        request.senderId = u"@"_s + sender.toLower() + u":hs"_s;
        request.senderName = sender;
        request.isGroupChat = true;
        request.targetUserId = kMe;
        return request;
    }

    bool show(const OsNotificationRequest& request) { return runTask(presenter_.showNotification(request)); }

    // What the background push handler leaves behind for an event it announced on the summary card.
    void announcedInBackground(const QString& roomId, const QString& eventId, bool finished = true)
    {
        const auto token = ledger_->claimUnknownAlert(roomId, eventId);
        ASSERT_TRUE(token);
        digest_->record(eventId, roomId);
        if (finished)
            ledger_->finishUnknownAlert(*token, true);
    }
    void showSummaryCard(const QString& body)
    {
        platform::LocalNotification card;
        card.appId = NotificationId::kSummary;
        card.group = SummaryCard::kThreadId;
        card.title = u"Tin nhắn mới"_s;
        card.body = body;
        desktop_->show(card, {});
        const auto before = server_->shown.size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server_->shown.size() == before + 1; }));
    }
    uint summaryServerId() const
    {
        for (const auto& shown : server_->shown) {
            if (shown.summary == u"Tin nhắn mới" || shown.replacesId != 0)
                return shown.replacesId != 0 ? shown.replacesId : shown.id;
        }
        return 0;
    }
    void settle() { QTest::qWait(150); }

    const QString service_ = u"org.zentrivo.test.Presenter.p%1"_s.arg(QCoreApplication::applicationPid());
    std::unique_ptr<RecordingNotificationServer> server_ = std::make_unique<RecordingNotificationServer>(service_);
    std::shared_ptr<host::FreedesktopNotifications> desktop_ =
        std::make_shared<host::FreedesktopNotifications>(QDBusConnection::sessionBus(), service_);
    std::shared_ptr<PushRequestStore> ledger_ =
        std::make_shared<PushRequestStore>(folder(), factory_, preferences_, clock_.function());
    std::shared_ptr<BackgroundPushDigest> digest_ = std::make_shared<BackgroundPushDigest>(preferences_, clock_.function());
    NotificationSettings settings_;
    QSet<QString> mutedRooms_;
    bool muteLookupFails_ = false;
    MessageNotificationPresenter presenter_{dependencies()};
};

TEST_F(Presenter, AConversationIsOnePopupWithItsLatestLinesAndButtons)
{
    ASSERT_TRUE(show(message(u"$1"_s, u"Lan"_s, u"Chào cả nhà"_s)));
    ASSERT_TRUE(show(message(u"$2"_s, u"Minh"_s, u"Họp lúc <3h> & ăn trưa"_s)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->shown.size() == 2; }));
    const auto& second = server_->shown[1];
    EXPECT_EQ(second.replacesId, server_->shown[0].id) << "updated in place";
    EXPECT_EQ(second.summary, u"Nhóm dự án"_s);
    EXPECT_EQ(second.body, u"Lan: Chào cả nhà\nMinh: Họp lúc <3h> & ăn trưa"_s);
    EXPECT_EQ(second.actions, (QStringList{u"default"_s, QString(), u"vanu.action.reply"_s, u"Trả lời"_s,
                                           u"vanu.action.like"_s, u"👍"_s, u"vanu.action.mark_read"_s, u"Đã đọc"_s}));
    EXPECT_TRUE(second.sounds()) << "a new message of the conversation alerts";
    EXPECT_EQ(second.hints.value(u"sound-name"_s).toString(), u"message-new-instant"_s);
}

TEST_F(Presenter, EachEventAlertsOnceAndAFailedShowCanBeRetried)
{
    ASSERT_TRUE(show(message(u"$1"_s, u"Lan"_s, u"một"_s)));
    // No announcement follows to carry the claim's finish: the finish timer writes it, and a later run of the
    // app reads the event as shown.
    PushRequestStore restarted(folder(), factory_, newPreferences(), clock_.function());
    EXPECT_TRUE(QTest::qWaitFor([&] { return restarted.summaryClaimState(kRoom, u"$1"_s) == u"shown"_s; }));
    EXPECT_FALSE(restarted.beginMainClaims({{kRoom, u"$1"_s, kMe}})[0]);
    EXPECT_FALSE(show(message(u"$1"_s, u"Lan"_s, u"một"_s)));
    clock_.advance(16'000);
    EXPECT_FALSE(show(message(u"$1"_s, u"Lan"_s, u"một"_s))) << "its claim outlives the 15 s of the key";
    EXPECT_FALSE(ledger_->claimUnknownAlert(kRoom, u"$1"_s)) << "a push of the shown event raises nothing";

    // Two notifications without an event id and with the same texts and target are shown once.
    auto invitation = message(QString(), u"Lan"_s, u"mời bạn"_s);
    EXPECT_TRUE(show(invitation));
    EXPECT_FALSE(show(invitation));

    // The server goes away: the show fails, and the same event shows once it is back.
    server_.reset();
    EXPECT_FALSE(show(message(u"$9"_s, u"Lan"_s, u"chín"_s)));
    server_ = std::make_unique<RecordingNotificationServer>(service_);
    ASSERT_TRUE(server_->registered());
    EXPECT_TRUE(show(message(u"$9"_s, u"Lan"_s, u"chín"_s)));
}

TEST_F(Presenter, PreviewsOffShowOnlyThePlaceholderAndKeepNoText)
{
    ASSERT_TRUE(show(message(u"$1"_s, u"Lan"_s, u"bí mật"_s)));
    settings_.showMessagePreview = false;
    ASSERT_TRUE(show(message(u"$2"_s, u"Lan"_s, u"bí mật nữa"_s)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->shown.size() == 2; }));
    const auto& hidden = server_->shown[1];
    EXPECT_EQ(hidden.summary, u"i-Zentrivo@QVR"_s);
    EXPECT_EQ(hidden.body, u"Bạn có tin nhắn mới"_s);
    EXPECT_EQ(hidden.actions, (QStringList{u"default"_s, QString()}));
    EXPECT_FALSE(hidden.hints.contains(u"image-data"_s));
    EXPECT_TRUE(presenter_.conversationLines(kMe, kRoom).isEmpty()) << "no message text stays in memory";
}

TEST_F(Presenter, AReplacedAccountsConversationsAreForgotten)
{
    ledger_->rememberActiveUser(std::nullopt);
    ASSERT_TRUE(show(message(u"$1"_s, u"Lan"_s, u"của tôi"_s)));
    auto other = message(u"$2"_s, u"Lan"_s, u"của tài khoản kia"_s);
    other.targetUserId = u"@work:hs"_s;
    ASSERT_TRUE(show(other));
    presenter_.clearConversationHistory(u"@work:hs"_s);
    EXPECT_TRUE(presenter_.conversationLines(u"@work:hs"_s, kRoom).isEmpty());
    EXPECT_EQ(presenter_.conversationLines(kMe, kRoom), QStringList{u"của tôi"_s});
    presenter_.clearConversationHistory(std::nullopt);
    EXPECT_TRUE(presenter_.conversationLines(kMe, kRoom).isEmpty());
}

// Announcements that arrive together, as one sync brings them: each event alerts at most once, one popup per
// conversation carries its latest lines and sounds, an event the background handler holds stays with it, and
// the popup stands for every shown event of the burst until all of them are read.
TEST_F(Presenter, ABurstOfAnnouncementsIsOnePopupPerConversation)
{
    struct Event
    {
        QString id;
        QString room;
        QString text;
    };
    struct Case
    {
        const char* name;
        QList<Event> events;
        // Events the background handler announced before the burst; false: its claim is still pending.
        QList<std::pair<QString, bool>> inBackground;
        QList<bool> shown;
        // Per room with a popup, its lines.
        QHash<QString, QStringList> lines;
    };
    const QString other = u"!other:hs"_s;
    const QString third = u"!third:hs"_s;
    const QList<Case> cases = {
        {"one room, more events than the popup shows",
         {{u"$1"_s, kRoom, u"một"_s}, {u"$2"_s, kRoom, u"hai"_s}, {u"$3"_s, kRoom, u"ba"_s},
          {u"$4"_s, kRoom, u"bốn"_s}, {u"$5"_s, kRoom, u"năm"_s}, {u"$6"_s, kRoom, u"sáu"_s}},
         {},
         {true, true, true, true, true, true},
         {{kRoom, {u"Lan: hai"_s, u"Lan: ba"_s, u"Lan: bốn"_s, u"Lan: năm"_s, u"Lan: sáu"_s}}}},
        {"three rooms interleaved",
         {{u"$1"_s, kRoom, u"a"_s}, {u"$2"_s, other, u"b"_s}, {u"$3"_s, third, u"c"_s}, {u"$4"_s, kRoom, u"d"_s},
          {u"$5"_s, other, u"e"_s}},
         {},
         {true, true, true, true, true},
         {{kRoom, {u"Lan: a"_s, u"Lan: d"_s}}, {other, {u"Lan: b"_s, u"Lan: e"_s}}, {third, {u"Lan: c"_s}}}},
        {"the same event twice in the burst",
         {{u"$1"_s, kRoom, u"a"_s}, {u"$2"_s, kRoom, u"b"_s}, {u"$1"_s, kRoom, u"a"_s}},
         {},
         {true, true, false},
         {{kRoom, {u"Lan: a"_s, u"Lan: b"_s}}}},
        {"events the background handler announced or is announcing",
         {{u"$1"_s, kRoom, u"a"_s}, {u"$2"_s, kRoom, u"b"_s}, {u"$3"_s, other, u"c"_s}, {u"$4"_s, kRoom, u"d"_s}},
         {{u"$2"_s, true}, {u"$3"_s, false}},
         {true, false, false, true},
         {{kRoom, {u"Lan: a"_s, u"Lan: d"_s}}}},
    };

    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on its own presenter and event ids, over the same ledger and digest files.
        const QString prefix = u"r%1"_s.arg(++round);
        MessageNotificationPresenter presenter(dependencies());
        server_->shown.clear();
        server_->closed.clear();
        for (const auto& [eventId, finished] : c.inBackground) {
            for (const Event& event : c.events) {
                if (event.id == eventId)
                    announcedInBackground(event.room, prefix + event.id, finished);
            }
        }

        QList<std::optional<bool>> results(c.events.size());
        int answered = 0;
        const auto announce = [&](qsizetype i) -> QCoro::Task<void> {
            const Event& event = c.events[i];
            results[i] = co_await presenter.showNotification(message(prefix + event.id, u"Lan"_s, event.text,
                                                                     event.room));
            ++answered;
        };
        std::vector<QCoro::Task<void>> running;
        for (qsizetype i = 0; i < c.events.size(); ++i)
            running.push_back(announce(i));
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered == c.events.size(); }));
        settle();

        for (qsizetype i = 0; i < c.events.size(); ++i)
            EXPECT_EQ(results[i], c.shown[i]) << "event " << i;
        ASSERT_EQ(server_->shown.size(), c.lines.size()) << "one show per conversation";
        QSet<QString> bodies;
        for (const auto& shown : std::as_const(server_->shown)) {
            EXPECT_TRUE(shown.sounds());
            EXPECT_EQ(shown.replacesId, 0u);
            bodies.insert(shown.body);
        }
        QSet<QString> expected;
        for (const QStringList& lines : c.lines)
            expected.insert(lines.join(u'\n'));
        EXPECT_EQ(bodies, expected);

        // The other context, on its own connection to the file: a push of any event of the burst raises
        // nothing, whichever context announced it.
        PushRequestStore background(folder(), factory_, newPreferences(), clock_.function());
        for (const Event& event : c.events)
            EXPECT_FALSE(background.claimUnknownAlert(event.room, prefix + event.id)) << qPrintable(event.id);

        // Reading the newest event of a conversation leaves its popup up while earlier ones are unread.
        for (auto it = c.lines.constBegin(); it != c.lines.constEnd(); ++it) {
            if (it.value().size() < 2)
                continue;
            QString newest;
            for (qsizetype i = 0; i < c.events.size(); ++i) {
                if (c.events[i].room == it.key() && c.shown[i])
                    newest = prefix + c.events[i].id;
            }
            runTask(presenter.cancelForEvent(newest, it.key()));
        }
        settle();
        EXPECT_TRUE(server_->closed.isEmpty());
        for (const QString& room : c.lines.keys())
            runTask(presenter.cancelForRoom(room));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server_->closed.size() == c.lines.size(); }));
    }
}

TEST_F(Presenter, MutedRoomsOtherAccountsAndUnreadablePushRulesShowNothing)
{
    mutedRooms_.insert(u"!quiet:hs"_s);
    EXPECT_FALSE(show(message(u"$1"_s, u"Lan"_s, u"x"_s, u"!quiet:hs"_s)));

    auto other = message(u"$2"_s, u"Lan"_s, u"x"_s);
    other.targetUserId = u"@old:hs"_s;
    EXPECT_FALSE(show(other)) << "the push queue's active user is another";

    // The push rule cannot be read: nothing is shown and the event is not marked as shown.
    muteLookupFails_ = true;
    EXPECT_FALSE(show(message(u"$3"_s, u"Lan"_s, u"x"_s)));
    muteLookupFails_ = false;
    EXPECT_TRUE(show(message(u"$3"_s, u"Lan"_s, u"x"_s)));
    settle();
    EXPECT_EQ(server_->shown.size(), 1);
}

TEST_F(Presenter, ThePresetOfTheRoomIsTheSoundAndSoundOffIsSilent)
{
    settings_.soundPreset = NotificationSoundPreset::subtlePop;
    settings_.roomSoundPresets.insert(kRoom, u"water_drop"_s);
    ASSERT_TRUE(show(message(u"$1"_s, u"Lan"_s, u"a"_s)));
    ASSERT_TRUE(show(message(u"$2"_s, u"Lan"_s, u"b"_s, u"!other:hs"_s)));
    settings_.enableSound = false;
    ASSERT_TRUE(show(message(u"$3"_s, u"Lan"_s, u"c"_s, u"!third:hs"_s)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->shown.size() == 3; }));
    EXPECT_EQ(server_->shown[0].hints.value(u"sound-file"_s).toString(), u"/data/tones/water_drop.wav"_s);
    EXPECT_EQ(server_->shown[1].hints.value(u"sound-file"_s).toString(), u"/data/tones/subtle_pop.wav"_s);
    EXPECT_FALSE(server_->shown[2].sounds());
}

TEST_F(Presenter, ReadingWithdrawsTheConversationOnceEveryMessageOfItIsRead)
{
    ASSERT_TRUE(show(message(u"$1"_s, u"Lan"_s, u"a"_s)));
    ASSERT_TRUE(show(message(u"$2"_s, u"Lan"_s, u"b"_s)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->shown.size() == 2; }));
    runTask(presenter_.cancelForEvent(u"$1"_s, std::nullopt));
    settle();
    EXPECT_TRUE(server_->closed.isEmpty());
    runTask(presenter_.cancelForRoom(kRoom));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->closed.size() == 1; }));
    EXPECT_EQ(server_->closed[0], server_->shown[0].id);
    EXPECT_FALSE(ledger_->canUpdateClaim(kRoom, u"$2"_s)) << "a read event's claims are tombstoned";
    EXPECT_EQ(presenter_.conversationLines(kMe, kRoom).size(), 2) << "the history survives reading";
}

TEST_F(Presenter, TheOnlyEventOfTheSummaryCardReplacesItQuietly)
{
    announcedInBackground(kRoom, u"$1"_s);
    showSummaryCard(u"1 tin nhắn mới"_s);
    EXPECT_TRUE(runTask(presenter_.isClaimedBySummary(kRoom, u"$1"_s, kMe)));
    runTask(presenter_.updateSummarySilently({u"Lan"_s, u"Chào"_s, u"$1"_s, kRoom, kMe}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->shown.size() == 2; }));
    const auto& update = server_->shown[1];
    EXPECT_EQ(update.replacesId, server_->shown[0].id);
    EXPECT_EQ(update.summary, u"Lan"_s);
    EXPECT_EQ(update.body, u"Chào"_s);
    EXPECT_FALSE(update.sounds());
}

TEST_F(Presenter, APendingClaimIsUpdatedOnceTheBackgroundShowedIt)
{
    const auto token = ledger_->claimUnknownAlert(kRoom, u"$1"_s);
    ASSERT_TRUE(token);
    digest_->record(u"$1"_s, kRoom);
    runTask(presenter_.updateSummarySilently({u"Lan"_s, u"Chào"_s, u"$1"_s, kRoom, kMe}));
    settle();
    EXPECT_TRUE(server_->shown.isEmpty()) << "waits while the background handler still shows the card";
    showSummaryCard(u"1 tin nhắn mới"_s);
    ledger_->finishUnknownAlert(*token, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->shown.size() == 2; }, 3000));
    EXPECT_EQ(server_->shown[1].summary, u"Lan"_s);
}

TEST_F(Presenter, PromotingTakesAnEventOutOfTheCardAndTheLastOneWithdrawsIt)
{
    announcedInBackground(kRoom, u"$1"_s);
    announcedInBackground(kRoom, u"$2"_s);
    announcedInBackground(u"!other:hs"_s, u"$3"_s);
    showSummaryCard(u"3 tin nhắn"_s);
    const uint card = server_->shown[0].id;

    EXPECT_FALSE(runTask(presenter_.promoteClaimedEventToRichNotification([] {
        auto request = message(u"$1"_s, u"Lan"_s, u"a"_s);
        request.targetUserId.clear();
        return request;
    }())));
    ASSERT_TRUE(runTask(presenter_.promoteClaimedEventToRichNotification(message(u"$1"_s, u"Lan"_s, u"a"_s))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->shown.size() == 3; }));
    EXPECT_EQ(server_->shown[1].body, u"Lan: a"_s);
    EXPECT_FALSE(server_->shown[1].sounds()) << "a promoted event never alerts again";
    EXPECT_EQ(server_->shown[2].replacesId, card);
    EXPECT_EQ(server_->shown[2].summary, u"Tin nhắn mới"_s);
    EXPECT_FALSE(server_->shown[2].sounds());
    EXPECT_FALSE(digest_->containsEvent(kRoom, u"$1"_s));

    EXPECT_FALSE(runTask(presenter_.promoteClaimedEventToRichNotification(message(u"$1"_s, u"Lan"_s, u"a"_s))))
        << "promoted once";
    ASSERT_TRUE(runTask(presenter_.promoteClaimedEventToRichNotification(message(u"$2"_s, u"Lan"_s, u"b"_s))));
    ASSERT_TRUE(runTask(presenter_.promoteClaimedEventToRichNotification(
        message(u"$3"_s, u"Lan"_s, u"c"_s, u"!other:hs"_s))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->closed.contains(card); }));
}

TEST_F(Presenter, ResumingWithdrawsTheCardAndNothingItAnnouncedAlertsAgain)
{
    announcedInBackground(kRoom, u"$1"_s);
    announcedInBackground(kRoom, u"$2"_s);
    showSummaryCard(u"2 tin nhắn"_s);
    runTask(presenter_.cancelBackgroundSummaryOnResume());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_->closed.contains(server_->shown[0].id); }));
    EXPECT_FALSE(digest_->containsEvent(kRoom, u"$1"_s));
    EXPECT_TRUE(runTask(presenter_.isClaimedBySummary(kRoom, u"$1"_s, kMe))) << "tombstoned, still claimed";
    EXPECT_FALSE(runTask(presenter_.promoteClaimedEventToRichNotification(message(u"$1"_s, u"Lan"_s, u"a"_s))));
    runTask(presenter_.updateSummarySilently({u"Lan"_s, u"b"_s, u"$2"_s, kRoom, kMe}));
    settle();
    EXPECT_EQ(server_->shown.size(), 1);
}

TEST_F(Presenter, AReadOvertakesAQueuedSummaryUpdate)
{
    announcedInBackground(kRoom, u"$1"_s);
    showSummaryCard(u"1 tin nhắn mới"_s);
    auto update = presenter_.updateSummarySilently({u"Lan"_s, u"Chào"_s, u"$1"_s, kRoom, kMe});
    auto read = presenter_.cancelForEvent(u"$1"_s, kRoom);
    runTask(std::move(update));
    runTask(std::move(read));
    settle();
    EXPECT_EQ(server_->shown.size(), 1) << "the update was overtaken by the read";
}

} // namespace
} // namespace zv::test
