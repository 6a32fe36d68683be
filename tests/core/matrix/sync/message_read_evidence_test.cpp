// Who read which message: scopes, exact and inferred readers, the caps of the history and its 30-day restore.
#include "core/matrix/sync/message_read_evidence.h"

#include "platform/matrix/model/room_receipts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

constexpr qint64 kNow = 1'800'000'000'000;
constexpr qint64 kDay = 24LL * 3600 * 1000;
const QString kRoom = u"!room:x"_s;
const QString kOwn = u"@me:x"_s;
const QString kSender = u"@sender:x"_s;

nlohmann::json receipt(const QString& eventId, const QString& userId, qint64 ts,
    std::optional<QString> thread = std::nullopt)
{
    nlohmann::json entry{{"ts", ts}};
    if (thread)
        entry["thread_id"] = thread->toStdString();
    return {{eventId.toStdString(), {{"m.read", {{userId.toStdString(), entry}}}}}};
}

struct Fixture
{
    qint64 now = kNow;
    MessageReadEvidence evidence{[this] { return now; }};
    // Newest first: $e3 is the newest event.
    QHash<QString, int> positions{{u"$e3"_s, 0}, {u"$e2"_s, 1}, {u"$e1"_s, 2}};

    QList<MessageReader> readers(const QString& eventId, std::optional<QString> thread = std::nullopt,
        std::optional<bool> enabled = true, std::optional<qint64> eventTime = std::nullopt,
        const QHash<QString, int>* at = nullptr)
    {
        return evidence.readMarkers(eventId, eventTime, kOwn, at ? *at : positions, enabled, kRoom, kSender,
            thread);
    }
};

// -- readMarkers: which receipts read which message --

struct ScopeCase
{
    const char* name;
    QString receiptEvent;
    std::optional<QString> receiptThread; // none: unthreaded ("global")
    QString userId;
    QString askedEvent;
    std::optional<QString> askedThread;
    std::optional<bool> enabled;
    bool read;
    bool exact;
};

void PrintTo(const ScopeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadMarkersScope : public ::testing::TestWithParam<ScopeCase>
{
};

TEST_P(ReadMarkersScope, ReadsAMessageOnlyThroughItsOwnScopes)
{
    const ScopeCase& c = GetParam();
    Fixture f;
    f.evidence.record(kRoom, receipt(c.receiptEvent, c.userId, kNow - 1000, c.receiptThread));
    const QList<MessageReader> readers = f.readers(c.askedEvent, c.askedThread, c.enabled);
    if (!c.read) {
        EXPECT_TRUE(readers.isEmpty());
        return;
    }
    ASSERT_EQ(readers.size(), 1);
    EXPECT_EQ(readers[0].userId, c.userId);
    EXPECT_EQ(readers[0].marker, (MessageReadMarker{kNow - 1000, c.exact}));
}

const QString kBob = u"@bob:x"_s;

INSTANTIATE_TEST_SUITE_P(Cases, ReadMarkersScope,
    ::testing::Values(
        ScopeCase{"global receipt on the message is exact", u"$e2"_s, std::nullopt, kBob, u"$e2"_s, std::nullopt,
            true, true, true},
        ScopeCase{"receipt on a newer message is inferred", u"$e3"_s, std::nullopt, kBob, u"$e2"_s, std::nullopt,
            true, true, false},
        ScopeCase{"receipt on an older message reads nothing", u"$e1"_s, std::nullopt, kBob, u"$e2"_s,
            std::nullopt, true, false, false},
        ScopeCase{"main receipt reads a main-timeline message", u"$e2"_s, u"main"_s, kBob, u"$e2"_s, std::nullopt,
            true, true, true},
        ScopeCase{"main receipt never reads a thread reply", u"$e2"_s, u"main"_s, kBob, u"$e2"_s, u"$root"_s,
            true, false, false},
        ScopeCase{"thread receipt reads its thread's reply", u"$e2"_s, u"$root"_s, kBob, u"$e2"_s, u"$root"_s,
            true, true, true},
        ScopeCase{"thread receipt never reads the main timeline", u"$e2"_s, u"$root"_s, kBob, u"$e2"_s,
            std::nullopt, true, false, false},
        ScopeCase{"global receipt reads a thread reply", u"$e2"_s, std::nullopt, kBob, u"$e2"_s, u"$root"_s, true,
            true, true},
        ScopeCase{"the signed-in user is never a reader", u"$e2"_s, std::nullopt, kOwn, u"$e2"_s, std::nullopt,
            true, false, false},
        ScopeCase{"the sender is never a reader", u"$e2"_s, std::nullopt, kSender, u"$e2"_s, std::nullopt, true,
            false, false},
        ScopeCase{"setting off: nobody", u"$e2"_s, std::nullopt, kBob, u"$e2"_s, std::nullopt, false, false,
            false},
        ScopeCase{"setting not loaded: nobody", u"$e2"_s, std::nullopt, kBob, u"$e2"_s, std::nullopt,
            std::nullopt, false, false}));

TEST(ReadMarkers, OfTwoCoveringReceiptsTheOneNearestTheMessageWins)
{
    Fixture f;
    f.evidence.record(kRoom, receipt(u"$e3"_s, kBob, kNow - 5000));
    f.evidence.record(kRoom, receipt(u"$e2"_s, kBob, kNow - 3000, u"main"_s));
    const QList<MessageReader> readers = f.readers(u"$e1"_s);
    ASSERT_EQ(readers.size(), 1);
    EXPECT_EQ(readers[0].marker, (MessageReadMarker{kNow - 3000, false}));
}

TEST(ReadMarkers, AMessageOutsideTheOpenTimelineGetsExactReadersOnly)
{
    Fixture f;
    f.evidence.record(kRoom, receipt(u"$e3"_s, kBob, kNow - 5000));
    const QHash<QString, int> none;
    EXPECT_TRUE(f.readers(u"$e2"_s, std::nullopt, true, std::nullopt, &none).isEmpty());
    const QList<MessageReader> readers = f.readers(u"$e3"_s, std::nullopt, true, std::nullopt, &none);
    ASSERT_EQ(readers.size(), 1);
    EXPECT_TRUE(readers[0].marker.isExact);
}

TEST(ReadMarkers, AHistoryTimeBeforeTheMessageIsNoEvidenceButTheLatestReceiptStillCounts)
{
    Fixture f;
    const qint64 sent = kNow - 10'000;
    f.evidence.record(kRoom, receipt(u"$e2"_s, kBob, sent - 1));
    // Bob's latest receipt is that very one: exact, with its time.
    QList<MessageReader> readers = f.readers(u"$e2"_s, std::nullopt, true, sent);
    ASSERT_EQ(readers.size(), 1);
    EXPECT_EQ(readers[0].marker, (MessageReadMarker{sent - 1, true}));
    // Once Bob's latest is elsewhere, the early history time alone reads nothing.
    f.evidence.record(kRoom, receipt(u"$e1"_s, kBob, kNow - 100));
    EXPECT_TRUE(f.readers(u"$e2"_s, std::nullopt, true, sent).isEmpty());
}

TEST(ReadMarkers, TheEarliestExactTimeIsTheReadTime)
{
    Fixture f;
    f.evidence.record(kRoom, receipt(u"$e2"_s, kBob, kNow - 9000));
    f.evidence.record(kRoom, receipt(u"$e2"_s, kBob, kNow - 2000));
    const QList<MessageReader> readers = f.readers(u"$e2"_s);
    ASSERT_EQ(readers.size(), 1);
    EXPECT_EQ(readers[0].marker, (MessageReadMarker{kNow - 9000, true}));
}

// The receipt display asks about a screen of messages at once: each gets what it would get alone, with
// messages of threads and of the main timeline, several senders, a message outside the open timeline and one
// event asked about twice.
TEST(ReadMarkers, ManyMessagesAtOnceGetEachTheAnswerItWouldGetAlone)
{
    Fixture f;
    for (int i = 0; i < 8; ++i)
        f.positions.insert(u"$m%1"_s.arg(i), i);
    const QString carol = u"@carol:x"_s;
    const QString dave = u"@dave:x"_s;
    const QString erin = u"@erin:x"_s;
    const QString root = u"$root"_s;
    const qint64 sentM5 = kNow - 50'000;
    f.evidence.record(kRoom, receipt(u"$m5"_s, kBob, kNow - 60'000));
    f.evidence.record(kRoom, receipt(u"$m5"_s, kBob, kNow - 40'000));
    f.evidence.record(kRoom, receipt(u"$m2"_s, kBob, kNow - 9000));
    f.evidence.record(kRoom, receipt(u"$m3"_s, carol, kNow - 8000, u"main"_s));
    f.evidence.record(kRoom, receipt(u"$m2"_s, carol, kNow - 7000, root));
    f.evidence.record(kRoom, receipt(u"$m6"_s, dave, kNow - 20'000));
    f.evidence.record(kRoom, receipt(u"$m1"_s, dave, kNow - 5000, u"main"_s));
    f.evidence.record(kRoom, receipt(u"$outside"_s, erin, kNow - 3000));
    f.evidence.record(kRoom, receipt(u"$m0"_s, kOwn, kNow - 1000));

    const QString alice = u"@alice:x"_s;
    const std::vector<ReadMarkerQuery> asked{
        {u"$m0"_s, std::nullopt, alice, std::nullopt},
        {u"$m1"_s, std::nullopt, kBob, std::nullopt},
        {u"$m2"_s, std::nullopt, alice, root},
        {u"$m3"_s, std::nullopt, alice, std::nullopt},
        {u"$m4"_s, std::nullopt, carol, root},
        {u"$m5"_s, sentM5, alice, std::nullopt},
        {u"$m6"_s, std::nullopt, alice, std::nullopt},
        {u"$m7"_s, std::nullopt, alice, std::nullopt},
        {u"$outside"_s, std::nullopt, alice, std::nullopt},
        {u"$m6"_s, std::nullopt, dave, std::nullopt},
    };
    const std::vector<QList<MessageReader>> together =
        f.evidence.readMarkers(asked, kOwn, f.positions, true, kRoom);
    ASSERT_EQ(together.size(), asked.size());
    for (size_t i = 0; i < asked.size(); ++i) {
        const ReadMarkerQuery& one = asked[i];
        EXPECT_EQ(together[i], f.evidence.readMarkers(one.eventId, one.eventTimeMs, kOwn, f.positions, true, kRoom,
                                   one.senderId, one.threadRootId))
            << "message " << i;
    }

    const auto markerOf = [&](size_t message, const QString& user) -> std::optional<MessageReadMarker> {
        for (const MessageReader& reader : together[message]) {
            if (reader.userId == user)
                return reader.marker;
        }
        return std::nullopt;
    };
    // Of Dave's two covering receipts the one on the older event wins; Carol reads through "main".
    EXPECT_EQ(markerOf(7, dave), (MessageReadMarker{kNow - 20'000, false}));
    EXPECT_EQ(markerOf(7, carol), (MessageReadMarker{kNow - 8000, false}));
    // The history time before the message was sent is no evidence; the later one is.
    EXPECT_EQ(markerOf(5, kBob), (MessageReadMarker{kNow - 40'000, true}));
    // A thread reply: Carol's thread receipt names it, her "main" one does not count.
    EXPECT_EQ(markerOf(2, carol), (MessageReadMarker{kNow - 7000, true}));
    EXPECT_EQ(markerOf(1, kBob), std::nullopt);
    EXPECT_EQ(markerOf(9, dave), std::nullopt);
    EXPECT_EQ(markerOf(6, dave), (MessageReadMarker{kNow - 20'000, true}));
    EXPECT_EQ(markerOf(8, erin), (MessageReadMarker{kNow - 3000, true}));
    EXPECT_EQ(markerOf(0, kOwn), std::nullopt);
    EXPECT_TRUE(f.evidence.readMarkers(asked, kOwn, f.positions, std::nullopt, kRoom)[7].isEmpty());
}

TEST(Record, SkipsMalformedEntriesOneByOne)
{
    Fixture f;
    const nlohmann::json content = nlohmann::json::parse(R"({
        "e-no-dollar": {"m.read": {"@a:x": {"ts": 1000}}},
        "$ok": {"m.read": {
            "@good:x": {"ts": 1000},
            "not-a-user": {"ts": 1000},
            "@textts:x": {"ts": "1000"},
            "@badthread:x": {"ts": 1000, "thread_id": 5},
            "@notobject:x": 7
        }, "m.read.private": {"@private:x": {"ts": 1000}}},
        "$notobject": 3
    })");
    f.evidence.record(kRoom, content);
    const QList<MessageReader> readers = f.readers(u"$ok"_s);
    ASSERT_EQ(readers.size(), 1);
    EXPECT_EQ(readers[0].userId, u"@good:x"_s);
}

// -- the caps of the history --

TEST(Remember, FiveTimesLeaveTheFirstAndTheNewestThreeAndAnInstantIsStoredOnce)
{
    Fixture f;
    for (qint64 t : {100, 200, 300, 300, 400, 500})
        f.evidence.record(kRoom, receipt(u"$e1"_s, kBob, t));
    QList<qint64> times;
    for (const ReceiptRow& row : f.evidence.snapshot())
        times.append(row.receiptTs);
    EXPECT_EQ(times, (QList<qint64>{100, 300, 400, 500}));
}

TEST(Remember, TimesAtTheEpochOrInTheFutureStayOutOfTheHistoryButStillBecomeTheLatest)
{
    Fixture f;
    f.evidence.record(kRoom, receipt(u"$e2"_s, kBob, 0));
    f.evidence.record(kRoom, receipt(u"$e2"_s, u"@carol:x"_s, kNow + 1));
    EXPECT_TRUE(f.evidence.snapshot().isEmpty());
    EXPECT_EQ(f.readers(u"$e2"_s).size(), 2);
}

TEST(Remember, AUsersSixtyFifthEventDropsTheOneReadEarliest)
{
    Fixture f;
    f.evidence.record(kRoom, receipt(u"$old"_s, kBob, 10));
    for (int i = 0; i < 63; ++i)
        f.evidence.record(kRoom, receipt(u"$m%1"_s.arg(i), kBob, 1000 + i));
    f.evidence.record(kRoom, receipt(u"$new"_s, kBob, 5000));
    QSet<QString> events;
    for (const ReceiptRow& row : f.evidence.snapshot())
        events.insert(row.eventId);
    EXPECT_EQ(events.size(), 64);
    EXPECT_FALSE(events.contains(u"$old"_s));
    EXPECT_TRUE(events.contains(u"$new"_s));
}

TEST(Remember, ARoomsFiveHundredThirteenthKeyDropsTheKeyFirstSeenLongestAgo)
{
    Fixture f;
    f.now = kNow - 1000;
    f.evidence.record(kRoom, receipt(u"$first"_s, u"@u0:x"_s, 100));
    f.now = kNow;
    for (int i = 1; i <= 512; ++i)
        f.evidence.record(kRoom, receipt(u"$e%1"_s.arg(i), u"@u%1:x"_s.arg(i), 100));
    // Another room has a budget of its own.
    f.evidence.record(u"!other:x"_s, receipt(u"$x"_s, kBob, 100));
    QSet<QString> events;
    int roomRows = 0;
    for (const ReceiptRow& row : f.evidence.snapshot()) {
        if (row.roomId == kRoom) {
            ++roomRows;
            events.insert(row.eventId);
        }
    }
    EXPECT_EQ(roomRows, 512);
    EXPECT_FALSE(events.contains(u"$first"_s));
    EXPECT_TRUE(events.contains(u"$e512"_s));
}

// -- snapshot and restore --

struct RestoreCase
{
    const char* name;
    ReceiptRow row;
    bool kept;
};

void PrintTo(const RestoreCase& c, std::ostream* os)
{
    *os << c.name;
}

class Restore : public ::testing::TestWithParam<RestoreCase>
{
};

TEST_P(Restore, KeepsRowsFirstSeenInTheLastThirtyDays)
{
    const RestoreCase& c = GetParam();
    Fixture f;
    f.evidence.restore({c.row});
    const QList<ReceiptRow> rows = f.evidence.snapshot().toList();
    if (!c.kept) {
        EXPECT_TRUE(rows.isEmpty());
        return;
    }
    EXPECT_EQ(rows, QList<ReceiptRow>{c.row});
}

INSTANTIATE_TEST_SUITE_P(Cases, Restore,
    ::testing::Values(
        RestoreCase{"seen a day ago", {kRoom, u"global"_s, kBob, u"$e1"_s, kNow - 2 * kDay, kNow - kDay}, true},
        RestoreCase{"seen 29 days ago", {kRoom, u"main"_s, kBob, u"$e1"_s, kNow - 29 * kDay, kNow - 29 * kDay},
            true},
        RestoreCase{"seen 31 days ago", {kRoom, u"global"_s, kBob, u"$e1"_s, kNow - 31 * kDay, kNow - 31 * kDay},
            false},
        RestoreCase{"seen in the future", {kRoom, u"global"_s, kBob, u"$e1"_s, kNow - kDay, kNow + 1}, false},
        RestoreCase{"receipt time in the future", {kRoom, u"global"_s, kBob, u"$e1"_s, kNow + 5, kNow}, false}));

TEST(Restore, RestoredReceiptsReadMessagesAgainAndKeepTheirFirstSeenTime)
{
    Fixture f;
    f.evidence.record(kRoom, receipt(u"$e2"_s, kBob, kNow - 3 * kDay));
    const QList<ReceiptRow> saved = f.evidence.snapshot().toList();
    ASSERT_EQ(saved.size(), 1);

    Fixture later;
    later.now = kNow + 2 * kDay;
    later.evidence.restore(saved);
    const QList<MessageReader> readers = later.readers(u"$e2"_s);
    ASSERT_EQ(readers.size(), 1);
    EXPECT_EQ(readers[0].marker, (MessageReadMarker{kNow - 3 * kDay, true}));
    EXPECT_EQ(later.evidence.snapshot().toList(), saved);

    // A key first seen 31 days before the snapshot is not written.
    later.now = kNow + 31 * kDay;
    EXPECT_TRUE(later.evidence.snapshot().isEmpty());
}

TEST(Hydrate, ReportsChangesOnlyAndTakesANewerReceiptOfTheOpenTimeline)
{
    Fixture f;
    matrix::RoomReceipts state;
    state.global.others[kBob] = matrix::Receipt{kRoom, kBob, u"m.read"_s, {}, u"$e2"_s, kNow - 500};
    EXPECT_TRUE(f.evidence.hydrate(kRoom, state, f.positions));
    EXPECT_FALSE(f.evidence.hydrate(kRoom, state, f.positions));
    ASSERT_EQ(f.readers(u"$e1"_s).size(), 1);
    EXPECT_FALSE(f.readers(u"$e1"_s)[0].marker.isExact);

    // An older event from the library never replaces a newer latest receipt recorded from sync.
    f.evidence.record(kRoom, receipt(u"$e3"_s, kBob, kNow - 100));
    state.global.others[kBob] = matrix::Receipt{kRoom, kBob, u"m.read"_s, {}, u"$e1"_s, kNow - 50};
    EXPECT_TRUE(f.evidence.hydrate(kRoom, state, f.positions));
    const QHash<QString, int> longer{{u"$e3"_s, 0}, {u"$e2"_s, 1}, {u"$e1"_s, 2}, {u"$e0"_s, 3}};
    const QList<MessageReader> readers = f.readers(u"$e0"_s, std::nullopt, true, std::nullopt, &longer);
    ASSERT_EQ(readers.size(), 1);
    EXPECT_EQ(readers[0].marker, (MessageReadMarker{kNow - 100, false}));
}

TEST(Clear, ForgetsEverything)
{
    Fixture f;
    f.evidence.record(kRoom, receipt(u"$e2"_s, kBob, kNow - 500));
    f.evidence.clear();
    EXPECT_TRUE(f.evidence.snapshot().isEmpty());
    EXPECT_TRUE(f.readers(u"$e2"_s).isEmpty());
}

} // namespace
} // namespace zv
