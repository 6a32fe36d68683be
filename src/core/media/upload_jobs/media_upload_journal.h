#pragma once

#include "core/media/media_upload_cipher.h"
#include "core/media/upload_jobs/media_upload_job.h"
#include "core/storage/operation_chain.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class MatrixSecureStore;

namespace platform::db {
class Database;
}

// Whether an attachment fits an account's queue ceiling.
enum class MediaUploadAdmission { allowed, tooLarge, storageFull };

// An account's queue ceiling: 250 MiB of staged bytes, the same for every account.
struct MediaUploadLimits
{
    static constexpr qint64 kDefaultMaxQueueBytes = 262144000;

    qint64 maxQueueBytes = kDefaultMaxQueueBytes;

    // tooLarge when size alone is over the ceiling, storageFull when size plus queuedBytes is, else allowed
    // (a size exactly at the ceiling is allowed).
    MediaUploadAdmission admit(qint64 size, qint64 queuedBytes) const;

    bool operator==(const MediaUploadLimits& other) const = default;
};

// The ceiling of each account, by trimmed user id; an account without an entry has the default.
class MediaUploadLimitsStore
{
public:
    // Throws MediaUploadArgumentError on `userId` for an id that is blank after trimming.
    MediaUploadLimits of(const QString& userId) const;
};

// The durable record behind the media upload queues: every upload job of every account is one row of the
// SQLite database "vanu_media_upload_journal.db" in the documents directory, its payload sealed with
// AES-256-GCM under the account's own key, and the attachment's bytes are sealed into a staged file under
// "vanu_media_upload_temp/<user key>/", so that an upload cut off by a crash, a quit or a network loss
// resumes after the next start and a failed one can be retried.
//
// The user key of an account is the lower-case hex SHA-256 of its trimmed user id; its journal key (32
// random bytes, base64) lives in the account vault under "media_upload_journal_key_" + user key and never
// leaves the vault and memory. A stored key that is missing or unusable is replaced, which makes the account's
// older rows unreadable: they are skipped and expire 7 days after their job was made. A key the vault cannot
// read is never replaced: the account's journal answers as unavailable until the vault answers again.
//
// Per account at most 50 rows (terminal ones are evicted oldest first to make room) and 250 MiB of staged
// bytes. Apart from a blank user id (MediaUploadArgumentError on `userId`), nothing throws: storage failures
// print a diagnostic carrying the job id and the error's type name, never bytes, payloads or keys, and answer
// `unavailable`, nothing or an empty list.
//
// The database opens on first use and stays open; a handle that closed is opened again. Attachments are
// sealed, written, read and opened on a worker thread; everything else runs on the main thread, where all
// calls are made. Calls interleave at each wait; the queue calls upsert for one job at a time.
class MediaUploadJournal
{
public:
    static constexpr int kMaxRowsPerAccount = 50;
    static constexpr qint64 kExpiryMs = 604800000; // 7 days

    struct Setup
    {
        // Where the database and the staged folder live; empty: the registered database factory's folder.
        QString documentsDirectory;
        // The account vault holding the journal keys; null: MatrixSecureStore::instance().
        MatrixSecureStore* vault = nullptr;
        // The current time; empty: the system clock.
        std::function<QDateTime()> clock;
    };

    // The one journal of the process, shared by every account.
    static MediaUploadJournal& instance();

    // Over the documents directory, the process-wide account vault and the system clock.
    MediaUploadJournal();
    explicit MediaUploadJournal(Setup setup);
    ~MediaUploadJournal();
    MediaUploadJournal(const MediaUploadJournal&) = delete;
    MediaUploadJournal& operator=(const MediaUploadJournal&) = delete;

    // Writes or rewrites the job's row (a rewrite keeps the staged bytes), after purging every account's
    // expired rows. none, tooManyJobs (a new row that does not fit) or unavailable.
    QCoro::Task<MediaUploadJournalRejection> upsert(MediaUploadJob job, QString userId);
    // Stages the attachment of a job that has a row, replacing what it had staged. none, tooLarge,
    // storageFull or unavailable.
    QCoro::Task<MediaUploadJournalRejection> writeBytes(QString jobId, QByteArray bytes, QString userId);
    // The staged attachment, authenticated; nothing when it is missing, altered or under another key.
    QCoro::Task<std::optional<QByteArray>> readBytes(QString jobId, QString userId);
    // Deletes the job's staged file and row.
    QCoro::Task<void> remove(QString jobId, QString userId);
    // The account's jobs that can continue, oldest first, rebuilt from rows younger than 7 days: queued and
    // uploading come back queued, sending and failed come back as they were when they hold an uploaded URI.
    // Rows that do not decode are skipped.
    QCoro::Task<QList<MediaUploadJob>> loadResumable(QString userId);
    // Deletes every account's rows (and staged files) of jobs made more than 7 days ago; how many.
    QCoro::Task<int> purgeExpired();
    // Forgets one account: its key, its rows and its staged files.
    QCoro::Task<void> clearAccount(QString userId);

    MediaUploadLimits limitsFor(const QString& userId) const { return limits_.of(userId); }

    // The lower-case hex SHA-256 of the trimmed user id; MediaUploadArgumentError for a blank one.
    static QString userKeyOf(const QString& userId);
    // The vault name of an account's journal key (without the vault's own prefix).
    static QString keyNameOf(const QString& userId);
    // "upload_" + the id with every character but ASCII letters, digits and "_" made "_" + ".enc".
    static QString stagedFileNameOf(const QString& jobId);
    QString databasePath() const;
    // The folder of an account's staged files.
    QString stagedDirectoryOf(const QString& userId) const;

private:
    platform::db::Database* database();
    QCoro::Task<std::optional<MediaUploadCipher>> cipherFor(QString userKey);
    QCoro::Task<std::optional<MediaUploadCipher>> loadCipher(QString userKey);
    std::optional<QString> stagedDirectory(const QString& userKey) const;
    qint64 nowMs() const;

    int purgeExpiredRows(platform::db::Database& db, qint64 nowMs);
    MediaUploadJournalRejection makeRoom(platform::db::Database& db, const QString& userKey);
    void deleteStagedFile(const QString& userKey, const QString& fileName) const;
    QString freeStagedFileName(platform::db::Database& db, const QString& userKey, const QString& jobId) const;

    QString documentsDirectory() const;
    MatrixSecureStore& vault() const;

    Setup setup_;
    MediaUploadLimitsStore limits_;
    std::unique_ptr<platform::db::Database> database_;
    QHash<QString, MediaUploadCipher> ciphers_;
    OperationChain keyChain_;
    // "<user key>/<file name>" of staged files being written, so two new jobs never take one name.
    QSet<QString> staging_;
};

} // namespace zv
