#include "core/notifications/background/push_request_store.h"

#include "tests/core/notifications/background/background_test_support.h"

#include "platform/db/database.h"
#include "platform/db/transaction.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

const QString kRoom = u"!room:example.org"_s;
const QString kEvent = u"$event1"_s;

class PushRequestStoreTest : public BackgroundStoreTest
{
protected:
    std::unique_ptr<PushRequestStore> newStore()
    {
        return std::make_unique<PushRequestStore>(folder(), factory_, preferences_, clock_.function());
    }

    // The rows of the ledger, straight from the file.
    qint64 claimCount()
    {
        auto db = platform::db::Database::open(*factory_, store_->databasePath());
        auto count = db.prepare(u"SELECT COUNT(*) FROM push_alert_claims"_s);
        count.step();
        return count.columnInt64(0);
    }

    std::unique_ptr<PushRequestStore> store_ = newStore();
};

TEST_F(PushRequestStoreTest, ClaimIsGrantedOnceAndFinishedClaimsBlockTheOtherContext)
{
    const auto token = store_->claimUnknownAlert(kRoom, kEvent);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->split(u':').size(), 3);
    EXPECT_EQ(store_->summaryClaimState(kRoom, kEvent), u"pending"_s);
    EXPECT_FALSE(store_->canUpdateClaim(kRoom, kEvent));
    EXPECT_TRUE(store_->canUpdateClaim(kRoom, kEvent, true));

    auto other = newStore(); // the other context, its own connection
    EXPECT_FALSE(other->claimUnknownAlert(kRoom, kEvent));
    EXPECT_TRUE(other->isClaimedBySummary(kRoom, kEvent, u"@me:example.org"_s));

    store_->finishUnknownAlert(*token, true);
    EXPECT_EQ(other->summaryClaimState(kRoom, kEvent), u"shown"_s);
    EXPECT_TRUE(other->canUpdateClaim(kRoom, kEvent));
}

TEST_F(PushRequestStoreTest, BurstOfClaimsIsGrantedPerEventInOneGo)
{
    auto other = newStore(); // the main context
    const auto mine = other->claimAlert(u"@me:example.org"_s, u"$main"_s, kRoom, u"main"_s);
    ASSERT_TRUE(mine);
    other->tombstoneAlerts(u"$read"_s, kRoom);

    const QList<AlertTarget> burst{{kRoom, u"$a"_s}, {kRoom, u"$main"_s}, {kRoom, u"$read"_s}, {kRoom, u"$a"_s},
        {QString(), u"$b"_s}, {u"!other:example.org"_s, u"$c"_s}};
    const QList<std::optional<QString>> tokens = store_->claimUnknownAlerts(burst);
    ASSERT_EQ(tokens.size(), burst.size());
    const QList<bool> granted{true, false, false, false, false, true};
    for (qsizetype i = 0; i < burst.size(); ++i)
        EXPECT_EQ(tokens[i].has_value(), granted[i]) << i;

    store_->finishAlerts({*tokens[0], *tokens[5]}, true);
    EXPECT_EQ(other->summaryClaimState(kRoom, u"$a"_s), u"shown"_s);
    EXPECT_EQ(other->summaryClaimState(u"!other:example.org"_s, u"$c"_s), u"shown"_s);
    EXPECT_EQ(store_->enqueueAll(burst, u"@me:example.org"_s), 5); // all but the one without a room
    EXPECT_EQ(store_->requests().size(), 4);                        // $a twice is one request
}

TEST_F(PushRequestStoreTest, EmptyIdsGetNoClaimAndTouchNothing)
{
    EXPECT_FALSE(store_->claimUnknownAlert(QString(), kEvent));
    EXPECT_FALSE(store_->claimUnknownAlert(kRoom, QString()));
    ASSERT_TRUE(store_->hasDatabase());
    EXPECT_EQ(claimCount(), 0);
}

TEST_F(PushRequestStoreTest, FailedClaimIsRetriedOnceThenNoMore)
{
    const auto first = store_->claimUnknownAlert(kRoom, kEvent);
    ASSERT_TRUE(first);
    store_->finishAlert(*first, false);
    EXPECT_EQ(store_->summaryClaimState(kRoom, kEvent), u"failed"_s);
    EXPECT_FALSE(store_->isClaimedBySummary(kRoom, kEvent, std::nullopt));

    clock_.advance(10);
    const auto second = store_->claimUnknownAlert(kRoom, kEvent);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->contains(u":2:"_s));
    store_->finishAlert(*second, false);
    EXPECT_FALSE(store_->claimUnknownAlert(kRoom, kEvent));
}

TEST_F(PushRequestStoreTest, TokenOfAnEarlierGenerationFinishesNothing)
{
    const auto first = store_->claimUnknownAlert(kRoom, kEvent);
    ASSERT_TRUE(first);
    store_->finishAlert(*first, false);
    const auto second = store_->claimUnknownAlert(kRoom, kEvent);
    ASSERT_TRUE(second);

    store_->finishAlert(*first, true); // stale: attempts differ
    EXPECT_EQ(store_->summaryClaimState(kRoom, kEvent), u"pending"_s);
    QString wrongTime = *second;
    wrongTime.chop(1);
    store_->finishAlert(wrongTime + u"x"_s, true); // not an integer
    EXPECT_EQ(store_->summaryClaimState(kRoom, kEvent), u"pending"_s);
    store_->finishAlert(*second, true);
    EXPECT_EQ(store_->summaryClaimState(kRoom, kEvent), u"shown"_s);
}

TEST_F(PushRequestStoreTest, CancelledEventLeavesATombstoneThatStopsTheLaterPush)
{
    struct Case { std::optional<QString> room; };
    for (const Case& c : {Case{kRoom}, Case{std::nullopt}}) {
        store_->clearAll();
        store_->tombstoneAlerts(kEvent, c.room);
        EXPECT_FALSE(store_->claimUnknownAlert(kRoom, kEvent)) << c.room.value_or(u"no room"_s).toStdString();
        EXPECT_FALSE(store_->canUpdateClaim(kRoom, kEvent, true));
    }
}

TEST_F(PushRequestStoreTest, ResumeTurnsEveryClaimIntoATombstone)
{
    const auto shown = store_->claimUnknownAlert(kRoom, u"$a"_s);
    store_->finishAlert(*shown, true);
    ASSERT_TRUE(store_->claimUnknownAlert(u"!other:example.org"_s, u"$b"_s));

    store_->tombstoneAlerts();
    EXPECT_EQ(store_->summaryClaimState(kRoom, u"$a"_s), u"tombstone"_s);
    EXPECT_EQ(store_->summaryClaimState(u"!other:example.org"_s, u"$b"_s), u"tombstone"_s);
    EXPECT_FALSE(store_->canUpdateClaim(kRoom, u"$a"_s));
    EXPECT_TRUE(store_->isClaimedBySummary(kRoom, u"$a"_s, std::nullopt));
}

TEST_F(PushRequestStoreTest, PromotionTakesOverAShownSummaryAndIsRefusedAfterATombstone)
{
    const QString me = u"@me:example.org"_s;
    const auto summary = store_->claimUnknownAlert(kRoom, kEvent);
    store_->finishAlert(*summary, true);

    const auto promotion = store_->beginPromotionClaim(kRoom, kEvent, me);
    ASSERT_TRUE(promotion);
    store_->finishPromotionClaim(*promotion, true);
    // The summary claim is gone; the rich one is shown and keeps the background from claiming again.
    EXPECT_FALSE(store_->isClaimedBySummary(kRoom, kEvent, std::nullopt));
    EXPECT_EQ(store_->summaryClaimState(kRoom, kEvent), u"shown"_s);
    EXPECT_FALSE(store_->claimUnknownAlert(kRoom, kEvent));
    EXPECT_FALSE(store_->beginPromotionClaim(kRoom, kEvent, me)); // already shown

    store_->tombstoneAlerts(u"$gone"_s, kRoom);
    EXPECT_FALSE(store_->beginPromotionClaim(kRoom, u"$gone"_s, me));

    const auto undelivered = store_->beginPromotionClaim(kRoom, u"$c"_s, me);
    ASSERT_TRUE(undelivered);
    store_->finishPromotionClaim(*undelivered, false);
    EXPECT_FALSE(store_->summaryClaimState(kRoom, u"$c"_s));
}

// The main context finishes the claims of delivered shows with its next transaction. Until then the other context
// reads them as pending, which keeps its alert quiet just the same; whatever this store does next writes them
// first, so it never reads its own claims unfinished, and once written no context, nor this one after a restart,
// claims the event again.
TEST_F(PushRequestStoreTest, ClaimsFinishedLaterAreWrittenByTheNextTransaction)
{
    const QString me = u"@me:example.org"_s;
    struct Case
    {
        const char* name;
        std::function<void(std::unique_ptr<PushRequestStore>&)> next;
        // What the other context reads of the event afterwards.
        QString state;
    };
    const QList<Case> cases = {
        {"the next event's claims", [&](auto& store) { store->beginMainClaims({{kRoom, u"$next"_s, me}}); },
         u"shown"_s},
        {"a read of this store",
         [&](auto& store) { EXPECT_EQ(store->summaryClaimState(kRoom, kEvent), u"shown"_s); }, u"shown"_s},
        {"a failed show given back", [&](auto& store) {
             const auto failed = store->beginPromotionClaim(kRoom, u"$next"_s, me);
             ASSERT_TRUE(failed);
             store->finishPromotionClaims({*failed}, false);
         }, u"shown"_s},
        {"the push of another event", [&](auto& store) { store->claimUnknownAlert(kRoom, u"$next"_s); }, u"shown"_s},
        {"the flush", [](auto& store) { store->flushFinishes(); }, u"shown"_s},
        {"the store closing", [](auto& store) { store.reset(); }, u"shown"_s},
        {"the event read meanwhile", [](auto& store) { store->tombstoneAlerts(kEvent, kRoom); }, u"tombstone"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store_->clearAll();
        auto main = newStore();
        const auto claims = main->beginMainClaims({{kRoom, kEvent, me}});
        ASSERT_TRUE(claims[0]);
        main->finishPromotionClaimsLater({*claims[0]});
        EXPECT_TRUE(main->hasLaterFinishes());

        auto other = newStore();
        EXPECT_EQ(other->summaryClaimState(kRoom, kEvent), u"pending"_s);
        EXPECT_FALSE(other->claimUnknownAlert(kRoom, kEvent)) << "a pending claim blocks the push's alert";

        c.next(main);
        if (main)
            EXPECT_FALSE(main->hasLaterFinishes());
        EXPECT_EQ(other->summaryClaimState(kRoom, kEvent), c.state);
        EXPECT_FALSE(other->claimUnknownAlert(kRoom, kEvent));
        auto restarted = newStore();
        EXPECT_FALSE(restarted->beginMainClaims({{kRoom, kEvent, me}})[0]) << "shown once, never claimed again";
    }
}

// Shown by the main context, an event keeps no claim of the background handler's beside the main one, whether the
// main claim found one when it was taken or, for an event new to the ledger, could not have let one in.
TEST_F(PushRequestStoreTest, ShownMainClaimLeavesNoBackgroundClaimOfTheEvent)
{
    const QString me = u"@me:example.org"_s;
    struct Case
    {
        const char* name;
        // What the background handler did with the event before the main context claimed it.
        std::function<void(PushRequestStore&)> before;
        bool later;
    };
    const QList<Case> cases = {
        {"its show failed, finished at once", [](auto& background) {
             const auto token = background.claimUnknownAlert(kRoom, kEvent);
             ASSERT_TRUE(token);
             background.finishAlert(*token, false);
         }, false},
        {"its show failed, finished later", [](auto& background) {
             const auto token = background.claimUnknownAlert(kRoom, kEvent);
             ASSERT_TRUE(token);
             background.finishAlert(*token, false);
         }, true},
        {"nothing", [](auto&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store_->clearAll();
        auto background = newStore();
        c.before(*background);
        const auto claims = store_->beginMainClaims({{kRoom, kEvent, me}});
        ASSERT_TRUE(claims[0]);
        // Meanwhile the background handler pushes the event: the pending main claim keeps it out.
        EXPECT_FALSE(background->claimUnknownAlert(kRoom, kEvent));
        if (c.later) {
            store_->finishPromotionClaimsLater({*claims[0]});
            store_->flushFinishes();
        } else {
            store_->finishPromotionClaims({*claims[0]}, true);
        }
        EXPECT_EQ(claimCount(), 1) << "only the main claim";
        EXPECT_EQ(background->summaryClaimState(kRoom, kEvent), u"shown"_s);
        EXPECT_FALSE(background->claimUnknownAlert(kRoom, kEvent));
    }
}

TEST_F(PushRequestStoreTest, TombstoneOutranksShownInTheSummaryState)
{
    const QString me = u"@me:example.org"_s;
    const auto promotion = store_->beginPromotionClaim(kRoom, kEvent, me);
    store_->finishPromotionClaim(*promotion, true);
    store_->tombstoneAlerts(kEvent, u"!elsewhere:example.org"_s); // placeholder in another room only
    EXPECT_EQ(store_->summaryClaimState(kRoom, kEvent), u"shown"_s);
    store_->tombstoneAlerts(kEvent, kRoom);
    EXPECT_EQ(store_->summaryClaimState(kRoom, kEvent), u"tombstone"_s);
}

TEST_F(PushRequestStoreTest, LedgerKeepsAtMost4096ClaimsAndForgetsClaimsOfAWeekAgo)
{
    // The ledger as a busy week leaves it: 4095 claims stored, then the 4096th through the store.
    ASSERT_TRUE(store_->hasDatabase());
    {
        auto db = platform::db::Database::open(*factory_, store_->databasePath());
        platform::db::Transaction transaction(db);
        auto insert = db.prepare(u"INSERT INTO push_alert_claims (scope_hash, event_id, room_id, state, producer, "
                                 "attempts, created_at_ms) VALUES (?1, ?2, ?3, 'shown', 'summary', 1, ?4)"_s);
        for (int i = 0; i < PushRequestStore::kMaxClaims - 1; ++i) {
            const QString event = u"$e%1"_s.arg(i);
            insert.bind(1, NotificationHashes::scopeHash(u"unknown"_s, kRoom, event)).bind(2, event).bind(3, kRoom)
                .bind(4, clock_.now() + i);
            insert.step();
            insert.reset();
        }
        transaction.commit();
    }
    clock_.advance(PushRequestStore::kMaxClaims);
    ASSERT_TRUE(store_->claimUnknownAlert(kRoom, u"$last"_s));
    EXPECT_EQ(claimCount(), PushRequestStore::kMaxClaims);
    clock_.advance(1);
    ASSERT_TRUE(store_->claimUnknownAlert(kRoom, u"$new"_s));
    EXPECT_EQ(claimCount(), PushRequestStore::kMaxClaims);
    EXPECT_FALSE(store_->summaryClaimState(kRoom, u"$e0"_s)); // the oldest went first
    EXPECT_TRUE(store_->summaryClaimState(kRoom, u"$e1"_s));

    clock_.advance(PushRequestStore::kClaimLifetimeMs + 1);
    ASSERT_TRUE(store_->claimUnknownAlert(kRoom, u"$later"_s));
    EXPECT_EQ(claimCount(), 1);
}

TEST_F(PushRequestStoreTest, EnqueueKeepsADeliveredRequestAndRenewsOthers)
{
    ASSERT_TRUE(store_->enqueue(kEvent, kRoom, u"@me:example.org"_s));
    EXPECT_FALSE(store_->enqueue(QString(), kRoom, u"@me:example.org"_s));
    {
        auto db = platform::db::Database::open(*factory_, store_->databasePath());
        db.execute(u"UPDATE push_requests SET status = 'failed', retries = 3"_s);
    }
    clock_.advance(5);
    ASSERT_TRUE(store_->enqueue(kEvent, kRoom, u"@me:example.org"_s));
    ASSERT_EQ(store_->requests().size(), 1);
    EXPECT_EQ(store_->requests().first(),
        (PushRequest{kEvent, kRoom, u"@me:example.org"_s, PushRequestStatus::pending, 0, clock_.now()}));
    {
        auto db = platform::db::Database::open(*factory_, store_->databasePath());
        db.execute(u"UPDATE push_requests SET status = 'success'"_s);
    }
    EXPECT_FALSE(store_->enqueue(kEvent, kRoom, u"@me:example.org"_s));
    EXPECT_EQ(store_->requests().first().status, PushRequestStatus::success);
}

TEST_F(PushRequestStoreTest, ActiveUserIsSharedThroughThePreferencesAndSignOutEmptiesBothTables)
{
    store_->rememberActiveUser(u"@me:example.org"_s);
    EXPECT_EQ(PushRequestStore(folder(), factory_, newPreferences()).readActiveUser(), u"@me:example.org"_s);
    store_->rememberActiveUser(QString());
    EXPECT_FALSE(store_->readActiveUser());

    store_->enqueue(kEvent, kRoom, u"@me:example.org"_s);
    store_->claimUnknownAlert(kRoom, kEvent);
    store_->clearAll();
    EXPECT_TRUE(store_->requests().isEmpty());
    EXPECT_EQ(claimCount(), 0);
}

TEST_F(PushRequestStoreTest, WithoutADatabaseEachContextKeepsItsOwnLedgerInMemory)
{
    // A file where the folder should be: the database cannot be opened.
    const QString blocked = QDir(folder()).filePath(u"blocked"_s);
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    PushRequestStore memory(blocked, factory_, preferences_, clock_.function());
    EXPECT_FALSE(memory.hasDatabase());

    const auto token = memory.claimUnknownAlert(kRoom, kEvent);
    ASSERT_TRUE(token);
    EXPECT_EQ(token->split(u':').size(), 2);
    EXPECT_FALSE(memory.claimUnknownAlert(kRoom, kEvent));
    memory.finishAlert(*token, true);
    EXPECT_TRUE(memory.canUpdateClaim(kRoom, kEvent));
    EXPECT_FALSE(memory.enqueue(kEvent, kRoom, u"@me:example.org"_s));
    memory.tombstoneAlerts();
    EXPECT_FALSE(memory.canUpdateClaim(kRoom, kEvent));
    EXPECT_TRUE(memory.isClaimedBySummary(kRoom, kEvent, std::nullopt));
}

TEST_F(PushRequestStoreTest, TwoContextsOnTwoThreadsNeverBothClaimAnEvent)
{
    constexpr int kEvents = 200;
    std::atomic<int> granted{0};
    const auto claimAll = [&] {
        PushRequestStore store(folder(), factory_, newPreferences(), clock_.function());
        for (int i = 0; i < kEvents; ++i) {
            if (store.claimUnknownAlert(kRoom, u"$race%1"_s.arg(i)))
                ++granted;
        }
    };
    std::thread main(claimAll);
    std::thread background(claimAll);
    main.join();
    background.join();
    EXPECT_EQ(granted.load(), kEvents);
    EXPECT_EQ(claimCount(), kEvents);
}

// The main context announcing bursts while the background handler works off bursts of pushes of the same events:
// each event is claimed by exactly one of them, and finishing never hands an event to the other.
TEST_F(PushRequestStoreTest, BurstsOfBothContextsOnTwoThreadsNeverBothClaimAnEvent)
{
    constexpr int kEvents = 200;
    constexpr int kBurst = 25;
    std::atomic<int> granted{0};
    const auto burstOf = [](int first) {
        QList<AlertTarget> targets;
        for (int i = first; i < first + kBurst; ++i)
            targets.append({kRoom, u"$burst%1"_s.arg(i)});
        return targets;
    };
    std::thread main([&] {
        PushRequestStore store(folder(), factory_, newPreferences(), clock_.function());
        for (int first = 0; first < kEvents; first += kBurst) {
            QList<OwnedAlertTarget> targets;
            for (const AlertTarget& target : burstOf(first))
                targets.append({target.roomId, target.eventId, u"@me:example.org"_s});
            QStringList tokens;
            for (const auto& token : store.beginMainClaims(targets)) {
                if (token)
                    tokens.append(*token);
            }
            granted += int(tokens.size());
            store.finishPromotionClaims(tokens, true);
        }
    });
    std::thread background([&] {
        PushRequestStore store(folder(), factory_, newPreferences(), clock_.function());
        for (int first = 0; first < kEvents; first += kBurst) {
            QStringList tokens;
            for (const auto& token : store.claimUnknownAlerts(burstOf(first))) {
                if (token)
                    tokens.append(*token);
            }
            granted += int(tokens.size());
            store.finishAlerts(tokens, true);
        }
    });
    main.join();
    background.join();
    EXPECT_EQ(granted.load(), kEvents);

    // Once shown by either, an event is claimed by neither again.
    PushRequestStore later(folder(), factory_, newPreferences(), clock_.function());
    const auto again = later.beginMainClaims({{kRoom, u"$burst0"_s, u"@me:example.org"_s}});
    EXPECT_FALSE(again[0]);
    EXPECT_FALSE(later.claimUnknownAlert(kRoom, u"$burst%1"_s.arg(kEvents - 1)));
}

} // namespace
} // namespace zv::test
