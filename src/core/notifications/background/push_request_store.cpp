#include "core/notifications/background/push_request_store.h"

#include "platform/db/transaction.h"
#include "platform/services/database_factory.h"
#include "platform/services/preferences_service.h"

#include <QDir>

#include <exception>
#include <typeinfo>
#include <utility>

using namespace Qt::StringLiterals;
using zv::platform::db::Database;
using zv::platform::db::Transaction;

namespace zv {

namespace {

const QString kPending = u"pending"_s;
const QString kShown = u"shown"_s;
const QString kFailed = u"failed"_s;
const QString kTombstone = u"tombstone"_s;
const QString kUnknownOwner = u"unknown"_s;

QString errorType(const std::exception& error)
{
    return QString::fromLatin1(typeid(error).name());
}

bool isBlocking(const QString& state)
{
    return state == kShown || state == kPending || state == kTombstone;
}

struct TokenParts
{
    QString scope;
    std::optional<qint64> attempts;
    std::optional<qint64> createdAtMs;
    int count = 0;
};

TokenParts splitToken(const QString& token)
{
    const QStringList parts = token.split(u':');
    TokenParts result;
    result.count = int(parts.size());
    result.scope = parts.value(0);
    bool ok = false;
    if (parts.size() > 1) {
        const qint64 attempts = parts[1].toLongLong(&ok);
        if (ok)
            result.attempts = attempts;
    }
    if (parts.size() > 2) {
        const qint64 created = parts[2].toLongLong(&ok);
        if (ok)
            result.createdAtMs = created;
    }
    return result;
}

} // namespace

QString toString(PushRequestStatus status)
{
    switch (status) {
    case PushRequestStatus::success:
        return u"success"_s;
    case PushRequestStatus::failed:
        return u"failed"_s;
    case PushRequestStatus::pending:
        break;
    }
    return u"pending"_s;
}

PushRequestStatus pushRequestStatusFromValue(const QString& name)
{
    if (name == u"success")
        return PushRequestStatus::success;
    if (name == u"failed")
        return PushRequestStatus::failed;
    return PushRequestStatus::pending;
}

nlohmann::json PushRequest::toRow() const
{
    return {{"event_id", eventId.toStdString()}, {"room_id", roomId.toStdString()}, {"user_id", userId.toStdString()},
        {"status", zv::toString(status).toStdString()}, {"retries", retries}, {"pushed_at_ms", pushedAtMs}};
}

std::optional<PushRequest> PushRequest::fromRow(const nlohmann::json& row)
{
    if (!row.is_object())
        return std::nullopt;
    const auto text = [&row](const char* key) -> QString {
        const auto it = row.find(key);
        if (it == row.end() || !it->is_string())
            return {};
        return QString::fromStdString(it->get<std::string>());
    };
    const auto integer = [&row](const char* key) -> qint64 {
        const auto it = row.find(key);
        if (it == row.end() || !it->is_number_integer())
            return 0;
        return it->get<qint64>();
    };
    PushRequest request;
    request.eventId = text("event_id");
    request.roomId = text("room_id");
    request.userId = text("user_id");
    if (request.eventId.isEmpty() || request.roomId.isEmpty() || request.userId.isEmpty())
        return std::nullopt;
    request.status = pushRequestStatusFromValue(text("status"));
    request.retries = integer("retries");
    request.pushedAtMs = integer("pushed_at_ms");
    return request;
}

QString PushRequest::toString() const
{
    return u"PushRequest(%1, room=%2, status=%3, retries=%4)"_s.arg(eventId, roomId, zv::toString(status))
        .arg(retries);
}

PushRequestStore::PushRequestStore(QString directory, std::shared_ptr<platform::DatabaseFactory> factory,
    std::shared_ptr<platform::PreferencesService> preferences, NotificationClock clock)
    : directory_(std::move(directory))
    , factory_(std::move(factory))
    , preferences_(std::move(preferences))
    , clock_(std::move(clock))
{
}

PushRequestStore::~PushRequestStore()
{
    flushFinishes();
}

QString PushRequestStore::databasePath() const
{
    return QDir(directory_).filePath(kFileName);
}

bool PushRequestStore::hasDatabase()
{
    return open() != nullptr;
}

// A write transaction of the ledger. The ledger step, when another connection changed the schema, and the
// finishes left for later ride on it: reading the schema version inside the transaction costs no read
// transaction of its own, and the finishes cost no commit of their own. They count as written once it commits;
// rolled back, they stay for the next one.
class PushRequestStore::LedgerTransaction
{
public:
    LedgerTransaction(PushRequestStore& store, Database& db)
        : store_(store)
        , transaction_(db)
    {
        store.refreshLedger(db);
        written_ = store.laterFinishes_.size();
        for (qsizetype i = 0; i < written_; ++i)
            store.finishPromotionRow(db, store.laterFinishes_[i], true);
    }

    void commit()
    {
        transaction_.commit();
        store_.laterFinishes_.remove(0, written_);
    }

private:
    PushRequestStore& store_;
    Transaction transaction_;
    qsizetype written_ = 0;
};

void PushRequestStore::refreshLedger(Database& db)
{
    auto version = db.prepare(u"PRAGMA schema_version"_s);
    version.step();
    const qint64 schema = version.columnInt64(0);
    version.reset();
    if (schema == ledgerSchemaVersion_)
        return;
    createAlertLedger(db);
    version.step();
    ledgerSchemaVersion_ = version.columnInt64(0);
    version.reset();
}

Database* PushRequestStore::open(OpenFor purpose)
{
    try {
        if (db_ && db_->isOpen()) {
            if (purpose == OpenFor::read) {
                refreshLedger(*db_);
                flushFinishes();
            }
            return &*db_;
        }
        db_.reset();
        ledgerSchemaVersion_ = -1;
        Database db;
        if (factory_)
            db = Database::open(*factory_, databasePath());
        else
            db = Database::open(databasePath());
        // A claim lost to a power cut costs at most one more alert; no commit waits for the disk.
        db.execute(u"PRAGMA synchronous = NORMAL"_s);
        Transaction transaction(db);
        auto version = db.prepare(u"PRAGMA user_version"_s);
        version.step();
        const qint64 stored = version.columnInt64(0);
        version.reset();
        createAlertLedger(db);
        if (stored == 0) {
            db.execute(u"CREATE TABLE IF NOT EXISTS push_requests (event_id TEXT PRIMARY KEY, room_id TEXT NOT NULL, "
                       "user_id TEXT NOT NULL, status TEXT NOT NULL, retries INTEGER NOT NULL DEFAULT 0, "
                       "pushed_at_ms INTEGER NOT NULL);"
                       "CREATE INDEX IF NOT EXISTS idx_status_pushed_at ON push_requests(status, pushed_at_ms);"_s);
        }
        if (stored != kSchemaVersion)
            db.execute(u"PRAGMA user_version = %1"_s.arg(kSchemaVersion));
        transaction.commit();
        db_ = std::move(db);
        if (purpose == OpenFor::read)
            flushFinishes();
        return &*db_;
    } catch (const std::exception& error) {
        db_.reset();
        notificationConsole(u"⚠️ [PushQueue] Không mở được hàng đợi: "_s + errorType(error));
        return nullptr;
    }
}

void PushRequestStore::createAlertLedger(Database& db)
{
    db.execute(u"CREATE TABLE IF NOT EXISTS push_alert_claims (scope_hash TEXT PRIMARY KEY, event_id TEXT, "
               "room_id TEXT, state TEXT NOT NULL, producer TEXT, owner_hash TEXT, attempts INTEGER NOT NULL, "
               "created_at_ms INTEGER NOT NULL)"_s);
    QStringList columns;
    {
        auto info = db.prepare(u"PRAGMA table_info(push_alert_claims)"_s);
        while (info.step())
            columns << info.columnText(1);
    }
    for (const QString& column : {u"event_id"_s, u"room_id"_s, u"producer"_s, u"owner_hash"_s}) {
        if (columns.contains(column))
            continue;
        try {
            db.execute(u"ALTER TABLE push_alert_claims ADD COLUMN %1 TEXT"_s.arg(column));
        } catch (const std::exception&) {
            // Another connection may have added it meanwhile; the index below needs only event_id.
        }
    }
    db.execute(u"CREATE INDEX IF NOT EXISTS idx_push_alert_claims_event_id ON push_alert_claims(event_id)"_s);
}

bool PushRequestStore::enqueueRow(Database& db, const QString& eventId, const QString& roomId, const QString& userId)
{
    {
        auto existing = db.prepare(u"SELECT status FROM push_requests WHERE event_id = ?1 LIMIT 1"_s);
        existing.bind(1, eventId);
        if (existing.step() && pushRequestStatusFromValue(existing.columnText(0)) == PushRequestStatus::success)
            return false;
    }
    auto insert = db.prepare(u"INSERT OR REPLACE INTO push_requests (event_id, room_id, user_id, status, "
                             "retries, pushed_at_ms) VALUES (?1, ?2, ?3, 'pending', 0, ?4)"_s);
    insert.bind(1, eventId).bind(2, roomId).bind(3, userId).bind(4, clock_());
    insert.step();
    return true;
}

bool PushRequestStore::enqueue(const QString& eventId, const QString& roomId, const QString& userId)
{
    if (eventId.isEmpty() || roomId.isEmpty() || userId.isEmpty())
        return false;
    Database* db = open();
    if (!db)
        return false;
    try {
        return enqueueRow(*db, eventId, roomId, userId);
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [PushQueue] Không ghi được yêu cầu: "_s + errorType(error));
        return false;
    }
}

int PushRequestStore::enqueueAll(const QList<AlertTarget>& targets, const QString& userId)
{
    if (userId.isEmpty() || targets.isEmpty())
        return 0;
    Database* db = open(OpenFor::transaction);
    if (!db)
        return 0;
    try {
        int written = 0;
        LedgerTransaction transaction(*this, *db);
        for (const AlertTarget& target : targets) {
            if (!target.eventId.isEmpty() && !target.roomId.isEmpty())
                written += enqueueRow(*db, target.eventId, target.roomId, userId) ? 1 : 0;
        }
        transaction.commit();
        return written;
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [PushQueue] Không ghi được yêu cầu: "_s + errorType(error));
        return 0;
    }
}

QList<PushRequest> PushRequestStore::requests()
{
    QList<PushRequest> result;
    Database* db = open();
    if (!db)
        return result;
    try {
        auto select = db->prepare(u"SELECT event_id, room_id, user_id, status, retries, pushed_at_ms FROM "
                                  "push_requests ORDER BY pushed_at_ms, rowid"_s);
        while (select.step()) {
            result.append(PushRequest{select.columnText(0), select.columnText(1), select.columnText(2),
                pushRequestStatusFromValue(select.columnText(3)), select.columnInt64(4), select.columnInt64(5)});
        }
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [PushQueue] Không đọc được hàng đợi: "_s + errorType(error));
    }
    return result;
}

std::optional<QString> PushRequestStore::readActiveUser() const
{
    try {
        if (!preferences_)
            return std::nullopt;
        const QString user = preferences_->value(kActiveUserKey).toString();
        if (user.isEmpty())
            return std::nullopt;
        return user;
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [PushQueue] Không đọc được tài khoản hoạt động: "_s + errorType(error));
        return std::nullopt;
    }
}

void PushRequestStore::rememberActiveUser(const std::optional<QString>& userId)
{
    try {
        if (!preferences_)
            return;
        if (userId && !userId->isEmpty())
            preferences_->setValue(kActiveUserKey, *userId);
        else
            preferences_->remove(kActiveUserKey);
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [PushQueue] Không lưu được tài khoản hoạt động: "_s + errorType(error));
    }
}

std::optional<QString> PushRequestStore::claimUnknownAlert(const QString& roomId, const QString& eventId)
{
    return claimAlert(kUnknownOwner, eventId, roomId);
}

void PushRequestStore::purgeExpiredClaims(Database& db, qint64 nowMs)
{
    auto purge = db.prepare(u"DELETE FROM push_alert_claims WHERE created_at_ms < ?1"_s);
    purge.bind(1, nowMs - kClaimLifetimeMs);
    purge.step();
}

std::optional<QString> PushRequestStore::claimRow(Database& db, const QString& owner, const QString& eventId,
    const QString& roomId, const QString& producer, qint64 now)
{
    const QString scope = NotificationHashes::scopeHash(owner, roomId, eventId);
    const std::optional<QString> ownerHash
        = owner == kUnknownOwner ? std::nullopt : std::optional<QString>(NotificationHashes::ownerHash(owner));
    // A tombstone left for the event without its room (cancelled before the room was known) blocks the
    // claim in every room too: event ids do not repeat across rooms. Of the event's rows the one that blocks
    // comes first: a failed claim of this context is retried only while no other row holds the event (the main
    // context's pending claim of an event whose push failed here keeps a second push quiet).
    std::optional<QString> rowScope;
    QString rowState;
    qint64 rowAttempts = 0;
    qint64 rowCreated = 0;
    {
        auto lookup = db.prepare(u"SELECT scope_hash, state, attempts, created_at_ms FROM push_alert_claims "
                                 "WHERE scope_hash = ?1 OR (room_id = ?2 AND event_id = ?3 AND "
                                 "(?4 IS NULL OR owner_hash IS NULL OR owner_hash = ?4)) OR "
                                 "(room_id = '' AND event_id = ?3 AND state = 'tombstone') "
                                 "ORDER BY state = 'tombstone' DESC, state IN ('shown', 'pending') DESC LIMIT 1"_s);
        lookup.bind(1, scope).bind(2, roomId).bind(3, eventId);
        if (ownerHash)
            lookup.bind(4, *ownerHash);
        else
            lookup.bind(4, nullptr);
        if (lookup.step()) {
            rowScope = lookup.columnText(0);
            rowState = lookup.columnText(1);
            rowAttempts = lookup.columnInt64(2);
            rowCreated = lookup.columnInt64(3);
        }
    }
    std::optional<QString> token;
    if (rowScope && isBlocking(rowState)) {
        NotificationDiagnostics::record(eventId, u"fcm"_s, roomId, u"claim"_s,
            {.owner = owner, .decision = u"already_claimed_by_main"_s, .delivered = std::nullopt});
    } else if (rowScope) {
        auto retry = db.prepare(u"UPDATE push_alert_claims SET state = 'pending', attempts = attempts + 1 "
                                "WHERE scope_hash = ?1 AND state = 'failed' AND attempts < 2"_s);
        retry.bind(1, *rowScope);
        retry.step();
        if (db.changes() == 1)
            token = u"%1:%2:%3"_s.arg(*rowScope).arg(rowAttempts + 1).arg(rowCreated);
    } else {
        qint64 count = 0;
        {
            auto counter = db.prepare(u"SELECT COUNT(*) FROM push_alert_claims"_s);
            counter.step();
            count = counter.columnInt64(0);
        }
        if (count >= kMaxClaims) {
            auto trim = db.prepare(u"DELETE FROM push_alert_claims WHERE scope_hash IN (SELECT scope_hash FROM "
                                   "push_alert_claims ORDER BY created_at_ms ASC LIMIT ?1)"_s);
            trim.bind(1, count - (kMaxClaims - 1));
            trim.step();
        }
        auto insert = db.prepare(u"INSERT OR IGNORE INTO push_alert_claims (scope_hash, event_id, room_id, "
                                 "state, producer, owner_hash, attempts, created_at_ms) VALUES "
                                 "(?1, ?2, ?3, 'pending', ?4, ?5, 1, ?6)"_s);
        insert.bind(1, scope).bind(2, eventId).bind(3, roomId).bind(4, producer);
        if (ownerHash)
            insert.bind(5, *ownerHash);
        else
            insert.bind(5, nullptr);
        insert.bind(6, now);
        insert.step();
        if (db.changes() == 1)
            token = u"%1:1:%2"_s.arg(scope).arg(now);
    }
    return token;
}

std::optional<QString> PushRequestStore::claimAlert(const QString& owner, const QString& eventId,
    const QString& roomId, const QString& producer)
{
    if (roomId.isEmpty() || eventId.isEmpty())
        return std::nullopt;
    Database* db = open(OpenFor::transaction);
    if (!db)
        return claimInMemory(NotificationHashes::scopeHash(owner, roomId, eventId), eventId, roomId);
    try {
        const qint64 now = clock_();
        LedgerTransaction transaction(*this, *db);
        purgeExpiredClaims(*db, now);
        std::optional<QString> token = claimRow(*db, owner, eventId, roomId, producer, now);
        transaction.commit();
        return token;
    } catch (const std::exception&) {
        notificationConsole(u"[PushAlert] claim unavailable"_s);
        NotificationDiagnostics::record(eventId, u"fcm"_s, roomId, u"claim"_s,
            {.owner = owner, .decision = u"suppressed"_s, .delivered = std::nullopt});
        return std::nullopt;
    }
}

QList<std::optional<QString>> PushRequestStore::claimUnknownAlerts(const QList<AlertTarget>& targets)
{
    QList<std::optional<QString>> tokens(targets.size());
    if (targets.isEmpty())
        return tokens;
    Database* db = open(OpenFor::transaction);
    if (!db) {
        for (qsizetype i = 0; i < targets.size(); ++i) {
            const AlertTarget& target = targets[i];
            if (!target.roomId.isEmpty() && !target.eventId.isEmpty()) {
                tokens[i] = claimInMemory(NotificationHashes::scopeHash(kUnknownOwner, target.roomId, target.eventId),
                    target.eventId, target.roomId);
            }
        }
        return tokens;
    }
    try {
        // One transaction for the whole burst: each claim is still checked and written atomically against the
        // other context, and the burst pays for one commit.
        const qint64 now = clock_();
        LedgerTransaction transaction(*this, *db);
        purgeExpiredClaims(*db, now);
        for (qsizetype i = 0; i < targets.size(); ++i) {
            const AlertTarget& target = targets[i];
            if (!target.roomId.isEmpty() && !target.eventId.isEmpty())
                tokens[i] = claimRow(*db, kUnknownOwner, target.eventId, target.roomId, u"summary"_s, now);
        }
        transaction.commit();
        return tokens;
    } catch (const std::exception&) {
        notificationConsole(u"[PushAlert] claim unavailable"_s);
        for (const AlertTarget& target : targets) {
            NotificationDiagnostics::record(target.eventId, u"fcm"_s, target.roomId, u"claim"_s,
                {.owner = kUnknownOwner, .decision = u"suppressed"_s, .delivered = std::nullopt});
        }
        return QList<std::optional<QString>>(targets.size());
    }
}

PushRequestStore::MemoryClaim* PushRequestStore::memoryClaim(const QString& scope)
{
    const auto it = memory_.find(scope);
    return it == memory_.end() ? nullptr : &*it;
}

void PushRequestStore::forgetMemoryClaim(const QString& scope)
{
    memory_.remove(scope);
    memoryOrder_.removeOne(scope);
}

QString PushRequestStore::pendInMemory(const QString& scope, const QString& eventId, const QString& roomId)
{
    ++sequence_;
    const QString token = u"%1:%2"_s.arg(scope).arg(sequence_);
    if (!memory_.contains(scope))
        memoryOrder_.append(scope);
    memory_[scope] = MemoryClaim{kPending, eventId, roomId, token};
    return token;
}

std::optional<QString> PushRequestStore::claimInMemory(const QString& scope, const QString& eventId,
    const QString& roomId)
{
    const MemoryClaim* existing = memoryClaim(scope);
    if (!existing) {
        for (const QString& other : std::as_const(memoryOrder_)) {
            const MemoryClaim& claim = memory_[other];
            if (claim.roomId == roomId && claim.eventId == eventId) {
                existing = &claim;
                break;
            }
        }
    }
    // An event cancelled before its room was known stays cancelled in every room.
    const QString roomless = NotificationHashes::scopeHash(kUnknownOwner, QString(), eventId);
    if (const MemoryClaim* cancelled = memoryClaim(roomless); !existing && cancelled && cancelled->state == kTombstone)
        existing = cancelled;
    if (existing && isBlocking(existing->state)) {
        NotificationDiagnostics::record(eventId, u"fcm"_s, roomId, u"claim"_s,
            {.owner = std::nullopt, .decision = u"already_claimed_by_main"_s, .delivered = std::nullopt});
        return std::nullopt;
    }
    if (!memory_.contains(scope) && memory_.size() >= kMaxClaims && !memoryOrder_.isEmpty())
        forgetMemoryClaim(memoryOrder_.first());
    return pendInMemory(scope, eventId, roomId);
}

void PushRequestStore::finishRow(Database& db, const QString& token, bool delivered)
{
    const TokenParts parts = splitToken(token);
    if (parts.count != 3 || !parts.attempts || !parts.createdAtMs)
        return;
    auto update = db.prepare(u"UPDATE push_alert_claims SET state = ?1 WHERE scope_hash = ?2 AND "
                             "state = 'pending' AND attempts = ?3 AND created_at_ms = ?4"_s);
    update.bind(1, delivered ? kShown : kFailed).bind(2, parts.scope).bind(3, *parts.attempts);
    update.bind(4, *parts.createdAtMs);
    update.step();
}

void PushRequestStore::finishAlert(const QString& token, bool delivered)
{
    finishAlerts({token}, delivered);
}

void PushRequestStore::finishAlertInMemory(const QString& token, bool delivered)
{
    MemoryClaim* claim = memoryClaim(splitToken(token).scope);
    if (claim && claim->state == kPending && claim->token == token)
        claim->state = delivered ? kShown : kFailed;
}

void PushRequestStore::finishEach(const QStringList& tokens, bool delivered, FinishSteps steps,
    const QString& unavailable, bool withReason)
{
    if (tokens.isEmpty())
        return;
    Database* db = open(OpenFor::transaction);
    if (!db) {
        for (const QString& token : tokens)
            (this->*steps.inMemory)(token, delivered);
        return;
    }
    try {
        LedgerTransaction transaction(*this, *db);
        for (const QString& token : tokens)
            (this->*steps.row)(*db, token, delivered);
        transaction.commit();
    } catch (const std::exception& error) {
        notificationConsole(withReason ? unavailable + QString::fromUtf8(error.what()) : unavailable);
    }
}

void PushRequestStore::finishAlerts(const QStringList& tokens, bool delivered)
{
    finishEach(tokens, delivered, {&PushRequestStore::finishAlertInMemory, &PushRequestStore::finishRow},
        u"[PushAlert] completion unavailable"_s, false);
}

bool PushRequestStore::canUpdateClaim(const QString& roomId, const QString& eventId, bool allowPending)
{
    if (roomId.isEmpty() || eventId.isEmpty())
        return false;
    const QString scope = NotificationHashes::scopeHash(kUnknownOwner, roomId, eventId);
    Database* db = open();
    if (!db) {
        if (const MemoryClaim* claim = memoryClaim(scope)) {
            if (claim->state == kShown)
                return true;
            if (claim->state == kPending)
                return allowPending;
            return false;
        }
        for (const QString& other : std::as_const(memoryOrder_)) {
            const MemoryClaim& claim = memory_[other];
            if (claim.roomId != roomId || claim.eventId != eventId)
                continue;
            if (claim.state == kTombstone)
                return false;
            if (claim.state == kShown || (allowPending && claim.state == kPending))
                return true;
        }
        return false;
    }
    try {
        auto select = db->prepare(u"SELECT state FROM push_alert_claims WHERE scope_hash = ?1 OR "
                                  "(room_id = ?2 AND event_id = ?3) ORDER BY created_at_ms DESC"_s);
        select.bind(1, scope).bind(2, roomId).bind(3, eventId);
        bool any = false;
        bool allowed = false;
        while (select.step()) {
            any = true;
            const QString state = select.columnText(0);
            if (state == kTombstone)
                return false;
            if (state == kShown || (allowPending && state == kPending))
                allowed = true;
        }
        return any && allowed;
    } catch (const std::exception&) {
        return false;
    }
}

bool PushRequestStore::isClaimedBySummary(const QString& roomId, const QString& eventId,
    const std::optional<QString>& ownerUserId)
{
    if (roomId.isEmpty() || eventId.isEmpty())
        return false;
    NotificationDiagnostics::record(eventId, u"main"_s, roomId, u"summary_ownership"_s,
        {.owner = ownerUserId, .decision = std::nullopt, .delivered = std::nullopt});
    QStringList scopes{NotificationHashes::scopeHash(kUnknownOwner, roomId, eventId)};
    if (ownerUserId && !ownerUserId->isEmpty())
        scopes << NotificationHashes::scopeHash(*ownerUserId, roomId, eventId);
    Database* db = open();
    if (!db) {
        for (const QString& scope : scopes) {
            if (const MemoryClaim* claim = memoryClaim(scope); claim && claim->state != kFailed)
                return true;
        }
        return false;
    }
    try {
        for (const QString& scope : scopes) {
            auto select = db->prepare(u"SELECT state FROM push_alert_claims WHERE scope_hash = ?1"_s);
            select.bind(1, scope);
            if (select.step() && isBlocking(select.columnText(0)))
                return true;
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<QString> PushRequestStore::summaryClaimState(const QString& roomId, const QString& eventId)
{
    const QString scope = NotificationHashes::scopeHash(kUnknownOwner, roomId, eventId);
    Database* db = open();
    if (!db) {
        if (const MemoryClaim* claim = memoryClaim(scope))
            return claim->state;
        for (const QString& other : std::as_const(memoryOrder_)) {
            const MemoryClaim& claim = memory_[other];
            if (claim.roomId == roomId && claim.eventId == eventId)
                return claim.state;
        }
        return std::nullopt;
    }
    try {
        auto select = db->prepare(u"SELECT state FROM push_alert_claims WHERE scope_hash = ?1 OR "
                                  "(room_id = ?2 AND event_id = ?3) ORDER BY CASE state WHEN 'tombstone' THEN 0 "
                                  "WHEN 'shown' THEN 1 WHEN 'pending' THEN 2 ELSE 3 END LIMIT 1"_s);
        select.bind(1, scope).bind(2, roomId).bind(3, eventId);
        if (select.step())
            return select.columnText(0);
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void PushRequestStore::tombstoneAlerts(const std::optional<QString>& eventId, const std::optional<QString>& roomId)
{
    const bool hasEvent = eventId && !eventId->isEmpty();
    const bool hasRoom = roomId && !roomId->isEmpty();
    Database* db = open(OpenFor::transaction);
    if (!db) {
        if (hasEvent) {
            bool matched = false;
            for (const QString& scope : std::as_const(memoryOrder_)) {
                MemoryClaim& claim = memory_[scope];
                if (claim.eventId != *eventId)
                    continue;
                if (roomId && claim.roomId != *roomId)
                    continue;
                claim.state = kTombstone;
                matched = true;
            }
            if (!matched) {
                const QString room = roomId.value_or(QString());
                const QString scope = NotificationHashes::scopeHash(kUnknownOwner, room, *eventId);
                if (!memory_.contains(scope))
                    memoryOrder_.append(scope);
                memory_[scope] = MemoryClaim{kTombstone, *eventId, room, QString()};
            }
            return;
        }
        for (const QString& scope : std::as_const(memoryOrder_)) {
            MemoryClaim& claim = memory_[scope];
            if (!hasRoom || claim.roomId == *roomId)
                claim.state = kTombstone;
        }
        return;
    }
    try {
        const qint64 now = clock_();
        LedgerTransaction transaction(*this, *db);
        const auto placeholder = [&](const QString& room) {
            auto insert = db->prepare(u"INSERT OR IGNORE INTO push_alert_claims (scope_hash, event_id, room_id, state, "
                                      "producer, owner_hash, attempts, created_at_ms) VALUES "
                                      "(?1, ?2, ?3, 'tombstone', 'summary', NULL, 1, ?4)"_s);
            insert.bind(1, NotificationHashes::scopeHash(kUnknownOwner, room, *eventId)).bind(2, *eventId)
                .bind(3, room).bind(4, now);
            insert.step();
        };
        if (hasEvent && hasRoom) {
            auto update = db->prepare(u"UPDATE push_alert_claims SET state = 'tombstone' WHERE (event_id = ?1 AND "
                                      "room_id = ?2) OR scope_hash = ?3"_s);
            update.bind(1, *eventId).bind(2, *roomId).bind(3,
                NotificationHashes::scopeHash(kUnknownOwner, *roomId, *eventId));
            update.step();
            if (db->changes() == 0)
                placeholder(*roomId);
        } else if (hasEvent) {
            auto update = db->prepare(u"UPDATE push_alert_claims SET state = 'tombstone' WHERE event_id = ?1"_s);
            update.bind(1, *eventId);
            update.step();
            if (db->changes() == 0)
                placeholder(QString());
        } else if (hasRoom) {
            auto update = db->prepare(u"UPDATE push_alert_claims SET state = 'tombstone' WHERE room_id = ?1"_s);
            update.bind(1, *roomId);
            update.step();
        } else {
            db->execute(u"UPDATE push_alert_claims SET state = 'tombstone'"_s);
        }
        transaction.commit();
    } catch (const std::exception&) {
        // A ledger that cannot be written grants no later claim either.
    }
}

std::optional<QString> PushRequestStore::promotionInMemory(const QString& roomId, const QString& eventId,
    const QString& ownerUserId)
{
    const QString scope = NotificationHashes::scopeHash(u"main:"_s + ownerUserId, roomId, eventId);
    for (const QString& other : std::as_const(memoryOrder_)) {
        const MemoryClaim& claim = memory_[other];
        if (claim.roomId == roomId && claim.eventId == eventId && claim.state == kTombstone)
            return std::nullopt;
    }
    if (const MemoryClaim* claim = memoryClaim(scope); claim && claim->state == kShown)
        return std::nullopt;
    return pendInMemory(scope, eventId, roomId);
}

std::optional<QString> PushRequestStore::promotionRow(Database& db, const QString& roomId, const QString& eventId,
    const QString& ownerUserId, qint64 now, bool unlessHeldBySummary)
{
    const QString scope = NotificationHashes::scopeHash(u"main:"_s + ownerUserId, roomId, eventId);
    // The background handler's claim of the event is one of its rows (its scope names no owner); hashed only
    // when the event has rows, which a new event has not.
    std::optional<QString> summaryScope;
    {
        auto select = db.prepare(u"SELECT scope_hash, state FROM push_alert_claims WHERE room_id = ?1 AND "
                                 "event_id = ?2"_s);
        select.bind(1, roomId).bind(2, eventId);
        bool anyRow = false;
        while (select.step()) {
            anyRow = true;
            const QString state = select.columnText(1);
            const QString rowScope = select.columnText(0);
            if (state == kTombstone || (rowScope == scope && state == kShown))
                return std::nullopt;
            if (!unlessHeldBySummary || !isBlocking(state))
                continue;
            if (!summaryScope)
                summaryScope = NotificationHashes::scopeHash(kUnknownOwner, roomId, eventId);
            if (rowScope == *summaryScope)
                return std::nullopt;
        }
        if (anyRow) {
            claimedAlone_.remove(scope);
        } else {
            // Bounded: a claim never finished must not keep its scope for ever (forgotten, it costs the
            // finish a lookup, nothing else).
            if (claimedAlone_.size() >= kMaxClaims)
                claimedAlone_.clear();
            claimedAlone_.insert(scope);
        }
    }
    auto insert = db.prepare(u"INSERT OR REPLACE INTO push_alert_claims (scope_hash, event_id, room_id, state, "
                             "producer, owner_hash, attempts, created_at_ms) VALUES "
                             "(?1, ?2, ?3, 'pending', 'rich', ?4, 1, ?5)"_s);
    insert.bind(1, scope).bind(2, eventId).bind(3, roomId).bind(4, NotificationHashes::ownerHash(ownerUserId));
    insert.bind(5, now);
    insert.step();
    return u"%1:1:%2"_s.arg(scope).arg(now);
}

std::optional<QString> PushRequestStore::beginPromotionClaim(const QString& roomId, const QString& eventId,
    const QString& ownerUserId)
{
    if (roomId.isEmpty() || eventId.isEmpty() || ownerUserId.isEmpty())
        return std::nullopt;
    Database* db = open(OpenFor::transaction);
    if (!db)
        return promotionInMemory(roomId, eventId, ownerUserId);
    try {
        LedgerTransaction transaction(*this, *db);
        std::optional<QString> token = promotionRow(*db, roomId, eventId, ownerUserId, clock_(), false);
        transaction.commit();
        return token;
    } catch (const std::exception& error) {
        notificationConsole(u"[PushAlert] beginPromotionClaim unavailable: "_s + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

QList<std::optional<QString>> PushRequestStore::beginMainClaims(const QList<OwnedAlertTarget>& targets)
{
    QList<std::optional<QString>> tokens(targets.size());
    const auto valid = [](const OwnedAlertTarget& target) {
        return !target.roomId.isEmpty() && !target.eventId.isEmpty() && !target.ownerUserId.isEmpty();
    };
    if (targets.isEmpty())
        return tokens;
    Database* db = open(OpenFor::transaction);
    if (!db) {
        for (qsizetype i = 0; i < targets.size(); ++i) {
            const OwnedAlertTarget& target = targets[i];
            if (!valid(target))
                continue;
            tokens[i] = promotionInMemory(target.roomId, target.eventId, target.ownerUserId);
            if (tokens[i] && isClaimedBySummary(target.roomId, target.eventId, std::nullopt)) {
                finishPromotionInMemory(*tokens[i], false);
                tokens[i].reset();
            }
        }
        return tokens;
    }
    try {
        // One transaction for the whole burst, as for the background handler's claims: each claim is still
        // checked and written atomically against the other context, and the burst pays for one commit.
        const qint64 now = clock_();
        LedgerTransaction transaction(*this, *db);
        for (qsizetype i = 0; i < targets.size(); ++i) {
            const OwnedAlertTarget& target = targets[i];
            if (!valid(target))
                continue;
            NotificationDiagnostics::record(target.eventId, u"main"_s, target.roomId, u"summary_ownership"_s,
                {.owner = std::nullopt, .decision = std::nullopt, .delivered = std::nullopt});
            tokens[i] = promotionRow(*db, target.roomId, target.eventId, target.ownerUserId, now, true);
        }
        transaction.commit();
        return tokens;
    } catch (const std::exception& error) {
        notificationConsole(u"[PushAlert] beginPromotionClaim unavailable: "_s + QString::fromUtf8(error.what()));
        return QList<std::optional<QString>>(targets.size());
    }
}

void PushRequestStore::finishPromotionInMemory(const QString& token, bool delivered)
{
    const QString scope = splitToken(token).scope;
    MemoryClaim* claim = memoryClaim(scope);
    if (!claim || claim->state != kPending || claim->token != token)
        return;
    if (!delivered) {
        forgetMemoryClaim(scope);
        return;
    }
    claim->state = kShown;
    const QString roomId = claim->roomId;
    const QString eventId = claim->eventId;
    const QStringList order = memoryOrder_;
    for (const QString& other : order) {
        const MemoryClaim& candidate = memory_[other];
        if (other != scope && candidate.roomId == roomId && candidate.eventId == eventId
            && candidate.state != kTombstone)
            forgetMemoryClaim(other);
    }
}

void PushRequestStore::finishPromotionRow(Database& db, const QString& token, bool delivered)
{
    const QString scope = splitToken(token).scope;
    const bool alone = claimedAlone_.remove(scope);
    if (delivered && alone) {
        auto shown = db.prepare(u"UPDATE push_alert_claims SET state = 'shown' WHERE scope_hash = ?1 AND "
                                "state = 'pending'"_s);
        shown.bind(1, scope);
        shown.step();
        return;
    }
    if (!delivered) {
        auto drop = db.prepare(u"DELETE FROM push_alert_claims WHERE scope_hash = ?1 AND state = 'pending'"_s);
        drop.bind(1, scope);
        drop.step();
        return;
    }
    auto select = db.prepare(u"SELECT room_id, event_id, owner_hash FROM push_alert_claims WHERE scope_hash = ?1"_s);
    select.bind(1, scope);
    if (!select.step())
        return;
    const QString roomId = select.columnText(0);
    const QString eventId = select.columnText(1);
    const bool hasOwner = !select.isNull(2);
    const QString ownerHash = select.columnText(2);
    select.reset();
    auto shown = db.prepare(u"UPDATE push_alert_claims SET state = 'shown' WHERE scope_hash = ?1 AND "
                            "state = 'pending'"_s);
    shown.bind(1, scope);
    shown.step();
    if (roomId.isEmpty() || eventId.isEmpty())
        return;
    auto drop = db.prepare(u"DELETE FROM push_alert_claims WHERE room_id = ?1 AND event_id = ?2 AND "
                           "producer = 'summary' AND state != 'tombstone' AND "
                           "(?3 IS NULL OR owner_hash IS NULL OR owner_hash = ?3)"_s);
    drop.bind(1, roomId).bind(2, eventId);
    if (hasOwner)
        drop.bind(3, ownerHash);
    else
        drop.bind(3, nullptr);
    drop.step();
}

void PushRequestStore::finishPromotionClaim(const QString& token, bool delivered)
{
    finishPromotionClaims({token}, delivered);
}

void PushRequestStore::finishPromotionClaims(const QStringList& tokens, bool delivered)
{
    finishEach(tokens, delivered, {&PushRequestStore::finishPromotionInMemory, &PushRequestStore::finishPromotionRow},
        u"[PushAlert] finishPromotionClaim unavailable: "_s, true);
}

void PushRequestStore::finishPromotionClaimsLater(const QStringList& tokens)
{
    if (tokens.isEmpty())
        return;
    // Claims taken while the file was closed live in memory, where finishing costs nothing.
    if (!db_ || !db_->isOpen()) {
        finishPromotionClaims(tokens, true);
        return;
    }
    laterFinishes_ += tokens;
}

void PushRequestStore::flushFinishes()
{
    if (laterFinishes_.isEmpty())
        return;
    Database* db = open(OpenFor::transaction);
    if (!db) {
        for (const QString& token : std::exchange(laterFinishes_, {}))
            finishPromotionInMemory(token, true);
        return;
    }
    try {
        LedgerTransaction transaction(*this, *db);
        transaction.commit();
    } catch (const std::exception& error) {
        // Given up, as a finish of their own would be: the claims stay pending, which still blocks their alerts.
        laterFinishes_.clear();
        notificationConsole(u"[PushAlert] finishPromotionClaim unavailable: "_s + QString::fromUtf8(error.what()));
    }
}

void PushRequestStore::clearAll()
{
    laterFinishes_.clear();
    claimedAlone_.clear();
    memory_.clear();
    memoryOrder_.clear();
    Database* db = open();
    if (!db)
        return;
    try {
        db->execute(u"DELETE FROM push_requests"_s);
    } catch (const std::exception&) {
    }
    try {
        db->execute(u"DELETE FROM push_alert_claims"_s);
    } catch (const std::exception&) {
    }
}

} // namespace zv
