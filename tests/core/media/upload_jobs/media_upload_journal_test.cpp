// The upload journal over real SQLite files and the real keyring: what it admits, what it evicts and
// expires, what it rebuilds after a restart, what it skips, and what signing out of one account removes.
#include "tests/core/media/upload_jobs/journal_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/in_memory_secure_storage.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;
using Rejection = MediaUploadJournalRejection;

constexpr qint64 kMiB = 1048576;
constexpr qint64 kDay = 86400000;

class MediaUploadJournalTest : public test::JournalFixture
{
};

// -- admission --

struct AdmitCase
{
    const char* what;
    qint64 size;
    qint64 queued;
    MediaUploadAdmission admission;
};

class QueueCeiling : public ::testing::TestWithParam<AdmitCase>
{
};

TEST_P(QueueCeiling, AdmitsUpToTheCeilingInclusive)
{
    EXPECT_EQ(MediaUploadLimits{}.admit(GetParam().size, GetParam().queued), GetParam().admission);
}

INSTANTIATE_TEST_SUITE_P(Table, QueueCeiling,
    ::testing::Values(AdmitCase{"at_the_ceiling", 262144000, 0, MediaUploadAdmission::allowed},
        AdmitCase{"a_byte_over", 262144001, 0, MediaUploadAdmission::tooLarge},
        AdmitCase{"over_even_with_nothing_queued", 262144001, 0, MediaUploadAdmission::tooLarge},
        AdmitCase{"filling_it_exactly", 62144000, 200000000, MediaUploadAdmission::allowed},
        AdmitCase{"a_byte_past_with_others", 62144001, 200000000, MediaUploadAdmission::storageFull}),
    test::CaseName());

TEST_F(MediaUploadJournalTest, StagesAnAttachmentExactlyAtTheCeilingAndRefusesOneByteMoreUntouched)
{
    const qint64 largest = MediaUploadLimits::kDefaultMaxQueueBytes - 16;
    QByteArray bytes(largest, 'x');
    bytes[0] = 'a';
    bytes[largest - 1] = 'z';
    stage(job(u"largest"_s, largest), bytes, alice_);
    EXPECT_EQ(runTask(journal().readBytes(u"largest"_s, alice_), 60s), bytes);

    // One byte more is refused before any storage is touched: even a journal whose database cannot open
    // answers tooLarge rather than unavailable.
    QFile blocker(folder_.filePath(u"not-a-folder"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MediaUploadJournal broken(MediaUploadJournal::Setup{.documentsDirectory = blocker.fileName(), .vault = vault_.get(), .clock = [this] { return now_; }});
    bytes.append('!');
    EXPECT_EQ(runTask(broken.writeBytes(u"largest"_s, bytes, alice_)), Rejection::tooLarge);
    EXPECT_EQ(runTask(journal().writeBytes(u"largest"_s, bytes, alice_)), Rejection::tooLarge);
}

TEST_F(MediaUploadJournalTest, CountsTheOtherJobsStagedBytesButNotTheJobsOwn)
{
    const QByteArray big(200 * kMiB, 'b');
    stage(job(u"big"_s, big.size()), big, alice_);

    const QByteArray more(60 * kMiB, 'm');
    ASSERT_EQ(runTask(journal().upsert(job(u"more"_s, more.size()), alice_)), Rejection::none);
    EXPECT_EQ(runTask(journal().writeBytes(u"more"_s, more, alice_)), Rejection::storageFull);
    EXPECT_EQ(runTask(journal().readBytes(u"more"_s, alice_)), std::nullopt);
    // Another account's bytes count against their own ceiling only.
    stage(job(u"more"_s, more.size()), more, bob_);

    // Staging the big job again replaces its bytes: its own 200 MiB do not count against it.
    const QByteArray replaced(200 * kMiB, 'r');
    EXPECT_EQ(runTask(journal().writeBytes(u"big"_s, replaced, alice_), 60s), Rejection::none);
    EXPECT_EQ(runTask(journal().readBytes(u"big"_s, alice_), 60s), replaced);
    EXPECT_EQ(stagedFiles(alice_), QStringList{u"upload_big.enc"_s});
}

// -- the row limit --

struct RowLimitCase
{
    const char* what;
    // The stage of the oldest of the account's 50 rows; the others are queued, uploading, sending or failed.
    MediaUploadStage oldest;
    Rejection answer;
};

class RowLimit : public test::JournalFixture, public ::testing::WithParamInterface<RowLimitCase>
{
};

MediaUploadJob brought(const MediaUploadJob& job, MediaUploadStage stage)
{
    switch (stage) {
    case MediaUploadStage::queued:
        return job;
    case MediaUploadStage::uploading:
        return job.startUploading();
    case MediaUploadStage::sending:
        return job.startUploading().startSending(u"mxc://example.org/up"_s);
    case MediaUploadStage::sent:
        return job.startUploading().startSending(u"mxc://example.org/up"_s).markSent(u"$sent"_s);
    case MediaUploadStage::failed:
        return job.markFailed({MediaUploadFailureReason::network, std::nullopt});
    case MediaUploadStage::canceled:
        return job.cancel();
    }
    return job;
}

TEST_P(RowLimit, EvictsOnlyTheOldestFinishedRowToMakeRoomForThe51st)
{
    const RowLimitCase& c = GetParam();
    const MediaUploadStage busy[] = {MediaUploadStage::queued, MediaUploadStage::uploading, MediaUploadStage::sending,
        MediaUploadStage::failed};
    stage(brought(job(u"oldest"_s, 4, 60'000), c.oldest), "old!", alice_);
    for (int i = 1; i < 50; ++i) {
        const MediaUploadJob next = brought(job(u"job-%1"_s.arg(i), 4, 60'000 - i), busy[i % 4]);
        ASSERT_EQ(runTask(journal().upsert(next, alice_)), Rejection::none) << "row " << i + 1;
    }
    // Rewriting a row that exists never meets the limit.
    EXPECT_EQ(runTask(journal().upsert(job(u"job-1"_s, 4, 60'000 - 1).startUploading(), alice_)), Rejection::none);

    EXPECT_EQ(runTask(journal().upsert(job(u"newest"_s), alice_)), c.answer);
    const QStringList ids = rowIds(alice_);
    EXPECT_EQ(ids.size(), 50);
    EXPECT_EQ(ids.contains(u"newest"_s), c.answer == Rejection::none);
    EXPECT_EQ(ids.contains(u"oldest"_s), c.answer != Rejection::none);
    EXPECT_EQ(stagedFiles(alice_).contains(u"upload_oldest.enc"_s), c.answer != Rejection::none);
    // Another account has room of its own.
    EXPECT_EQ(runTask(journal().upsert(job(u"newest"_s), bob_)), Rejection::none);
}

INSTANTIATE_TEST_SUITE_P(Table, RowLimit,
    ::testing::Values(RowLimitCase{"queued", MediaUploadStage::queued, Rejection::tooManyJobs},
        RowLimitCase{"uploading", MediaUploadStage::uploading, Rejection::tooManyJobs},
        RowLimitCase{"sending", MediaUploadStage::sending, Rejection::tooManyJobs},
        RowLimitCase{"failed", MediaUploadStage::failed, Rejection::tooManyJobs},
        RowLimitCase{"sent", MediaUploadStage::sent, Rejection::none},
        RowLimitCase{"canceled", MediaUploadStage::canceled, Rejection::none}),
    test::CaseName());

// -- expiry --

struct ExpiryCase
{
    const char* what;
    qint64 ageMs;
    bool expired;
};

class Expiry : public test::JournalFixture, public ::testing::WithParamInterface<ExpiryCase>
{
};

TEST_P(Expiry, RowsOlderThanSevenDaysGoAtAnyAccountsNextWrite)
{
    const ExpiryCase& c = GetParam();
    stage(job(u"aged"_s, 4, c.ageMs), "aged", alice_);
    restart();

    EXPECT_EQ(loadedIds(alice_).contains(u"aged"_s), !c.expired) << "loading deletes nothing but skips the expired";
    EXPECT_EQ(rowIds(alice_).size(), 1);
    ASSERT_EQ(runTask(journal().upsert(job(u"fresh"_s), bob_)), Rejection::none);
    EXPECT_EQ(rowIds(alice_).contains(u"aged"_s), !c.expired);
    EXPECT_EQ(stagedFiles(alice_).contains(u"upload_aged.enc"_s), !c.expired);

    // Once the row is seven days and a millisecond old, the start-up purge takes it.
    now_ = now_.addMSecs(7 * kDay + 1 - c.ageMs);
    EXPECT_EQ(runTask(journal().purgeExpired()), c.expired ? 0 : 1);
    EXPECT_TRUE(rowIds(alice_).isEmpty());
    EXPECT_TRUE(stagedFiles(alice_).isEmpty());
    EXPECT_EQ(rowIds(bob_), QStringList{u"fresh"_s});
}

INSTANTIATE_TEST_SUITE_P(Table, Expiry,
    ::testing::Values(ExpiryCase{"seven_days_and_a_millisecond", 7 * kDay + 1, true},
        ExpiryCase{"exactly_seven_days", 7 * kDay, false},
        ExpiryCase{"six_days_and_twenty_three_hours", 7 * kDay - 3600 * 1000, false}),
    test::CaseName());

// -- rebuilding jobs after a restart --

struct RebuildCase
{
    const char* what;
    const char* storedStage;
    nlohmann::ordered_json uploadedUri;
    nlohmann::ordered_json failureReason;
    std::optional<MediaUploadStage> stage; // none: the row gives no job
    std::optional<QString> expectedUri;
    std::optional<MediaUploadFailureReason> reason;
};

class Rebuild : public test::JournalFixture, public ::testing::WithParamInterface<RebuildCase>
{
};

TEST_P(Rebuild, ByStoredStageUploadedUriAndFailureReason)
{
    const RebuildCase& c = GetParam();
    // The account's key exists once it journaled something.
    ASSERT_EQ(runTask(journal().upsert(job(u"first"_s), alice_)), Rejection::none);
    nlohmann::ordered_json payload = MediaUploadJob::queued(u"x"_s, u"!room:example.org"_s, MediaUploadKind::image,
        u"ảnh.heic"_s, u"image/heic"_s, 4, now_, 4032, 3024, u"chú thích"_s, u"$root"_s, MediaUploadMode::original)
                                         .payloadJson();
    payload["attempt"] = 3;
    payload["uploaded_uri"] = c.uploadedUri;
    payload["failure_reason"] = c.failureReason;
    payload["failure_message"] = c.failureReason.is_null() ? nlohmann::ordered_json() : nlohmann::ordered_json("timeout");
    writeRawRow(alice_, u"stored"_s, QString::fromUtf8(c.storedStage), payload.dump(), accountCipher(alice_));
    restart();

    const QList<MediaUploadJob> jobs = runTask(journal().loadResumable(alice_));
    const auto found = std::find_if(jobs.begin(), jobs.end(), [](const auto& j) { return j.id == u"stored"_s; });
    ASSERT_EQ(found != jobs.end(), c.stage.has_value());
    if (!c.stage)
        return;
    const MediaUploadJob& rebuilt = *found;
    EXPECT_EQ(rebuilt.stage, *c.stage);
    EXPECT_EQ(rebuilt.uploadedUri, c.expectedUri);
    EXPECT_EQ(rebuilt.attempt, 0);
    if (c.reason) {
        ASSERT_TRUE(rebuilt.failure);
        EXPECT_EQ(rebuilt.failure->reason, *c.reason);
    } else {
        EXPECT_FALSE(rebuilt.failure);
    }
    if (rebuilt.uploadedUri) {
        EXPECT_EQ(rebuilt.progress, (MediaUploadProgress{0, 4}));
    }
    EXPECT_EQ(rebuilt.fileName, u"ảnh.heic"_s);
    EXPECT_EQ(rebuilt.caption, u"chú thích"_s);
    EXPECT_EQ(rebuilt.threadRootId, u"$root"_s);
    EXPECT_EQ(rebuilt.width, 4032);
    EXPECT_EQ(rebuilt.uploadMode, MediaUploadMode::original);
    EXPECT_EQ(rebuilt.createdAt, now_);
}

const char kUri[] = "mxc://example.org/uploaded";

INSTANTIATE_TEST_SUITE_P(Table, Rebuild,
    ::testing::Values(
        RebuildCase{"queued", "queued", nullptr, nullptr, MediaUploadStage::queued, std::nullopt, std::nullopt},
        RebuildCase{"uploading_with_uri_starts_over", "uploading", kUri, nullptr, MediaUploadStage::queued,
            std::nullopt, std::nullopt},
        RebuildCase{"sending_with_uri", "sending", kUri, nullptr, MediaUploadStage::sending, QString::fromUtf8(kUri),
            std::nullopt},
        RebuildCase{"sending_without_uri", "sending", nullptr, nullptr, MediaUploadStage::queued, std::nullopt,
            std::nullopt},
        RebuildCase{"sending_with_empty_uri", "sending", "", nullptr, MediaUploadStage::queued, std::nullopt,
            std::nullopt},
        RebuildCase{"failed_network_with_uri", "failed", kUri, "network", MediaUploadStage::failed,
            QString::fromUtf8(kUri), MediaUploadFailureReason::network},
        RebuildCase{"failed_too_large", "failed", nullptr, "tooLarge", MediaUploadStage::failed, std::nullopt,
            MediaUploadFailureReason::tooLarge},
        RebuildCase{"failed_without_reason", "failed", nullptr, nullptr, MediaUploadStage::failed, std::nullopt,
            MediaUploadFailureReason::unknown},
        RebuildCase{"failed_with_unknown_reason", "failed", nullptr, "gone", MediaUploadStage::failed, std::nullopt,
            MediaUploadFailureReason::unknown},
        RebuildCase{"sent", "sent", kUri, nullptr, std::nullopt, std::nullopt, std::nullopt},
        RebuildCase{"canceled", "canceled", nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt}),
    test::CaseName());

TEST_F(MediaUploadJournalTest, AJobComesBackAfterARestartWithItsBytes)
{
    const MediaUploadJob original = MediaUploadJob::queued(u"vid"_s, u"!room:example.org"_s, MediaUploadKind::video,
        u"clip.mp4"_s, u"video/mp4"_s, 5, now_.addSecs(-60), 1920, 1080, std::nullopt, u"$thread"_s,
        MediaUploadMode::alwaysOptimize);
    stage(original, "clip!", alice_);
    stage(job(u"later"_s), "next", alice_);
    restart();

    const QList<MediaUploadJob> jobs = runTask(journal().loadResumable(alice_));
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0], original) << "oldest first, every field as it was";
    EXPECT_EQ(jobs[1].id, u"later"_s);
    EXPECT_EQ(runTask(journal().readBytes(u"vid"_s, alice_)), QByteArray("clip!"));
    EXPECT_TRUE(loadedIds(bob_).isEmpty());
}

TEST_F(MediaUploadJournalTest, TwoFirstWritesOfAnAccountShareOneKey)
{
    auto first = journal().upsert(job(u"one"_s, 4, 10), alice_);
    auto second = journal().upsert(job(u"two"_s), alice_);
    EXPECT_EQ(runTask(std::move(first)), Rejection::none);
    EXPECT_EQ(runTask(std::move(second)), Rejection::none);
    restart();
    EXPECT_EQ(loadedIds(alice_), (QStringList{u"one"_s, u"two"_s}));
}

// -- rows and files that are not the journal's own any more --

struct SkippedCase
{
    const char* what;
    std::function<void(test::JournalFixture&)> damage; // damages the row "bad" of alice
};

class SkippedRow : public test::JournalFixture, public ::testing::WithParamInterface<SkippedCase>
{
public:
    void update(const QString& sql)
    {
        auto db = database();
        db.prepare(sql).bind(1, MediaUploadJournal::userKeyOf(alice_)).step();
    }
    void rawPayload(const std::string& payload) { writeRawRow(alice_, u"bad"_s, u"queued"_s, payload, accountCipher(alice_)); }
    std::string payloadWith(const char* key, nlohmann::ordered_json value)
    {
        nlohmann::ordered_json payload = job(u"bad"_s).payloadJson();
        payload[key] = std::move(value);
        return payload.dump();
    }
};

TEST_P(SkippedRow, IsLeftOutWhileTheOthersLoad)
{
    stage(job(u"good"_s, 4, 1000), "good", alice_);
    GetParam().damage(*this);
    restart();
    EXPECT_EQ(loadedIds(alice_), QStringList{u"good"_s});
    EXPECT_EQ(runTask(journal().readBytes(u"good"_s, alice_)), QByteArray("good"));
}

SkippedCase damagedRow(const char* what, const char* sql)
{
    return {what, [sql](test::JournalFixture& fixture) {
                auto& self = static_cast<SkippedRow&>(fixture);
                self.stage(self.job(u"bad"_s), "bad!", self.alice_);
                self.update(QString::fromUtf8(sql));
            }};
}

SkippedCase rawRow(const char* what, std::function<std::string(SkippedRow&)> payload)
{
    return {what, [payload](test::JournalFixture& fixture) {
                auto& self = static_cast<SkippedRow&>(fixture);
                self.rawPayload(payload(self));
            }};
}

INSTANTIATE_TEST_SUITE_P(Table, SkippedRow,
    ::testing::Values(
        damagedRow("flipped_payload_byte",
            "UPDATE media_upload_journal SET payload_cipher = "
            "substr(payload_cipher, 1, 3) || (CASE WHEN substr(payload_cipher, 4, 1) = X'00' THEN X'01' ELSE X'00' END) "
            "|| substr(payload_cipher, 5) WHERE user_key = ?1 AND id = 'bad'"),
        damagedRow("payload_iv_as_text",
            "UPDATE media_upload_journal SET payload_iv = CAST(payload_iv AS TEXT) WHERE user_key = ?1 AND id = 'bad'"),
        damagedRow("unknown_stage", "UPDATE media_upload_journal SET stage = 'paused' WHERE user_key = ?1 AND id = 'bad'"),
        rawRow("width_as_text", [](SkippedRow& self) { return self.payloadWith("width", "1920"); }),
        rawRow("unknown_kind", [](SkippedRow& self) { return self.payloadWith("kind", "sticker"); }),
        rawRow("empty_room", [](SkippedRow& self) { return self.payloadWith("room_id", ""); }),
        rawRow("room_as_number", [](SkippedRow& self) { return self.payloadWith("room_id", 7); }),
        rawRow("payload_not_an_object", [](SkippedRow&) { return std::string("[1,2]"); }),
        rawRow("payload_not_json", [](SkippedRow&) { return std::string("{\"room_id\":"); }),
        SkippedCase{"sealed_under_another_key",
            [](test::JournalFixture& fixture) {
                auto& self = static_cast<SkippedRow&>(fixture);
                self.writeRawRow(self.alice_, u"bad"_s, u"queued"_s, self.job(u"bad"_s).payloadJson().dump(),
                    MediaUploadCipher::fromKeyBytes(MediaUploadCipher::generateKeyBytes()));
            }}),
    test::CaseName());

struct ReplacedKeyCase
{
    const char* what;
    std::optional<QByteArray> stored; // none: the key was deleted
};

class ReplacedKey : public test::JournalFixture, public ::testing::WithParamInterface<ReplacedKeyCase>
{
};

TEST_P(ReplacedKey, MakesANewKeyAndLeavesTheOlderJobsUnreadable)
{
    stage(job(u"before"_s), "olde", alice_);
    const QString before = storedKey(alice_).value_or(QString());
    platform::SecureStore secrets;
    const QString keyName = u"vanu_matrix_"_s + MediaUploadJournal::keyNameOf(alice_);
    if (GetParam().stored)
        runTask(secrets.write(keyName, *GetParam().stored));
    else
        runTask(secrets.remove(keyName));
    restart();

    EXPECT_TRUE(loadedIds(alice_).isEmpty());
    EXPECT_EQ(runTask(journal().readBytes(u"before"_s, alice_)), std::nullopt);
    const QString after = storedKey(alice_).value_or(QString());
    EXPECT_NE(after, before);
    EXPECT_EQ(QByteArray::fromBase64(after.toLatin1()).size(), 32);

    // New jobs use the new key; the old row stays until it expires.
    stage(job(u"after"_s), "new!", alice_);
    restart();
    EXPECT_EQ(loadedIds(alice_), QStringList{u"after"_s});
    EXPECT_EQ(rowIds(alice_).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Table, ReplacedKey,
    ::testing::Values(ReplacedKeyCase{"twenty_four_bytes", QByteArray(24, 'k').toBase64()},
        ReplacedKeyCase{"not_base64", QByteArray("*not base64*")}, ReplacedKeyCase{"deleted", std::nullopt}),
    test::CaseName());

// The secure store cannot be read for a while (locked, or the user said no): the key it may still hold is
// not replaced, so the account's staged jobs come back once it answers again.
TEST_F(MediaUploadJournalTest, AKeyThatCannotBeReadIsNeverReplaced)
{
    const auto storage = std::make_shared<test::InMemorySecureStorage>();
    MatrixSecureStore vault(platform::SecureStore(storage), nullptr, MatrixSecureStore::AccountDataStores{});
    const auto start = [&] {
        return std::make_unique<MediaUploadJournal>(
            MediaUploadJournal::Setup{.documentsDirectory = folder_.path(), .vault = &vault, .clock = [this] { return now_; }});
    };
    auto journal = start();
    ASSERT_EQ(runTask(journal->upsert(job(u"kept"_s), alice_)), Rejection::none);
    ASSERT_EQ(runTask(journal->writeBytes(u"kept"_s, "kept", alice_)), Rejection::none);
    const QString keyName = u"vanu_matrix_"_s + MediaUploadJournal::keyNameOf(alice_);
    const auto key = storage->value(keyName);
    ASSERT_TRUE(key.has_value());

    journal = start();
    storage->failWith(test::InMemorySecureStorage::Operation::Read, test::InMemorySecureStorage::Status::Denied);
    EXPECT_TRUE(runTask(journal->loadResumable(alice_)).isEmpty());
    EXPECT_EQ(runTask(journal->upsert(job(u"while-locked"_s), alice_)), Rejection::unavailable);
    EXPECT_EQ(runTask(journal->readBytes(u"kept"_s, alice_)), std::nullopt);
    EXPECT_EQ(storage->value(keyName), key);

    storage->clearFailures();
    const QList<MediaUploadJob> jobs = runTask(journal->loadResumable(alice_));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].id, u"kept"_s);
    EXPECT_EQ(runTask(journal->readBytes(u"kept"_s, alice_)), QByteArray("kept"));
}

struct StagedFileCase
{
    const char* what;
    std::function<void(QFile&)> damage;
};

class DamagedStagedFile : public test::JournalFixture, public ::testing::WithParamInterface<StagedFileCase>
{
};

TEST_P(DamagedStagedFile, ReadsAsNothing)
{
    stage(job(u"photo"_s), "pict", alice_);
    QFile file(journal().stagedDirectoryOf(alice_) + u"/upload_photo.enc"_s);
    GetParam().damage(file);
    EXPECT_EQ(runTask(journal().readBytes(u"photo"_s, alice_)), std::nullopt);
    EXPECT_EQ(loadedIds(alice_), QStringList{u"photo"_s}) << "the job itself still loads";
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedStagedFile,
    ::testing::Values(StagedFileCase{"flipped_byte",
                          [](QFile& file) {
                              ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                              QByteArray bytes = file.readAll();
                              bytes[0] = char(bytes[0] ^ 0x20);
                              file.seek(0);
                              file.write(bytes);
                              file.close();
                          }},
        StagedFileCase{"truncated", [](QFile& file) { ASSERT_TRUE(file.resize(file.size() - 1)); }},
        StagedFileCase{"missing", [](QFile& file) { ASSERT_TRUE(file.remove()); }}),
    test::CaseName());

// -- staged file names --

TEST_F(MediaUploadJournalTest, IdsThatReadAlikeStageIntoFilesOfTheirOwn)
{
    stage(job(u"a/b:c"_s), "one!", alice_);
    stage(job(u"a_b_c"_s), "two!", alice_);
    const QString hashed = u"upload_a_b_c_"_s
        + QString::fromLatin1(QCryptographicHash::hash("a_b_c", QCryptographicHash::Sha256).toHex().left(8)) + u".enc"_s;
    EXPECT_EQ(stagedFiles(alice_), (QStringList{u"upload_a_b_c.enc"_s, hashed}));
    EXPECT_EQ(runTask(journal().readBytes(u"a/b:c"_s, alice_)), QByteArray("one!"));
    EXPECT_EQ(runTask(journal().readBytes(u"a_b_c"_s, alice_)), QByteArray("two!"));

    runTask(journal().remove(u"a/b:c"_s, alice_));
    EXPECT_EQ(stagedFiles(alice_), QStringList{hashed});
    EXPECT_EQ(runTask(journal().readBytes(u"a_b_c"_s, alice_)), QByteArray("two!"));
    EXPECT_EQ(rowIds(alice_), QStringList{u"a_b_c"_s});
}

TEST_F(MediaUploadJournalTest, BytesWrittenForAJobRemovedMeanwhileAreNotKept)
{
    ASSERT_EQ(runTask(journal().upsert(job(u"gone"_s, 8 * kMiB), alice_)), Rejection::none);
    auto writing = journal().writeBytes(u"gone"_s, QByteArray(8 * kMiB, 'g'), alice_);
    runTask(journal().remove(u"gone"_s, alice_));
    EXPECT_EQ(runTask(std::move(writing)), Rejection::unavailable);
    EXPECT_TRUE(stagedFiles(alice_).isEmpty());
    EXPECT_TRUE(rowIds(alice_).isEmpty());
}

// -- accounts --

TEST_F(MediaUploadJournalTest, ClearingOneAccountLeavesEveryOtherAccountAsItWas)
{
    stage(job(u"a1"_s), "ali1", alice_);
    stage(job(u"a2"_s), "ali2", alice_);
    stage(job(u"b1"_s), "bob1", bob_);
    const QString bobKey = storedKey(bob_).value_or(QString());

    runTask(journal().clearAccount(u"  "_s + alice_ + u"\n"_s));

    EXPECT_TRUE(rowIds(alice_).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(journal().stagedDirectoryOf(alice_)));
    EXPECT_EQ(storedKey(alice_), std::nullopt);
    EXPECT_TRUE(loadedIds(alice_).isEmpty());

    EXPECT_EQ(storedKey(bob_), bobKey);
    EXPECT_EQ(loadedIds(bob_), QStringList{u"b1"_s});
    EXPECT_EQ(runTask(journal().readBytes(u"b1"_s, bob_)), QByteArray("bob1"));

    // Alice may queue again afterwards, under a new key.
    stage(job(u"a3"_s), "ali3", alice_);
    restart();
    EXPECT_EQ(loadedIds(alice_), QStringList{u"a3"_s});
}

TEST_F(MediaUploadJournalTest, StorageFailuresAnswerInsteadOfThrowingButABlankUserIsRefused)
{
    QFile blocker(folder_.filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MediaUploadJournal broken(MediaUploadJournal::Setup{.documentsDirectory = blocker.fileName(), .vault = vault_.get(), .clock = [this] { return now_; }});
    EXPECT_EQ(runTask(broken.upsert(job(u"j"_s), alice_)), Rejection::unavailable);
    EXPECT_EQ(runTask(broken.writeBytes(u"j"_s, "byte", alice_)), Rejection::unavailable);
    EXPECT_EQ(runTask(broken.readBytes(u"j"_s, alice_)), std::nullopt);
    EXPECT_TRUE(runTask(broken.loadResumable(alice_)).isEmpty());
    EXPECT_EQ(runTask(broken.purgeExpired()), 0);
    EXPECT_NO_THROW(runTask(broken.remove(u"j"_s, alice_)));
    // A job without a row has nothing to stage into.
    EXPECT_EQ(runTask(journal().writeBytes(u"no-row"_s, "byte", alice_)), Rejection::unavailable);

    try {
        runTask(journal().upsert(job(u"j"_s), u" \t"_s));
        FAIL() << "a blank user was accepted";
    } catch (const MediaUploadArgumentError& error) {
        EXPECT_EQ(error.argument(), u"userId"_s);
        EXPECT_EQ(error.message(), u"Journal luôn phải biết công việc thuộc về tài khoản nào"_s);
    }
    EXPECT_THROW(runTask(journal().clearAccount({})), MediaUploadArgumentError);
    try {
        journal().limitsFor(u" "_s);
        FAIL() << "limits of nobody";
    } catch (const MediaUploadArgumentError& error) {
        EXPECT_EQ(error.message(), u"Hạn mức luôn phải thuộc về một tài khoản"_s);
    }
}

} // namespace
} // namespace zv
