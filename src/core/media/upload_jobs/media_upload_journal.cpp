#include "core/media/upload_jobs/media_upload_journal.h"

#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/storage/storage_text.h"
#include "platform/async/background.h"
#include "platform/crypto/sha256.h"
#include "platform/db/database.h"
#include "platform/db/migration.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

using platform::db::Database;

namespace {

const QString kDatabaseName = u"vanu_media_upload_journal.db"_s;
const QString kStagedFolder = u"vanu_media_upload_temp"_s;
const QString kKeyNamePrefix = u"media_upload_journal_key_"_s;

const char kCreateSchema[] = R"sql(
CREATE TABLE media_upload_journal (
  id TEXT NOT NULL,
  user_key TEXT NOT NULL,
  stage TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  created_at_ms INTEGER NOT NULL,
  updated_at_ms INTEGER NOT NULL,
  payload_iv BLOB NOT NULL,
  payload_cipher BLOB NOT NULL,
  bytes_iv BLOB,
  bytes_file TEXT,
  bytes_length INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (user_key, id)
);
CREATE INDEX idx_media_upload_journal_scan ON media_upload_journal(user_key, created_at_ms);
)sql";

void warn(const QString& line)
{
    qWarning().noquote() << line;
}

// Whether the account has any row; true when the database cannot tell, so that the caller goes on as before.
bool hasRows(Database& db, const QString& userKey)
{
    try {
        auto select = db.prepare(u"SELECT 1 FROM media_upload_journal WHERE user_key = ?1 LIMIT 1"_s);
        select.bind(1, userKey);
        return select.step();
    } catch (...) {
        return true;
    }
}

QString currentErrorType()
{
    return exceptionTypeName(std::current_exception());
}

QString hexSha256(const QString& text)
{
    return QString::fromLatin1(platform::crypto::sha256(text.toUtf8()).toHex());
}

bool isAsciiWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// A name the journal gave a staged file. Rows are read back from disk, so a name is checked before it becomes
// part of a path: it can never leave the account's folder.
bool isStagedFileName(const QString& name)
{
    if (!name.startsWith(u"upload_"_s) || !name.endsWith(u".enc"_s) || name.size() <= 11)
        return false;
    const QStringView middle = QStringView(name).mid(7, name.size() - 11);
    return std::all_of(middle.begin(), middle.end(), isAsciiWordCharacter);
}

// A user key read back from a row: 64 lower-case hex digits, so it too stays a plain folder name.
bool isUserKey(const QString& key)
{
    return key.size() == 64
        && std::all_of(key.begin(), key.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

std::optional<QString> textOrNull(const nlohmann::json& payload, const char* key)
{
    const auto found = payload.find(key);
    if (found == payload.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw std::invalid_argument(key);
    return QString::fromStdString(found->get<std::string>());
}

std::optional<int> intOrNull(const nlohmann::json& payload, const char* key)
{
    const auto found = payload.find(key);
    if (found == payload.end() || found->is_null())
        return std::nullopt;
    if (!found->is_number_integer())
        throw std::invalid_argument(key);
    return found->get<int>();
}

// The job a stored row stands for, or none when it is finished or does not say enough to continue.
// Throws when a payload value has the wrong JSON type.
std::optional<MediaUploadJob> rebuild(const QString& id, MediaUploadStage stage, qint64 sizeBytes, qint64 createdAtMs,
    const nlohmann::json& payload)
{
    if (MediaUploadTransitions::isTerminal(stage))
        return std::nullopt;
    const std::optional<QString> roomId = textOrNull(payload, "room_id");
    const std::optional<QString> kindName = textOrNull(payload, "kind");
    const std::optional<MediaUploadKind> kind = kindName ? mediaUploadKindFromString(*kindName) : std::nullopt;
    if (!roomId || roomId->isEmpty() || !kind)
        return std::nullopt;
    const std::optional<QString> mode = textOrNull(payload, "upload_mode");
    MediaUploadJob job = MediaUploadJob::queued(id, *roomId, *kind, textOrNull(payload, "file_name").value_or(QString()),
        textOrNull(payload, "mime_type").value_or(QString()), sizeBytes,
        QDateTime::fromMSecsSinceEpoch(createdAtMs, Qt::UTC), intOrNull(payload, "width"), intOrNull(payload, "height"),
        textOrNull(payload, "caption"), textOrNull(payload, "thread_root_id"),
        mediaUploadModeFromStorageValue(mode.value_or(QString())));
    const std::optional<QString> uploadedUri = textOrNull(payload, "uploaded_uri");
    const std::optional<QString> reasonName = textOrNull(payload, "failure_reason");
    const std::optional<QString> failureMessage = textOrNull(payload, "failure_message");

    // An upload that was cut off starts again from its first byte.
    if (stage == MediaUploadStage::queued || stage == MediaUploadStage::uploading)
        return job;
    if (uploadedUri && !uploadedUri->isEmpty())
        job = job.startUploading().startSending(*uploadedUri);
    if (stage == MediaUploadStage::sending)
        return job;
    // failed: it keeps its uploaded URI, so a retry resumes at sending.
    const std::optional<MediaUploadFailureReason> reason =
        reasonName ? mediaUploadFailureReasonFromString(*reasonName) : std::nullopt;
    return job.markFailed({reason.value_or(MediaUploadFailureReason::unknown), failureMessage});
}

// Seals the attachment a chunk at a time into a temporary file beside `path`, flushed to disk, which then takes
// the place of `path`; the IV of the sealed bytes. Runs on a worker thread.
QByteArray sealToFile(MediaUploadCipher cipher, QByteArray bytes, QString path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot open the staged file");
    const QByteArray iv = cipher.sealTo(bytes, file);
    if (!file.commit())
        throw std::runtime_error("cannot write the staged file");
    return iv;
}

// The attachment sealed in the file at `path` under `iv`, or nothing when it does not authenticate. Runs on a
// worker thread.
std::optional<QByteArray> openFile(MediaUploadCipher cipher, QByteArray iv, QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open the staged file");
    return cipher.openFrom(iv, file);
}

} // namespace

// ---- limits

MediaUploadAdmission MediaUploadLimits::admit(qint64 size, qint64 queuedBytes) const
{
    if (size > maxQueueBytes)
        return MediaUploadAdmission::tooLarge;
    if (size + queuedBytes > maxQueueBytes)
        return MediaUploadAdmission::storageFull;
    return MediaUploadAdmission::allowed;
}

MediaUploadLimits MediaUploadLimitsStore::of(const QString& userId) const
{
    const QString trimmed = userId.trimmed();
    if (trimmed.isEmpty())
        throw MediaUploadArgumentError(u"userId"_s, u"Hạn mức luôn phải thuộc về một tài khoản"_s, userId);
    return MediaUploadLimits{};
}

// ---- journal

MediaUploadJournal& MediaUploadJournal::instance()
{
    static MediaUploadJournal journal;
    return journal;
}

MediaUploadJournal::MediaUploadJournal()
    : MediaUploadJournal(Setup{})
{
}

MediaUploadJournal::MediaUploadJournal(Setup setup)
    : setup_(std::move(setup))
{
}

MediaUploadJournal::~MediaUploadJournal() = default;

QString MediaUploadJournal::userKeyOf(const QString& userId)
{
    const QString trimmed = userId.trimmed();
    if (trimmed.isEmpty())
        throw MediaUploadArgumentError(u"userId"_s, u"Journal luôn phải biết công việc thuộc về tài khoản nào"_s, userId);
    return hexSha256(trimmed);
}

QString MediaUploadJournal::keyNameOf(const QString& userId)
{
    return kKeyNamePrefix + userKeyOf(userId);
}

QString MediaUploadJournal::stagedFileNameOf(const QString& jobId)
{
    QString name = jobId;
    for (QChar& c : name) {
        if (!isAsciiWordCharacter(c))
            c = u'_';
    }
    return u"upload_"_s + name + u".enc"_s;
}

QString MediaUploadJournal::databasePath() const
{
    const QString folder = documentsDirectory();
    return folder + u'/' + kDatabaseName;
}

QString MediaUploadJournal::stagedDirectoryOf(const QString& userId) const
{
    const QString folder = documentsDirectory();
    return folder + u'/' + kStagedFolder + u'/' + userKeyOf(userId);
}

QString MediaUploadJournal::documentsDirectory() const
{
    if (setup_.documentsDirectory.isEmpty())
        return Database::defaultDirectory();
    return setup_.documentsDirectory;
}

MatrixSecureStore& MediaUploadJournal::vault() const
{
    return setup_.vault ? *setup_.vault : MatrixSecureStore::instance();
}

qint64 MediaUploadJournal::nowMs() const
{
    return setup_.clock ? setup_.clock().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

Database* MediaUploadJournal::database()
{
    if (database_ && database_->isOpen())
        return database_.get();
    try {
        const QString path = databasePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        Database opened = Database::open(path);
        platform::db::migrate(opened, {[](Database& db) { db.execute(QString::fromUtf8(kCreateSchema)); }});
        database_ = std::make_unique<Database>(std::move(opened));
        return database_.get();
    } catch (...) {
        warn(u"⚠️ [MediaUploadJournal] Không mở được journal: "_s + currentErrorType());
        database_.reset();
        return nullptr;
    }
}

QCoro::Task<std::optional<MediaUploadCipher>> MediaUploadJournal::cipherFor(QString userKey)
{
    if (const auto cached = ciphers_.constFind(userKey); cached != ciphers_.constEnd())
        co_return *cached;
    // One load per account at a time: two first uses must not each make and store a key.
    std::function<QCoro::Task<std::optional<MediaUploadCipher>>()> load = [this, userKey] { return loadCipher(userKey); };
    co_return co_await keyChain_.run(userKey, std::move(load));
}

QCoro::Task<std::optional<MediaUploadCipher>> MediaUploadJournal::loadCipher(QString userKey)
{
    if (const auto cached = ciphers_.constFind(userKey); cached != ciphers_.constEnd())
        co_return *cached;
    const QString name = kKeyNamePrefix + userKey;
    std::optional<QString> stored;
    try {
        stored = co_await vault().getOrThrow(name);
    } catch (...) {
        // A key that could not be read may still exist: a new one would make every staged job of the
        // account unreadable. The journal stays unavailable for the account until a read succeeds.
        warn(u"⚠️ [MediaUploadJournal] Không mở được khoá journal: "_s + currentErrorType());
        co_return std::nullopt;
    }
    QByteArray key;
    if (stored && !stored->isEmpty()) {
        const auto decoded = QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.size() == MediaUploadCipher::kKeySize)
            key = decoded.decoded;
    }
    try {
        if (key.isEmpty()) {
            key = MediaUploadCipher::generateKeyBytes();
            co_await vault().store(name, QString::fromLatin1(key.toBase64()));
        }
        const MediaUploadCipher cipher = MediaUploadCipher::fromKeyBytes(key);
        ciphers_.insert(userKey, cipher);
        co_return cipher;
    } catch (...) {
        warn(u"⚠️ [MediaUploadJournal] Không mở được khoá journal: "_s + currentErrorType());
        co_return std::nullopt;
    }
}

std::optional<QString> MediaUploadJournal::stagedDirectory(const QString& userKey) const
{
    const QString folder = documentsDirectory();
    const QString path = folder + u'/' + kStagedFolder + u'/' + userKey;
    if (!QDir().mkpath(path)) {
        warn(u"⚠️ [MediaUploadJournal] Không mở được thư mục byte tạm: "_s + u"mkpath"_s);
        return std::nullopt;
    }
    return path;
}

void MediaUploadJournal::deleteStagedFile(const QString& userKey, const QString& fileName) const
{
    if (!isUserKey(userKey) || !isStagedFileName(fileName))
        return;
    const QString folder = documentsDirectory();
    QFile::remove(folder + u'/' + kStagedFolder + u'/' + userKey + u'/' + fileName);
}

int MediaUploadJournal::purgeExpiredRows(Database& db, qint64 now)
{
    struct Expired
    {
        QString id;
        QString userKey;
        QString fileName;
    };
    std::vector<Expired> expired;
    {
        auto select = db.prepare(
            u"SELECT id, user_key, bytes_file FROM media_upload_journal WHERE created_at_ms < ?1"_s);
        select.bind(1, now - kExpiryMs);
        while (select.step())
            expired.push_back({select.columnText(0), select.columnText(1), select.columnText(2)});
    }
    for (const Expired& row : expired) {
        deleteStagedFile(row.userKey, row.fileName);
        db.prepare(u"DELETE FROM media_upload_journal WHERE user_key = ?1 AND id = ?2"_s)
            .bind(1, row.userKey)
            .bind(2, row.id)
            .step();
    }
    return int(expired.size());
}

MediaUploadJournalRejection MediaUploadJournal::makeRoom(Database& db, const QString& userKey)
{
    struct Held
    {
        QString id;
        QString fileName;
        bool evictable = false;
    };
    std::vector<Held> rows;
    {
        auto select = db.prepare(u"SELECT id, stage, created_at_ms, bytes_file FROM media_upload_journal "
                                 u"WHERE user_key = ?1 ORDER BY created_at_ms ASC"_s);
        select.bind(1, userKey);
        while (select.step()) {
            const auto stage = mediaUploadStageFromString(select.columnText(1));
            rows.push_back({select.columnText(0), select.columnText(3), !stage || MediaUploadTransitions::isTerminal(*stage)});
        }
    }
    if (rows.size() < size_t(kMaxRowsPerAccount))
        return MediaUploadJournalRejection::none;
    int toEvict = int(rows.size()) - (kMaxRowsPerAccount - 1);
    const bool anyEvictable = std::any_of(rows.begin(), rows.end(), [](const Held& row) { return row.evictable; });
    if (!anyEvictable)
        return MediaUploadJournalRejection::tooManyJobs;
    for (const Held& row : rows) {
        if (toEvict == 0)
            break;
        if (!row.evictable)
            continue;
        deleteStagedFile(userKey, row.fileName);
        db.prepare(u"DELETE FROM media_upload_journal WHERE user_key = ?1 AND id = ?2"_s)
            .bind(1, userKey)
            .bind(2, row.id)
            .step();
        --toEvict;
    }
    return MediaUploadJournalRejection::none;
}

QString MediaUploadJournal::freeStagedFileName(Database& db, const QString& userKey,
    const QString& jobId) const
{
    const QString plain = stagedFileNameOf(jobId);
    auto holder = db.prepare(
        u"SELECT 1 FROM media_upload_journal WHERE user_key = ?1 AND id <> ?2 AND bytes_file = ?3"_s);
    holder.bind(1, userKey).bind(2, jobId).bind(3, plain);
    if (!holder.step() && !staging_.contains(userKey + u'/' + plain))
        return plain;
    // Another job of the account whose id reads the same once made safe holds the name.
    const QString hash = hexSha256(jobId).left(8);
    return plain.chopped(4) + u'_' + hash + u".enc"_s;
}

QCoro::Task<MediaUploadJournalRejection> MediaUploadJournal::upsert(MediaUploadJob job, QString userId)
{
    const QString userKey = userKeyOf(userId);
    const qint64 now = nowMs();
    if (!database())
        co_return MediaUploadJournalRejection::unavailable;
    std::optional<MediaUploadCipher> cipher = co_await cipherFor(userKey);
    if (!cipher)
        co_return MediaUploadJournalRejection::unavailable;
    Database* db = database();
    if (!db)
        co_return MediaUploadJournalRejection::unavailable;
    try {
        purgeExpiredRows(*db, now);
        bool exists = false;
        {
            auto lookup = db->prepare(u"SELECT 1 FROM media_upload_journal WHERE user_key = ?1 AND id = ?2"_s);
            lookup.bind(1, userKey).bind(2, job.id);
            exists = lookup.step();
        }
        if (!exists) {
            const MediaUploadJournalRejection room = makeRoom(*db, userKey);
            if (room != MediaUploadJournalRejection::none)
                co_return room;
        }
        const MediaUploadSealed sealed = cipher->seal(QByteArray::fromStdString(job.payloadJson().dump()));
        // A rewrite keeps what the row staged.
        db->prepare(u"INSERT INTO media_upload_journal (id, user_key, stage, size_bytes, created_at_ms, updated_at_ms, "
                    u"payload_iv, payload_cipher) VALUES (?2, ?1, ?3, ?4, ?5, ?6, ?7, ?8) "
                    u"ON CONFLICT (user_key, id) DO UPDATE SET stage = excluded.stage, size_bytes = excluded.size_bytes, "
                    u"created_at_ms = excluded.created_at_ms, updated_at_ms = excluded.updated_at_ms, "
                    u"payload_iv = excluded.payload_iv, payload_cipher = excluded.payload_cipher"_s)
            .bind(1, userKey)
            .bind(2, job.id)
            .bind(3, toString(job.stage))
            .bind(4, job.sizeBytes)
            .bind(5, job.createdAt.toMSecsSinceEpoch())
            .bind(6, now)
            .bind(7, sealed.iv)
            .bind(8, sealed.cipherText)
            .step();
        co_return MediaUploadJournalRejection::none;
    } catch (...) {
        warn(u"⚠️ [MediaUploadJournal] Không ghi được công việc "_s + job.id + u": "_s + currentErrorType());
        co_return MediaUploadJournalRejection::unavailable;
    }
}

QCoro::Task<MediaUploadJournalRejection> MediaUploadJournal::writeBytes(QString jobId, QByteArray bytes, QString userId)
{
    const QString userKey = userKeyOf(userId);
    const MediaUploadLimits limits = limits_.of(userId);
    const qint64 sealedSize = bytes.size() + MediaUploadCipher::kTagSize;
    if (limits.admit(sealedSize, 0) == MediaUploadAdmission::tooLarge)
        co_return MediaUploadJournalRejection::tooLarge;
    if (!database())
        co_return MediaUploadJournalRejection::unavailable;

    QString fileName;
    QString reservation;
    try {
        Database* db = database();
        if (!db)
            co_return MediaUploadJournalRejection::unavailable;
        QString stagedBefore;
        {
            auto row = db->prepare(u"SELECT bytes_file FROM media_upload_journal WHERE user_key = ?1 AND id = ?2"_s);
            row.bind(1, userKey).bind(2, jobId);
            if (!row.step())
                co_return MediaUploadJournalRejection::unavailable;
            stagedBefore = row.columnText(0);
        }
        qint64 queuedBytes = 0;
        {
            auto sum = db->prepare(u"SELECT COALESCE(SUM(bytes_length), 0) FROM media_upload_journal "
                                   u"WHERE user_key = ?1 AND id <> ?2"_s);
            sum.bind(1, userKey).bind(2, jobId);
            if (sum.step())
                queuedBytes = sum.columnInt64(0);
        }
        switch (limits.admit(sealedSize, queuedBytes)) {
        case MediaUploadAdmission::storageFull:
            co_return MediaUploadJournalRejection::storageFull;
        case MediaUploadAdmission::tooLarge:
            co_return MediaUploadJournalRejection::tooLarge;
        case MediaUploadAdmission::allowed:
            break;
        }
        // A job that staged before keeps its file name; a new one takes a name no other job of the account holds.
        if (isStagedFileName(stagedBefore)) {
            fileName = stagedBefore;
        } else {
            fileName = freeStagedFileName(*db, userKey, jobId);
        }
    } catch (...) {
        warn(u"⚠️ [MediaUploadJournal] Không ghi được byte tạm cho "_s + jobId + u": "_s + currentErrorType());
        co_return MediaUploadJournalRejection::unavailable;
    }

    std::optional<MediaUploadCipher> cipher = co_await cipherFor(userKey);
    const std::optional<QString> directory = stagedDirectory(userKey);
    if (!cipher || !directory)
        co_return MediaUploadJournalRejection::unavailable;

    reservation = userKey + u'/' + fileName;
    staging_.insert(reservation);
    const QString path = *directory + u'/' + fileName;
    try {
        auto writing = platform::async::runInBackground(sealToFile, *cipher, std::move(bytes), path);
        QByteArray iv = co_await std::move(writing);
        staging_.remove(reservation);
        Database* db = database();
        if (!db)
            throw std::runtime_error("the journal closed");
        db->prepare(u"UPDATE media_upload_journal SET bytes_iv = ?3, bytes_file = ?4, bytes_length = ?5 "
                    u"WHERE user_key = ?1 AND id = ?2"_s)
            .bind(1, userKey)
            .bind(2, jobId)
            .bind(3, iv)
            .bind(4, fileName)
            .bind(5, sealedSize)
            .step();
        if (db->changes() == 0) {
            // The job was removed while its bytes were written: they belong to nobody.
            QFile::remove(path);
            co_return MediaUploadJournalRejection::unavailable;
        }
        co_return MediaUploadJournalRejection::none;
    } catch (...) {
        staging_.remove(reservation);
        warn(u"⚠️ [MediaUploadJournal] Không ghi được byte tạm cho "_s + jobId + u": "_s + currentErrorType());
        co_return MediaUploadJournalRejection::unavailable;
    }
}

QCoro::Task<std::optional<QByteArray>> MediaUploadJournal::readBytes(QString jobId, QString userId)
{
    const QString userKey = userKeyOf(userId);
    try {
        Database* db = database();
        if (!db)
            co_return std::nullopt;
        QByteArray iv;
        QString fileName;
        {
            auto row = db->prepare(u"SELECT bytes_iv, bytes_file, typeof(bytes_iv) = 'blob' FROM media_upload_journal "
                                   u"WHERE user_key = ?1 AND id = ?2"_s);
            row.bind(1, userKey).bind(2, jobId);
            if (!row.step() || row.columnInt64(2) == 0 || row.isNull(1))
                co_return std::nullopt;
            iv = row.columnBlob(0);
            fileName = row.columnText(1);
        }
        if (!isStagedFileName(fileName))
            co_return std::nullopt;
        const std::optional<QString> directory = stagedDirectory(userKey);
        if (!directory)
            co_return std::nullopt;
        const QString path = *directory + u'/' + fileName;
        if (!QFileInfo::exists(path))
            co_return std::nullopt;
        std::optional<MediaUploadCipher> cipher = co_await cipherFor(userKey);
        if (!cipher)
            co_return std::nullopt;
        auto reading = platform::async::runInBackground(openFile, *cipher, iv, path);
        co_return co_await std::move(reading);
    } catch (...) {
        warn(u"⚠️ [MediaUploadJournal] Không đọc được byte tạm của "_s + jobId + u": "_s + currentErrorType());
        co_return std::nullopt;
    }
}

QCoro::Task<void> MediaUploadJournal::remove(QString jobId, QString userId)
{
    const QString userKey = userKeyOf(userId);
    Database* db = database();
    if (!db)
        co_return;
    try {
        {
            auto row = db->prepare(u"SELECT bytes_file FROM media_upload_journal WHERE user_key = ?1 AND id = ?2"_s);
            row.bind(1, userKey).bind(2, jobId);
            if (row.step())
                deleteStagedFile(userKey, row.columnText(0));
        }
        db->prepare(u"DELETE FROM media_upload_journal WHERE user_key = ?1 AND id = ?2"_s)
            .bind(1, userKey)
            .bind(2, jobId)
            .step();
    } catch (...) {
        warn(u"⚠️ [MediaUploadJournal] Không xoá được công việc "_s + jobId + u": "_s + currentErrorType());
    }
}

QCoro::Task<QList<MediaUploadJob>> MediaUploadJournal::loadResumable(QString userId)
{
    const QString userKey = userKeyOf(userId);
    if (!database())
        co_return QList<MediaUploadJob>();
    // An account without rows (every sign-in of one that never queued anything) needs no key: none is made.
    if (!hasRows(*database(), userKey))
        co_return QList<MediaUploadJob>();
    std::optional<MediaUploadCipher> cipher = co_await cipherFor(userKey);
    Database* db = database();
    if (!cipher || !db)
        co_return QList<MediaUploadJob>();
    QList<MediaUploadJob> jobs;
    try {
        auto rows = db->prepare(u"SELECT id, stage, size_bytes, created_at_ms, payload_iv, payload_cipher, "
                                u"typeof(payload_iv) = 'blob' AND typeof(payload_cipher) = 'blob' "
                                u"FROM media_upload_journal WHERE user_key = ?1 AND created_at_ms >= ?2 "
                                u"ORDER BY created_at_ms ASC"_s);
        rows.bind(1, userKey).bind(2, nowMs() - kExpiryMs);
        while (rows.step()) {
            try {
                if (rows.columnInt64(6) == 0)
                    continue;
                const auto payload = cipher->open({rows.columnBlob(4), rows.columnBlob(5)});
                if (!payload)
                    continue;
                const nlohmann::json parsed = nlohmann::json::parse(payload->toStdString());
                const std::optional<MediaUploadStage> stage = mediaUploadStageFromString(rows.columnText(1));
                if (!parsed.is_object() || !stage)
                    continue;
                // A null size or creation time reads as 0 (columnInt64 of NULL).
                const qint64 size = rows.columnInt64(2);
                const qint64 created = rows.columnInt64(3);
                if (auto job = rebuild(rows.columnText(0), *stage, size, created, parsed))
                    jobs.append(std::move(*job));
            } catch (const platform::db::DatabaseError&) {
                throw;
            } catch (...) {
                // A row that does not decode is skipped.
            }
        }
    } catch (...) {
        warn(u"⚠️ [MediaUploadJournal] Không nạp được hàng đợi: "_s + currentErrorType());
        co_return QList<MediaUploadJob>();
    }
    co_return jobs;
}

QCoro::Task<int> MediaUploadJournal::purgeExpired()
{
    Database* db = database();
    if (!db)
        co_return 0;
    try {
        co_return purgeExpiredRows(*db, nowMs());
    } catch (...) {
        warn(u"⚠️ [MediaUploadJournal] Không dọn được bản ghi quá hạn: "_s + currentErrorType());
        co_return 0;
    }
}

QCoro::Task<void> MediaUploadJournal::clearAccount(QString userId)
{
    const QString userKey = userKeyOf(userId);
    ciphers_.remove(userKey);
    // Through the key chain, so a key load already under way cannot bring the key back after it is deleted.
    std::function<QCoro::Task<void>()> forget = [this, userKey]() -> QCoro::Task<void> {
        ciphers_.remove(userKey);
        co_await vault().remove(kKeyNamePrefix + userKey);
    };
    co_await keyChain_.run(userKey, std::move(forget));

    if (Database* db = database()) {
        try {
            db->prepare(u"DELETE FROM media_upload_journal WHERE user_key = ?1"_s).bind(1, userKey).step();
        } catch (...) {
            warn(u"⚠️ [MediaUploadJournal] Không xoá được bản ghi tài khoản: "_s + currentErrorType());
        }
    }
    const QString folder = documentsDirectory();
    QDir directory(folder + u'/' + kStagedFolder + u'/' + userKey);
    if (directory.exists() && !directory.removeRecursively())
        warn(u"⚠️ [MediaUploadJournal] Không xoá được byte tạm tài khoản: "_s + u"removeRecursively"_s);
}

} // namespace zv
