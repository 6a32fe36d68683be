#pragma once

#include "core/notifications/background/notification_hashes.h"
#include "platform/db/database.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace zv {

namespace platform {
class DatabaseFactory;
class PreferencesService;
} // namespace platform

enum class PushRequestStatus { pending, success, failed };

QString toString(PushRequestStatus status);
// An unknown or missing name reads as pending.
PushRequestStatus pushRequestStatusFromValue(const QString& name);

// One row of the push queue: what arrived for whom.
struct PushRequest
{
    QString eventId;
    QString roomId;
    QString userId;
    PushRequestStatus status = PushRequestStatus::pending;
    qint64 retries = 0;
    qint64 pushedAtMs = 0;

    nlohmann::json toRow() const;
    // None when event_id, room_id or user_id is missing, not text or empty.
    static std::optional<PushRequest> fromRow(const nlohmann::json& row);
    QString toString() const;

    bool operator==(const PushRequest&) const = default;
};

// One event a push names.
struct AlertTarget
{
    QString roomId;
    QString eventId;
};

// One event the main context announces, for the account it is shown to.
struct OwnedAlertTarget
{
    QString roomId;
    QString eventId;
    QString ownerUserId;
};

// The push queue database "vanu_push_queue.db" with the alert-claim ledger, shared by the main context and the
// background push context. Each context holds its own instance, its own connection and its own in-memory
// fallback, and nothing else is shared: before either context raises an operating-system alert for an event it
// claims the event here, and a live claim of the other context or a tombstone stops the second alert.
// The check and the write of a claim run in one SQLite transaction, so they are atomic against the other
// context. No operation throws: a failure answers the operation's empty result and prints a console line.
// When the file cannot be opened, claims live in memory for this context only (tokens of two parts) and the
// next operation tries the file again. One thread at a time.
class PushRequestStore
{
public:
    static constexpr int kSchemaVersion = 3;
    static constexpr int kMaxClaims = 4096;
    static constexpr qint64 kClaimLifetimeMs = 604'800'000; // 7 days
    static inline const QString kFileName = QStringLiteral("vanu_push_queue.db");
    static inline const QString kActiveUserKey = QStringLiteral("vanu_push_queue_active_user");

    // The file under `directory`; a null factory opens through the registered one.
    PushRequestStore(QString directory, std::shared_ptr<platform::DatabaseFactory> factory,
        std::shared_ptr<platform::PreferencesService> preferences, NotificationClock clock = systemNowMs);
    ~PushRequestStore();

    bool enqueue(const QString& eventId, const QString& roomId, const QString& userId);
    // The requests of a burst of pushes for one user, in one transaction; how many were written.
    int enqueueAll(const QList<AlertTarget>& targets, const QString& userId);
    // The stored push requests (for diagnostics and tests), oldest first.
    QList<PushRequest> requests();

    std::optional<QString> readActiveUser() const;
    void rememberActiveUser(const std::optional<QString>& userId);

    std::optional<QString> claimAlert(const QString& owner, const QString& eventId, const QString& roomId,
        const QString& producer = QStringLiteral("summary"));
    std::optional<QString> claimUnknownAlert(const QString& roomId, const QString& eventId);
    // claimUnknownAlert for each event of a burst, in one transaction; a token or none per target, in order.
    QList<std::optional<QString>> claimUnknownAlerts(const QList<AlertTarget>& targets);
    void finishAlert(const QString& token, bool delivered);
    // finishAlert for each token, in one transaction.
    void finishAlerts(const QStringList& tokens, bool delivered);
    void finishUnknownAlert(const QString& token, bool delivered) { finishAlert(token, delivered); }
    bool canUpdateClaim(const QString& roomId, const QString& eventId, bool allowPending = false);
    bool isClaimedBySummary(const QString& roomId, const QString& eventId, const std::optional<QString>& ownerUserId);
    std::optional<QString> summaryClaimState(const QString& roomId, const QString& eventId);
    void tombstoneAlerts(const std::optional<QString>& eventId = std::nullopt,
        const std::optional<QString>& roomId = std::nullopt);
    std::optional<QString> beginPromotionClaim(const QString& roomId, const QString& eventId, const QString& ownerUserId);
    void finishPromotionClaim(const QString& token, bool delivered);
    // The main context's claims of a burst of events it announces, in one transaction: beginPromotionClaim for
    // each, except that an event the background handler's summary card holds gets none. A token or none per
    // target, in order.
    QList<std::optional<QString>> beginMainClaims(const QList<OwnedAlertTarget>& targets);
    // finishPromotionClaim for each token, in one transaction.
    void finishPromotionClaims(const QStringList& tokens, bool delivered);
    // finishPromotionClaims(tokens, true), written by this store's next transaction instead of one of its own:
    // the claims of shows that were answered one after the other are finished together with the next event's
    // claims. Every other operation of this store writes them first, so what it reads is final; the other context
    // reads them as pending meanwhile, which blocks its alert just as shown does. Until written, a crash leaves
    // them pending. flushFinishes() writes them at once.
    void finishPromotionClaimsLater(const QStringList& tokens);
    void flushFinishes();
    bool hasLaterFinishes() const { return !laterFinishes_.isEmpty(); }
    void clearAll();

    // Whether the file is open (false while this context works from memory).
    bool hasDatabase();
    QString databasePath() const;

private:
    struct MemoryClaim
    {
        QString state;
        QString eventId;
        QString roomId;
        QString token;
    };

    class LedgerTransaction;

    // How open() treats a change of the file's schema by another connection, and the finishes left for later.
    enum class OpenFor {
        // The ledger step and the finishes run at once, each in a statement or transaction of its own.
        read,
        // The caller's LedgerTransaction runs both.
        transaction,
    };
    platform::db::Database* open(OpenFor purpose = OpenFor::read);
    // The ledger step again, unless no connection changed the file's schema since it last ran.
    void refreshLedger(platform::db::Database& db);
    void createAlertLedger(platform::db::Database& db);
    // The steps of one operation inside a transaction the caller holds; they throw on a database error.
    bool enqueueRow(platform::db::Database& db, const QString& eventId, const QString& roomId, const QString& userId);
    void purgeExpiredClaims(platform::db::Database& db, qint64 nowMs);
    std::optional<QString> claimRow(platform::db::Database& db, const QString& owner, const QString& eventId,
        const QString& roomId, const QString& producer, qint64 now);
    void finishRow(platform::db::Database& db, const QString& token, bool delivered);
    void finishAlertInMemory(const QString& token, bool delivered);
    // How one kind of claim is finished, in the file and in memory.
    struct FinishSteps
    {
        void (PushRequestStore::*inMemory)(const QString& token, bool delivered);
        void (PushRequestStore::*row)(platform::db::Database& db, const QString& token, bool delivered);
    };
    // Finishes each token in one transaction; `unavailable` (with the error when `withReason`) is printed when
    // it fails.
    void finishEach(const QStringList& tokens, bool delivered, FinishSteps steps, const QString& unavailable,
        bool withReason);
    // The main context's pending claim of the event; none after a tombstone or its own shown claim, nor, when
    // asked, while the background handler's claim of the event is live.
    std::optional<QString> promotionRow(platform::db::Database& db, const QString& roomId, const QString& eventId,
        const QString& ownerUserId, qint64 now, bool unlessHeldBySummary);
    void finishPromotionRow(platform::db::Database& db, const QString& token, bool delivered);
    std::optional<QString> promotionInMemory(const QString& roomId, const QString& eventId, const QString& ownerUserId);
    void finishPromotionInMemory(const QString& token, bool delivered);
    // A pending claim of this context under `scope`; its token.
    QString pendInMemory(const QString& scope, const QString& eventId, const QString& roomId);
    std::optional<QString> claimInMemory(const QString& scope, const QString& eventId, const QString& roomId);
    // Scopes in insertion order.
    MemoryClaim* memoryClaim(const QString& scope);
    void forgetMemoryClaim(const QString& scope);

    QString directory_;
    std::shared_ptr<platform::DatabaseFactory> factory_;
    std::shared_ptr<platform::PreferencesService> preferences_;
    NotificationClock clock_;
    std::optional<platform::db::Database> db_;
    // The schema version the ledger step last ran at; -1 before it ran on this connection.
    qint64 ledgerSchemaVersion_ = -1;

    // Tokens of delivered shows whose claims the next transaction finishes.
    QStringList laterFinishes_;
    // Scopes of main claims taken while the event had no row at all: their delivery has no background claim to
    // drop, since the pending claim kept the background handler from adding one.
    QSet<QString> claimedAlone_;

    QHash<QString, MemoryClaim> memory_;
    QStringList memoryOrder_;
    qint64 sequence_ = 0;
};

} // namespace zv
