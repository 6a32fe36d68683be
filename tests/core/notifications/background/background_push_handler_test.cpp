#include "core/notifications/background/background_push_handler.h"

#include "core/notifications/background/app_foreground_state.h"
#include "core/notifications/background/push_request_store.h"

#include "tests/core/notifications/background/background_test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QString kMe = u"@me:example.org"_s;

BackgroundPush push(const QString& room, const QString& event)
{
    BackgroundPush message;
    if (!room.isNull())
        message.data.insert(u"room_id"_s, room);
    if (!event.isNull())
        message.data.insert(u"event_id"_s, event);
    return message;
}

class BackgroundPushHandlerTest : public BackgroundStoreTest
{
protected:
    BackgroundPushHandlerTest()
    {
        BackgroundPushPresentation presentation;
        presentation.show = [this](const SummaryCard& card) {
            if (failShows > 0) {
                --failShows;
                throw std::runtime_error("connection refused");
            }
            cards.append(card);
            return true;
        };
        handler_ = std::make_unique<BackgroundPushHandler>(queue_, digest_, foreground_, contexts_,
            std::move(presentation), clock_.function());
        mainQueue_.rememberActiveUser(kMe);
    }

    // The background context's stores, each with its own preferences object and connections.
    std::shared_ptr<host::SettingsPreferences> backgroundPreferences_ = newPreferences();
    PushRequestStore queue_{folder(), factory_, backgroundPreferences_, clock_.function()};
    BackgroundPushDigest digest_{backgroundPreferences_, clock_.function()};
    AppForegroundState foreground_{backgroundPreferences_, clock_.function()};
    NotificationContextStore contexts_{folder(), factory_};
    // The main context's.
    PushRequestStore mainQueue_{folder(), factory_, preferences_, clock_.function()};
    AppForegroundState mainForeground_{preferences_, clock_.function()};

    QList<SummaryCard> cards;
    int failShows = 0;
    std::unique_ptr<BackgroundPushHandler> handler_;
};

TEST_F(BackgroundPushHandlerTest, PushesWithoutRoomOrEventOrWithTheirOwnTextShowNothing)
{
    handler_->handle(push(u"!r"_s, QString()));
    handler_->handle(push(QString(), u"$e"_s));
    BackgroundPush withText = push(u"!r"_s, u"$e"_s);
    withText.hasNotificationPart = true;
    handler_->handle(withText);
    EXPECT_TRUE(cards.isEmpty());
    EXPECT_TRUE(queue_.requests().isEmpty());
}

TEST_F(BackgroundPushHandlerTest, WhileTheAppIsInFrontThePushIsOnlyQueued)
{
    mainForeground_.markForeground();
    handler_->handle(push(u"!r"_s, u"$e"_s));
    EXPECT_TRUE(cards.isEmpty());
    ASSERT_EQ(queue_.requests().size(), 1);
    EXPECT_EQ(queue_.requests().first().userId, kMe);
    EXPECT_FALSE(mainQueue_.summaryClaimState(u"!r"_s, u"$e"_s));
}

TEST_F(BackgroundPushHandlerTest, OneCardCoversEveryPushAndAnEventAlertsOnce)
{
    contexts_.upsertAll({NotificationRoomContext{u"!r1"_s, u"Nhóm A"_s, std::nullopt, false, clock_.now()}});
    handler_->handle(push(u"!r1"_s, u"$a"_s));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].title, u"Nhóm A"_s);
    EXPECT_EQ(cards[0].body, u"Tin nhắn mới"_s);
    EXPECT_FALSE(cards[0].alertOnce);
    EXPECT_EQ(cards[0].payload, uR"({"room_id":"!r1","event_id":"$a"})"_s);
    EXPECT_EQ(mainQueue_.summaryClaimState(u"!r1"_s, u"$a"_s), u"shown"_s);

    handler_->handle(push(u"!r1"_s, u"$a"_s)); // the same event again
    EXPECT_EQ(cards.size(), 1);

    handler_->handle(push(u"!r1"_s, u"$b"_s));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[1].body, u"2 tin nhắn mới"_s);

    handler_->handle(push(u"!r2"_s, u"$c"_s));
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[2].title, u"Tin nhắn mới"_s);
    EXPECT_EQ(cards[2].body, u"3 tin nhắn mới trong 2 cuộc trò chuyện"_s);
    EXPECT_TRUE(cards[2].alertOnce);
    EXPECT_EQ(cards[2].number, 3);
    EXPECT_EQ(cards[2].payload, uR"({"room_id":"!r2","event_id":"$c"})"_s);
}

TEST_F(BackgroundPushHandlerTest, PushesThatPiledUpMakeOneCardThatSoundsOnce)
{
    mainQueue_.tombstoneAlerts(u"$read"_s, u"!r1"_s); // read in the app before its push came
    handler_->handleAll({push(u"!r1"_s, u"$a"_s), push(u"!r1"_s, u"$a"_s), push(u"!r1"_s, u"$read"_s),
        push(QString(), u"$x"_s), push(u"!r1"_s, u"$b"_s), push(u"!r2"_s, u"$c"_s)});
    ASSERT_EQ(cards.size(), 1);
    EXPECT_FALSE(cards[0].alertOnce) << "the first card of the burst is heard";
    EXPECT_EQ(cards[0].number, 3);
    EXPECT_EQ(cards[0].body, u"3 tin nhắn mới trong 2 cuộc trò chuyện"_s);
    EXPECT_EQ(cards[0].payload, uR"({"room_id":"!r2","event_id":"$c"})"_s);
    for (const QString& event : {u"$a"_s, u"$b"_s})
        EXPECT_EQ(mainQueue_.summaryClaimState(u"!r1"_s, event), u"shown"_s) << event.toStdString();
    EXPECT_EQ(mainQueue_.summaryClaimState(u"!r2"_s, u"$c"_s), u"shown"_s);
    EXPECT_EQ(mainQueue_.summaryClaimState(u"!r1"_s, u"$read"_s), u"tombstone"_s);
    EXPECT_EQ(queue_.requests().size(), 4); // every push with both ids, once each

    // The next burst updates the card quietly.
    handler_->handleAll({push(u"!r2"_s, u"$d"_s), push(u"!r2"_s, u"$e"_s)});
    ASSERT_EQ(cards.size(), 2);
    EXPECT_TRUE(cards[1].alertOnce);
    EXPECT_EQ(cards[1].number, 5);

    // A burst whose every event the app already showed changes nothing.
    handler_->handleAll({push(u"!r1"_s, u"$a"_s), push(u"!r2"_s, u"$c"_s)});
    EXPECT_EQ(cards.size(), 2);
}

TEST_F(BackgroundPushHandlerTest, EventTheMainContextCancelledOrResumedOverShowsNothing)
{
    mainQueue_.tombstoneAlerts(u"$gone"_s, u"!r"_s);
    handler_->handle(push(u"!r"_s, u"$gone"_s));
    EXPECT_TRUE(cards.isEmpty());

    handler_->handle(push(u"!r"_s, u"$a"_s));
    mainQueue_.tombstoneAlerts(); // resume
    handler_->handle(push(u"!r"_s, u"$a"_s));
    EXPECT_EQ(cards.size(), 1);
}

TEST_F(BackgroundPushHandlerTest, WithoutAnActiveUserNothingIsQueuedButTheCardIsShown)
{
    mainQueue_.rememberActiveUser(std::nullopt);
    handler_->handle(push(u"!r"_s, u"$a"_s));
    EXPECT_TRUE(queue_.requests().isEmpty());
    ASSERT_EQ(cards.size(), 1);
    EXPECT_TRUE(cards[0].playSound);
}

TEST_F(BackgroundPushHandlerTest, FailedShowMarksTheClaimFailedAndShowsTheFallbackCard)
{
    failShows = 1;
    handler_->handle(push(u"!r"_s, u"$a"_s));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].title, u"i-Zentrivo@QVR"_s);
    EXPECT_EQ(cards[0].body, u"Bạn có tin nhắn mới"_s);
    EXPECT_TRUE(cards[0].payload.isEmpty());
    EXPECT_EQ(mainQueue_.summaryClaimState(u"!r"_s, u"$a"_s), u"failed"_s);

    handler_->handle(push(u"!r"_s, u"$a"_s)); // the one retry the ledger allows
    EXPECT_EQ(cards.size(), 2);
    EXPECT_EQ(mainQueue_.summaryClaimState(u"!r"_s, u"$a"_s), u"shown"_s);
}

} // namespace
} // namespace zv::test
