#pragma once

// The upload journal over real SQLite files in a private folder, an account vault over the session fixture's
// real Secret Service (under a service name of this test alone) and a clock the test moves.

#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/media/upload_jobs/media_upload_journal.h"
#include "platform/db/database.h"
#include "tests/core/matrix/session/session_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace zv::test {

class JournalFixture : public MatrixSessionFixture
{
public:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        vault_ = std::make_unique<MatrixSecureStore>(platform::SecureStore(), nullptr, MatrixSecureStore::AccountDataStores{});
        restart();
    }

    void TearDown() override
    {
        journal_.reset();
        MatrixSessionFixture::TearDown();
    }

    // The next start of the application: a journal that has cached nothing.
    void restart()
    {
        journal_.reset();
        journal_ = std::make_unique<MediaUploadJournal>(MediaUploadJournal::Setup{
            .documentsDirectory = folder_.path(), .vault = vault_.get(), .clock = [this] { return now_; }});
    }

    MediaUploadJournal& journal() { return *journal_; }

    MediaUploadJob job(const QString& id, qint64 sizeBytes = 4, qint64 ageMs = 0) const
    {
        return MediaUploadJob::queued(id, u"!room:example.org"_qs, MediaUploadKind::file, id + u".bin"_qs,
            u"application/octet-stream"_qs, sizeBytes, now_.addMSecs(-ageMs), std::nullopt, std::nullopt);
    }

    // Journals the job with these bytes as the queue's enqueue does.
    void stage(const MediaUploadJob& job, const QByteArray& bytes, const QString& userId)
    {
        ASSERT_EQ(runTask(journal().upsert(job, userId)), MediaUploadJournalRejection::none);
        ASSERT_EQ(runTask(journal().writeBytes(job.id, bytes, userId), std::chrono::seconds(60)),
            MediaUploadJournalRejection::none);
    }

    QStringList loadedIds(const QString& userId)
    {
        QStringList ids;
        for (const MediaUploadJob& loaded : runTask(journal().loadResumable(userId)))
            ids.append(loaded.id);
        return ids;
    }

    // The journal's database file, opened beside the journal's own connection.
    platform::db::Database database() { return platform::db::Database::open(journal().databasePath()); }

    QStringList rowIds(const QString& userId)
    {
        auto db = database();
        auto select = db.prepare(u"SELECT id FROM media_upload_journal WHERE user_key = ?1 ORDER BY created_at_ms"_qs);
        select.bind(1, MediaUploadJournal::userKeyOf(userId));
        QStringList ids;
        while (select.step())
            ids.append(select.columnText(0));
        return ids;
    }

    QStringList stagedFiles(const QString& userId) const
    {
        return QDir(journal_->stagedDirectoryOf(userId)).entryList(QDir::Files);
    }

    std::optional<QString> storedKey(const QString& userId)
    {
        return runTask(vault_->get(MediaUploadJournal::keyNameOf(userId)));
    }

    // The account's cipher as the vault holds its key.
    MediaUploadCipher accountCipher(const QString& userId)
    {
        const auto key = storedKey(userId);
        EXPECT_TRUE(key.has_value());
        return MediaUploadCipher::fromKeyBytes(QByteArray::fromBase64(key.value_or(QString()).toLatin1()));
    }

    // A row written as another build (or a damaged disk) might have left it: the payload text sealed under
    // the cipher.
    void writeRawRow(const QString& userId, const QString& id, const QString& stage, const std::string& payload,
        const MediaUploadCipher& cipher)
    {
        const MediaUploadSealed sealed = cipher.seal(QByteArray::fromStdString(payload));
        auto db = database();
        db.prepare(u"INSERT INTO media_upload_journal (id, user_key, stage, size_bytes, created_at_ms, updated_at_ms, "
                   u"payload_iv, payload_cipher) VALUES (?1, ?2, ?3, 4, ?4, ?4, ?5, ?6)"_qs)
            .bind(1, id)
            .bind(2, MediaUploadJournal::userKeyOf(userId))
            .bind(3, stage)
            .bind(4, now_.toMSecsSinceEpoch())
            .bind(5, sealed.iv)
            .bind(6, sealed.cipherText)
            .step();
    }

    static QString uniqueUser(const QString& name)
    {
        return u"@journal-%1-%2:example.org"_qs.arg(name, QUuid::createUuid().toString(QUuid::WithoutBraces));
    }

    QTemporaryDir folder_;
    std::unique_ptr<MatrixSecureStore> vault_;
    QDateTime now_ = QDateTime(QDate(2026, 12, 17), QTime(6, 0), Qt::UTC);
    std::unique_ptr<MediaUploadJournal> journal_;
    const QString alice_ = uniqueUser(u"alice"_qs);
    const QString bob_ = uniqueUser(u"bob"_qs);
};

} // namespace zv::test
