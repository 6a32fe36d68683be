#include "core/storage/encrypted_receipt_store.h"

#include "tests/core/storage/store_test_support.h"
#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

class ReceiptStoreTest : public test::StoreTest
{
protected:
    QString envelopeKey() const { return u"vanu_receipts_v1_"_s + owner_.storageNamespace(); }
    QString aesKey() const { return u"vanu_receipts_key_v1_"_s + owner_.storageNamespace(); }
    QString generationKey() const { return u"vanu_receipts_generation_v1_"_s + owner_.storageNamespace(); }

    static ReceiptRow row(qint64 receiptTs, qint64 seenTs, const char* eventId = "$event")
    {
        return ReceiptRow{u"!room:example.org"_s, u"main"_s, u"@bob:example.org"_s, QString::fromUtf8(eventId),
            receiptTs, seenTs};
    }

    bool save(QList<ReceiptRow> rows, std::optional<qint64> generation = std::nullopt)
    {
        return runTask(store_.save(owner_, std::move(rows), generation.value_or(generation_), always_));
    }
    QList<ReceiptRow> load() { return runTask(store_.load(owner_, always_)); }
    std::vector<qint64> receiptTimes()
    {
        std::vector<qint64> times;
        for (const ReceiptRow& stored : load())
            times.push_back(stored.receiptTs);
        return times;
    }

    const DraftOwner owner_ = owner();
    EncryptedReceiptStore store_{dataStorage(), keyStorage()};
    const EncryptedReceiptStore::IsCurrent always_ = [] { return true; };
    const qint64 now_ = QDateTime::currentMSecsSinceEpoch();
    qint64 generation_ = runTask(store_.openSession(owner_));
};

TEST_F(ReceiptStoreTest, SaveWithoutRowsWritesTheEmptyHistory)
{
    EXPECT_EQ(generation_, 0);
    EXPECT_TRUE(save({}));

    EXPECT_EQ(openStored(envelopeKey(), aesKey()),
        R"({"owner":")" + owner_.storageNamespace().toStdString() + R"(","generation":0,"receipts":[]})");
    EXPECT_TRUE(load().isEmpty());
}

TEST_F(ReceiptStoreTest, RowsComeBackOrderedBySeenTime)
{
    const QList<ReceiptRow> rows = {row(10, now_ - 5, "$a"), row(20, now_ - 9, "$b"), row(30, now_ - 1, "$c")};
    EXPECT_TRUE(save(rows));

    EXPECT_EQ(load(), (QList<ReceiptRow>{rows[1], rows[0], rows[2]}));
    EXPECT_EQ(ReceiptRow::fromJson(rows[0].toJson()), rows[0]);
    EXPECT_EQ(rows[0].toJson().dump(),
        R"(["!room:example.org","main","@bob:example.org","$a",10,)" + std::to_string(now_ - 5) + "]");
}

TEST_F(ReceiptStoreTest, CompactRowsSharingTextsAreStoredAsTheSameText)
{
    // The read history's snapshot names each text once and lets its rows share it.
    ReceiptRows rows;
    const qint32 room = rows.addText(u"!room:example.org"_s);
    const qint32 thread = rows.addText(u"main"_s);
    const qint32 bob = rows.addText(u"@bob:example.org"_s);
    const qint32 carol = rows.addText(u"@carol:example.org"_s);
    const qint32 event = rows.addText(u"$a"_s);
    rows.append(room, thread, bob, event, 10, now_ - 9);
    rows.append(room, thread, carol, event, 20, now_ - 5);
    rows.append(room, thread, bob, event, 30, now_ - 9);
    ASSERT_EQ(rows.toList(), (QList<ReceiptRow>{row(10, now_ - 9, "$a"),
        ReceiptRow{u"!room:example.org"_s, u"main"_s, u"@carol:example.org"_s, u"$a"_s, 20, now_ - 5},
        row(30, now_ - 9, "$a")}));
    EXPECT_TRUE(save(rows.toList()));
    const std::string fromList = openStored(envelopeKey(), aesKey());

    // Stored over an emptied history, the compact rows give the very same text.
    runTask(store_.purge(owner_));
    generation_ = runTask(store_.openSession(owner_));
    EXPECT_TRUE(runTask(store_.save(owner_, rows, generation_, always_)));
    const std::string seen9 = std::to_string(now_ - 9);
    EXPECT_EQ(openStored(envelopeKey(), aesKey()),
        R"({"owner":")" + owner_.storageNamespace().toStdString() + R"(","generation":)" + std::to_string(generation_)
            + R"(,"receipts":[["!room:example.org","main","@bob:example.org","$a",10,)" + seen9
            + R"(],["!room:example.org","main","@bob:example.org","$a",30,)" + seen9
            + R"(],["!room:example.org","main","@carol:example.org","$a",20,)" + std::to_string(now_ - 5) + "]]}");
    const std::string fromCompact = openStored(envelopeKey(), aesKey());
    const auto receiptsOf = [](const std::string& text) { return text.substr(text.find("\"receipts\"")); };
    EXPECT_EQ(receiptsOf(fromCompact), receiptsOf(fromList));
}

TEST_F(ReceiptStoreTest, NewOldRowIsKeptOnceAndDroppedByTheNextSave)
{
    const ReceiptRow old = row(1, now_ - 31 * kDayMs, "$old");
    EXPECT_TRUE(save({old}));
    EXPECT_EQ(load(), QList<ReceiptRow>{old});

    EXPECT_TRUE(save({row(2, now_, "$new")}));
    EXPECT_EQ(load(), QList<ReceiptRow>{row(2, now_, "$new")});
}

TEST_F(ReceiptStoreTest, GroupKeepsItsOldestAndThreeNewestReceipts)
{
    for (qint64 t = 1; t <= 5; ++t)
        EXPECT_TRUE(save({row(t, now_ + t)}));
    EXPECT_EQ(receiptTimes(), (std::vector<qint64>{1, 3, 4, 5}));

    EXPECT_TRUE(save({row(6, now_ + 6)}));
    EXPECT_EQ(receiptTimes(), (std::vector<qint64>{1, 4, 5, 6}));
}

TEST_F(ReceiptStoreTest, StoredRowWinsOverANewOneWithTheSameReceiptTime)
{
    EXPECT_TRUE(save({row(7, now_ - 100)}));
    EXPECT_TRUE(save({row(7, now_)}));

    EXPECT_EQ(load(), QList<ReceiptRow>{row(7, now_ - 100)});
}

TEST_F(ReceiptStoreTest, OnlyTheNewestRowsWithinOneMebibyteAreWritten)
{
    // Rows of about 600 kB and 500 kB: together they exceed 1,048,576 bytes, so the older one is left out.
    const ReceiptRow older = row(1, now_ - 2, std::string(600000, 'a').c_str());
    const ReceiptRow newer = row(2, now_ - 1, std::string(500000, 'b').c_str());
    const ReceiptRow small = row(3, now_ - 3, "$small");

    EXPECT_TRUE(save({small, older, newer}));

    EXPECT_EQ(load(), QList<ReceiptRow>{newer});
    EXPECT_LE(openStored(envelopeKey(), aesKey()).size(), std::size_t(EncryptedReceiptStore::kMaxPlaintextBytes));
}

TEST_F(ReceiptStoreTest, RefusedWriteIsRetriedWithTheNewerHalf)
{
    QList<ReceiptRow> rows;
    for (int i = 0; i < 10; ++i)
        rows.append(row(i, now_ + i, std::string(2000, char('a' + i)).c_str()));
    // The envelope of all ten rows is refused; one of five fits.
    preferences_->maxValueLength = 20000;

    EXPECT_TRUE(save(rows));

    EXPECT_EQ(load(), rows.mid(5));
}

TEST_F(ReceiptStoreTest, SecondRefusedWriteFailsAndKeepsTheStoredHistory)
{
    EXPECT_TRUE(save({row(1, now_)}));
    const auto before = storedText(envelopeKey());
    preferences_->refuseWrites = true;

    EXPECT_THROW(save({row(2, now_)}), DraftUnavailable);

    preferences_->refuseWrites = false;
    EXPECT_EQ(storedText(envelopeKey()), before);
}

TEST_F(ReceiptStoreTest, ChangedSessionAnswersFalseAndEmptyWithoutTouchingStorage)
{
    EXPECT_TRUE(save({row(1, now_)}));
    const auto before = storedText(envelopeKey());
    const EncryptedReceiptStore::IsCurrent gone = [] { return false; };

    EXPECT_FALSE(runTask(store_.save(owner_, {row(2, now_)}, generation_, gone)));
    EXPECT_TRUE(runTask(store_.load(owner_, gone)).isEmpty());
    EXPECT_FALSE(save({row(3, now_)}, generation_ + 1)) << "a generation that is not current";
    EXPECT_EQ(storedText(envelopeKey()), before);
}

TEST_F(ReceiptStoreTest, PurgeVoidsTheOldSessionAndANewSessionStartsEmpty)
{
    EXPECT_TRUE(save({row(1, now_)}));

    runTask(store_.purge(owner_));

    EXPECT_EQ(secrets_->value(generationKey()), QByteArray("1"));
    EXPECT_EQ(storedText(envelopeKey()), std::nullopt);
    EXPECT_FALSE(secrets_->value(aesKey()).has_value());
    EXPECT_FALSE(save({row(2, now_)}, 0));
    EXPECT_TRUE(load().isEmpty());

    EXPECT_EQ(runTask(store_.openSession(owner_)), 1);
    EXPECT_TRUE(save({row(3, now_)}, 1));
    EXPECT_EQ(load(), QList<ReceiptRow>{row(3, now_)});
}

TEST_F(ReceiptStoreTest, PurgeIssuedWhileASaveWaitsForTheLockMakesItAnswerFalse)
{
    EXPECT_TRUE(save({row(1, now_)}));

    auto loading = store_.load(owner_, always_); // holds the owner's lock across secure-store waits
    auto saving = store_.save(owner_, {row(2, now_)}, generation_, always_);
    auto purging = store_.purge(owner_);

    EXPECT_EQ(runTask(std::move(loading)).size(), 0) << "the purge also voids the running load";
    EXPECT_FALSE(runTask(std::move(saving)));
    runTask(std::move(purging));
    EXPECT_EQ(storedText(envelopeKey()), std::nullopt);
}

class InvalidGeneration : public ReceiptStoreTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(InvalidGeneration, FailsEveryOperation)
{
    secrets_->setValue(generationKey(), QByteArray(GetParam()));

    EXPECT_THROW(runTask(store_.openSession(owner_)), DraftUnavailable);
    EXPECT_THROW(load(), DraftUnavailable);
    EXPECT_THROW(save({row(1, now_)}), DraftUnavailable);
    EXPECT_THROW(runTask(store_.purge(owner_)), DraftUnavailable);
}

INSTANTIATE_TEST_SUITE_P(Table, InvalidGeneration, ::testing::Values("-1", "abc", "", " 1", "1.0"));

TEST_F(ReceiptStoreTest, DamagedHistoryFailsLoadAndEverySave)
{
    EXPECT_TRUE(save({row(1, now_)}));
    dataStorage().write(envelopeKey(), std::string(EncryptedReceiptStore::kMaxEnvelopeLength + 1, 'x'));

    EXPECT_THROW(load(), DraftUnavailable);
    EXPECT_THROW(save({row(2, now_)}), DraftUnavailable);
    EXPECT_EQ(storedText(envelopeKey())->size(), std::size_t(EncryptedReceiptStore::kMaxEnvelopeLength + 1));
}

TEST_F(ReceiptStoreTest, HistoryOfAnotherGenerationOrWithInvalidRowsIsRefused)
{
    EXPECT_TRUE(save({row(1, now_)}));
    const std::string owner = owner_.storageNamespace().toStdString();
    for (const std::string& plaintext : {R"({"owner":")" + owner + R"(","generation":5,"receipts":[]})",
             R"({"owner":")" + owner + R"(","generation":0,"receipts":[["!r","main","@u","$e",1]]})",
             R"({"owner":")" + owner + R"(","generation":0,"receipts":[["!r","main","@u","$e",1,2.5]]})"}) {
        dataStorage().write(envelopeKey(), sealWithStoredKey(aesKey(), plaintext));
        EXPECT_THROW(load(), DraftUnavailable) << plaintext;
    }
    // A history sealed before generations were stored counts as generation 0.
    dataStorage().write(envelopeKey(),
        sealWithStoredKey(aesKey(), R"({"owner":")" + owner + R"(","receipts":[["!r","main","@u","$e",1,2]]})"));
    EXPECT_EQ(load().size(), 1);
}

QCoro::Task<int> lockedStep(std::vector<int>* order, int id, bool fail)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(fail ? 30 : 1));
    co_await timer;
    order->push_back(id);
    if (fail)
        throw DraftUnavailable();
    co_return id;
}

TEST(ReceiptOwnerLock, RunsInCallOrderAndReleasesAfterAFailure)
{
    std::vector<int> order;
    auto first = withReceiptOwnerLock<int>(u"lock-test"_s, [&] { return lockedStep(&order, 1, true); });
    auto second = withReceiptOwnerLock<int>(u"lock-test"_s, [&] { return lockedStep(&order, 2, false); });
    EXPECT_TRUE(receiptOwnerLocks().busy(u"lock-test"_s));

    EXPECT_THROW(runTask(std::move(first)), DraftUnavailable);
    EXPECT_EQ(runTask(std::move(second)), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(receiptOwnerLocks().busy(u"lock-test"_s));
}

} // namespace
} // namespace zv
