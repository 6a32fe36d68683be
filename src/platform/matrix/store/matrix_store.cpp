#include "platform/matrix/store/matrix_store.h"

#include "platform/db/migration.h"
#include "platform/db/transaction.h"
#include "platform/matrix/store/local_seal.h"
#include "platform/matrix/store/store_schema.h"
#include "platform/services/database_factory.h"

#include <QDebug>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

using zv::platform::db::Database;
using zv::platform::db::DatabaseError;
using zv::platform::db::Transaction;

// Associated data of the sealed columns: a value sealed for one column does not open in another.
constexpr QByteArrayView kAccessTokenPurpose = "zv.matrix.store/access_token";
constexpr QByteArrayView kRefreshTokenPurpose = "zv.matrix.store/refresh_token";

const auto kSyncTokenKey = u"next_batch"_s;
const auto kSlidingSyncPosKey = u"sliding_sync_pos"_s;

// The page cache of the connection, in KiB as SQLite takes it (a negative cache_size). Between sync batches the
// cache keeps to a small resting size: a start reads every room's stored state once, and keeping those pages
// would hold megabytes of rooms that are off screen (the file's pages stay in the system's cache all the same).
// While a sync batch is open the cache is large, so that a big initial sync does not spill to the log before it
// commits; it comes back down when the last batch ends, which frees the pages above the resting size.
constexpr int kRestingPageCacheKiB = 2048;
constexpr int kSyncBatchPageCacheKiB = 8192;

void setPageCache(Database& db, int kibibytes)
{
    // The size comes from the constants above, never from outside.
    db.execute(u"PRAGMA cache_size = -%1"_s.arg(kibibytes));
}

// Connection settings for a store that takes whole sync responses in one transaction. In WAL mode NORMAL
// syncs the log at checkpoints, not at every commit: a power cut may lose the last responses but never
// corrupts the file, and the sync token is lost with them, so they are fetched again. Temporary b-trees and
// journals (sorts, statement rollback) stay in memory rather than in files of their own.
void tune(Database& db)
{
    db.execute(u"PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY"_s);
    setPageCache(db, kRestingPageCacheKiB);
}

// Brings the file's schema up to this code's version; a file from a newer version is refused, not altered.
// A file that held encrypted rooms in the clear is rewritten afterwards, so that neither its freed pages nor its
// write-ahead log keep what the migration removed.
void migrateOrRefuse(Database& db, const SecretBox& secrets)
{
    const auto steps = storeMigrations(secrets);
    const auto result = zv::platform::db::migrate(db, steps);
    if (result.outcome == zv::platform::db::MigrationOutcome::NewerThanCode) {
        throw DatabaseError(u"store %1 has schema version %2, newer than this code's %3"_s.arg(db.path())
                                .arg(result.fromVersion)
                                .arg(steps.size()),
                            SQLITE_CANTOPEN);
    }
    if (result.outcome == zv::platform::db::MigrationOutcome::Migrated && result.fromVersion > 0
        && result.fromVersion < kSealedEncryptedRoomsVersion && result.toVersion >= kSealedEncryptedRoomsVersion)
        db.execute(u"VACUUM; PRAGMA wal_checkpoint(TRUNCATE)"_s);
}

} // namespace

// ---- SyncBatch

SyncBatch::SyncBatch(MatrixStore& store)
    : store_(&store)
    , transaction_(std::make_unique<Transaction>(store.db_))
{
    if (store_->openBatches_++ == 0) {
        setPageCache(store_->db_, kSyncBatchPageCacheKiB);
        store_->batchesDone_ = std::make_unique<QPromise<void>>();
        store_->batchesDone_->start();
    }
}

SyncBatch::SyncBatch(SyncBatch&& other) noexcept
    : store_(std::exchange(other.store_, nullptr))
    , transaction_(std::move(other.transaction_))
{
}

SyncBatch::~SyncBatch()
{
    // The transaction's destructor rolls back what was not committed.
    end();
}

void SyncBatch::commit()
{
    if (!store_)
        throw DatabaseError(u"the sync batch has ended"_s, SQLITE_MISUSE);
    transaction_->commit();
    end();
}

void SyncBatch::end()
{
    if (!store_)
        return;
    transaction_.reset();
    std::exchange(store_, nullptr)->batchEnded();
}

// ---- ReadBatch

ReadBatch::ReadBatch(MatrixStore& store)
    : transaction_(std::make_unique<zv::platform::db::ReadTransaction>(store.db_))
{
}

ReadBatch::~ReadBatch() = default;

// ---- MatrixStore

std::unique_ptr<MatrixStore> MatrixStore::open(const QString& path, QByteArrayView secretKey)
{
    SecretBox check(secretKey); // a bad key fails before anything is created
    auto db = Database::open(path);
    tune(db);
    migrateOrRefuse(db, check);
    return std::unique_ptr<MatrixStore>(new MatrixStore(std::move(db), Database::open(path), secretKey));
}

std::unique_ptr<MatrixStore> MatrixStore::open(zv::platform::DatabaseFactory& factory, const QString& path,
                                               QByteArrayView secretKey)
{
    SecretBox check(secretKey);
    auto db = Database::open(factory, path);
    tune(db);
    migrateOrRefuse(db, check);
    return std::unique_ptr<MatrixStore>(new MatrixStore(std::move(db), Database::open(factory, path), secretKey));
}

bool MatrixStore::deleteFiles(const QString& path)
{
    bool removed = true;
    for (const QString& suffix : {QString(), u"-wal"_s, u"-shm"_s, u"-journal"_s}) {
        const QString file = path + suffix;
        if (QFileInfo::exists(file) && !QFile::remove(file))
            removed = false;
    }
    return removed;
}

MatrixStore::MatrixStore(Database db, Database checkpointer, QByteArrayView secretKey)
    : db_(std::move(db))
    , checkpointer_(std::make_unique<WalCheckpointer>(db_, std::move(checkpointer)))
    , secrets_(secretKey)
    , rooms_(db_)
    , events_(db_)
    , accountData_(db_)
    , receipts_(db_)
    , outbound_(db_, secrets_)
    , crypto_(db_, secrets_)
    , sealedCache_(db_, secrets_)
{
}

MatrixStore::~MatrixStore()
{
    // Waiters of barrier() must not hang on a store that is gone.
    if (batchesDone_)
        batchesDone_->finish();
}

QString MatrixStore::path() const
{
    return db_.path();
}

std::optional<ClientRecord> MatrixStore::clientRecord() const
{
    auto statement = db_.prepare(
        u"SELECT user_id, device_id, homeserver_url, access_token, refresh_token, expires_at_ms, olm_account "
        u"FROM client WHERE id = 1"_s);
    if (!statement.step())
        return std::nullopt;
    ClientRecord record;
    record.userId = statement.columnText(0);
    record.deviceId = statement.columnText(1);
    record.homeserverUrl = statement.columnText(2);
    if (!statement.isNull(3)) {
        if (auto token = secrets_.open(statement.columnBlob(3), kAccessTokenPurpose))
            record.accessToken = QString::fromUtf8(*token);
    }
    if (!statement.isNull(4)) {
        if (auto token = secrets_.open(statement.columnBlob(4), kRefreshTokenPurpose))
            record.refreshToken = QString::fromUtf8(*token);
    }
    if (!statement.isNull(5))
        record.expiresAtMs = statement.columnInt64(5);
    record.olmAccount = statement.columnText(6);
    return record;
}

void MatrixStore::saveClientRecord(const ClientRecord& record)
{
    Transaction transaction(db_);
    db_.prepare(u"INSERT OR REPLACE INTO client (id, user_id, device_id, homeserver_url, olm_account) "
                u"VALUES (1, ?1, ?2, ?3, ?4)"_s)
        .bind(1, record.userId)
        .bind(2, record.deviceId)
        .bind(3, record.homeserverUrl)
        .bind(4, record.olmAccount)
        .step();
    updateTokens(record.accessToken, record.refreshToken, record.expiresAtMs);
    transaction.commit();
}

void MatrixStore::updateTokens(const QString& accessToken, const std::optional<QString>& refreshToken,
                               std::optional<qint64> expiresAtMs)
{
    auto statement = db_.prepare(
        u"INSERT INTO client (id, access_token, refresh_token, expires_at_ms) VALUES (1, ?1, ?2, ?3) "
        u"ON CONFLICT (id) DO UPDATE SET access_token = ?1, refresh_token = ?2, expires_at_ms = ?3"_s);
    if (accessToken.isEmpty())
        statement.bind(1, nullptr);
    else
        statement.bind(1, secrets_.seal(accessToken.toUtf8(), kAccessTokenPurpose));
    if (refreshToken)
        statement.bind(2, secrets_.seal(refreshToken->toUtf8(), kRefreshTokenPurpose));
    else
        statement.bind(2, nullptr);
    if (expiresAtMs)
        statement.bind(3, *expiresAtMs);
    else
        statement.bind(3, nullptr);
    statement.step();
}

nlohmann::json MatrixStore::sealLocalEvent(const nlohmann::json& clear) const
{
    return local_seal::sealEvent(secrets_, clear);
}

std::optional<nlohmann::json> MatrixStore::openLocalEvent(const nlohmann::json& sealed) const
{
    return local_seal::openEvent(secrets_, sealed);
}

void MatrixStore::setOlmAccount(const QString& pickledAccount)
{
    crypto_.setOlmAccount(pickledAccount);
}

QString MatrixStore::syncValue(const QString& key) const
{
    auto statement = db_.prepare(u"SELECT value FROM sync_state WHERE key = ?1"_s);
    statement.bind(1, key);
    return statement.step() ? statement.columnText(0) : QString();
}

void MatrixStore::setSyncValue(const QString& key, const QString& value)
{
    db_.prepare(u"INSERT OR REPLACE INTO sync_state (key, value) VALUES (?1, ?2)"_s).bind(1, key).bind(2, value).step();
}

QString MatrixStore::syncToken() const
{
    return syncValue(kSyncTokenKey);
}

void MatrixStore::setSyncToken(const QString& token)
{
    setSyncValue(kSyncTokenKey, token);
}

QString MatrixStore::slidingSyncPos() const
{
    return syncValue(kSlidingSyncPosKey);
}

void MatrixStore::setSlidingSyncPos(const QString& pos)
{
    setSyncValue(kSlidingSyncPosKey, pos);
}

void MatrixStore::forgetRoom(const QString& roomId)
{
    Transaction transaction(db_);
    for (const char* table : {"rooms", "room_state", "invite_state", "loaded_state_types", "room_account_data",
                              "events", "receipts", "outbound", "last_event_refreshes", "detached_events",
                              "sealed_cache"}) {
        db_.prepare(u"DELETE FROM %1 WHERE room_id = ?1"_s.arg(QLatin1String(table))).bind(1, roomId).step();
    }
    db_.prepare(u"INSERT OR IGNORE INTO forgotten_rooms (room_id) VALUES (?1)"_s).bind(1, roomId).step();
    transaction.commit();
}

QSet<QString> MatrixStore::forgottenRooms() const
{
    auto statement = db_.prepare(u"SELECT room_id FROM forgotten_rooms"_s);
    QSet<QString> rooms;
    while (statement.step())
        rooms.insert(statement.columnText(0));
    return rooms;
}

void MatrixStore::unforgetRoom(const QString& roomId)
{
    db_.prepare(u"DELETE FROM forgotten_rooms WHERE room_id = ?1"_s).bind(1, roomId).step();
}

void MatrixStore::clear()
{
    Transaction transaction(db_);
    for (const char* table : {"client", "sync_state", "rooms", "room_state", "invite_state", "loaded_state_types",
                              "account_data", "room_account_data", "events", "receipts", "outbound",
                              "forgotten_rooms", "last_event_refreshes", "detached_events", "sealed_cache"}) {
        db_.execute(u"DELETE FROM %1"_s.arg(QLatin1String(table)));
    }
    crypto_.clear();
    transaction.commit();
}

SyncBatch MatrixStore::beginSyncBatch()
{
    return SyncBatch(*this);
}

QCoro::Task<void> MatrixStore::barrier()
{
    if (openBatches_ == 0)
        co_return;
    // Copied before suspending: the store may be gone when the batch ends.
    auto done = batchesDone_->future();
    co_await done;
}

void MatrixStore::batchEnded()
{
    if (--openBatches_ == 0) {
        // Runs from a batch's destructor: should the connection refuse, the cache just stays large.
        try {
            setPageCache(db_, kRestingPageCacheKiB);
        } catch (const DatabaseError& error) {
            qWarning("[MatrixStore] the page cache stays at its sync size: %s", error.what());
        }
        batchesDone_->finish();
        batchesDone_.reset();
    }
}

} // namespace matrix
