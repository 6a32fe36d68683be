#pragma once

#include "core/matrix/rooms/key_backup_single_flight.h"
#include "core/matrix/rooms/message_kinds.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/rooms/timeline_key_manager.h"

#include <nlohmann/json.hpp>

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Client;
}

namespace zv {

class KeyedWorkQueue;

// The automatic healing of undecryptable messages of open rooms. After each timeline rebuild it looks at the
// room's newest 30 events: for each undecryptable one it fetches the session's key from the online key backup
// (once per 12 s per session, skipping integrity failures), loads the room's keys from the backup (once per
// 30 s per room), warns once per room, starts the session repair for mismatched session configurations and
// asks for another rebuild 1.2 s later. Requests and loads run on a keyed work queue (two at a time, the open
// rooms first) that waits while the user's own message is sent or a device verification runs.
//
// Failed requests back off per key: 5, 10, 20, 40, then 60 s; a key the backup confirmed missing (404 for it,
// nothing else) waits 600 s. A new backup version or session clears every back-off.
//
// Every step re-checks the recovery generation (raised by reset() and by a manual key restore), the session
// generation and the client, so results that arrive after an account switch or during a manual restore are
// dropped. Nothing here throws into the rebuild. Main thread only.
class TimelineKeyRecovery
{
public:
    static constexpr int kScanWindow = 30;
    static constexpr std::chrono::milliseconds kRequestThrottle{12'000};
    static constexpr std::chrono::milliseconds kBackupLoadThrottle{30'000};
    static constexpr std::chrono::milliseconds kRetryDelay{1'200};
    static constexpr std::chrono::milliseconds kMissingKeyDelay{600'000};
    static constexpr int kMaxFailureRecords = 2000;

    // What the recovery reads of the room service; every function is set.
    struct Host
    {
        std::function<qint64()> sessionGeneration;
        std::function<matrix::Client*()> currentClient;
        // The room is the open room or has an open timeline: its work goes first.
        std::function<bool(const QString& roomId)> isPriorityRoom;
        std::function<bool(const QString& roomId)> hasOpenTimeline;
        // A coalesced rebuild of the room.
        std::function<void(const QString& roomId)> requestPass;
        // The foreground-send count is above 0.
        std::function<bool()> hasForegroundSends;
        // The room's key manager; null without encryption or without the room.
        std::function<std::shared_ptr<TimelineKeyManager>(const QString& roomId)> keyManager;
        // Whether a device verification runs for the client (false when there is no engine).
        std::function<bool(matrix::Client*)> hasActiveVerification;
        // The repair of mismatched session configurations; empty when there is no engine.
        std::function<QCoro::Task<int>(QString roomId)> repairSessions;
    };

    // One event among a room's newest: its type and content, and whether its body is undecryptable (the
    // decrypted-body cache holds no readable text for it, and its body is undecryptable or its message type is
    // "m.bad.encrypted").
    struct Event
    {
        QString eventId;
        QString type;
        nlohmann::json content;
        bool undecryptable = false;
    };

    // A failure record of one request key.
    struct FailureRecord
    {
        int failures = 0;
        QDateTime until;
    };

    TimelineKeyRecovery(Host host, std::shared_ptr<RoomServiceClock> clock);
    ~TimelineKeyRecovery();

    // The recovery pass over the room's events, newest first. Never throws.
    void autoRequestKeysForUndecryptedMessages(const QString& roomId, const std::vector<Event>& newestFirst);
    // Runs a room backup load on the queue (one per room at a time); a failure reaches the caller.
    QCoro::Task<void> loadAutomaticRoomKeysFromBackup(QString roomId, std::function<QCoro::Task<void>()> loader);

    // Suspends automatic recovery for a manual key restore, cancels queued work and forgets scheduled keys,
    // then waits at most 4 s for running requests and loads.
    QCoro::Task<void> beginAutomaticKeyRestore();
    void finishAutomaticKeyRestore();
    // Account reset: cancels all work and timers, clears every table, raises the recovery generation.
    void reset();
    // The send path's count of sends in flight went down: let paused work go on.
    void drainQueue();

    static DecryptionFailureKind decryptionFailureKindFromContent(const nlohmann::json& content);
    static bool isSessionConfigMismatch(const QString& text);
    // "backup-session:<room id>|<session id>".
    static QString automaticBackupSessionKey(const QString& roomId, const QString& sessionId);

    // Records a failed attempt of the key (confirmed missing: the backup said it has no such key).
    void recordAutomaticKeyFailure(const QString& key, bool confirmedMissing);
    // A new session generation or backup version drops every failure record.
    void refreshAutomaticKeyFailureContext(const std::optional<QString>& version);
    std::optional<FailureRecord> failureRecord(const QString& key) const;
    bool automaticKeyBackupPaused() const;
    bool isSuspended() const { return suspended_; }
    bool isWarned(const QString& roomId) const { return warnedRooms_.contains(roomId); }
    bool hasRetryTimer(const QString& roomId) const;
    // Cancels the room's pending decryption retry (its timeline was closed).
    void cancelRetryTimer(const QString& roomId);
    // The session's keys arrived: its failure record and the time of its last automatic request are forgotten.
    void automaticSessionKeyReceived(const QString& roomId, const QString& sessionId);

private:
    QCoro::Task<void> scheduleAutomaticKeyRequest(QString roomId, QString sessionId, QString senderKey,
        std::shared_ptr<TimelineKeyManager> keys);
    QCoro::Task<bool> runKeyRequest(QString roomId, QString sessionId, QString senderKey,
        std::shared_ptr<TimelineKeyManager> keys, int recoveryGeneration, qint64 scheduledSessionGeneration,
        matrix::Client* client);
    QCoro::Task<void> repairSessionConfigsInBackground(QString roomId);
    QCoro::Task<void> trackPending(QCoro::Task<void> work);
    void scheduleAutoDecryptionRetry(const QString& roomId);
    KeyedWorkQueue& queue();

    Host host_;
    std::shared_ptr<RoomServiceClock> clock_;
    std::unique_ptr<KeyedWorkQueue> queue_;
    KeyBackupSingleFlight singleFlight_;
    QHash<QString, QDateTime> requestThrottle_;
    QHash<QString, QDateTime> backupLoadThrottle_;
    QSet<QString> warnedRooms_;
    QHash<QString, std::shared_ptr<RoomServiceTimer>> retryTimers_;
    QSet<QString> scheduledRequestKeys_;
    QHash<QString, FailureRecord> failureRecords_;
    QStringList failureOrder_;
    std::optional<qint64> contextGeneration_;
    std::optional<QString> contextVersion_;
    int recoveryGeneration_ = 0;
    bool suspended_ = false;
    // Requests and loads still running (counted for the wait of a manual restore).
    std::shared_ptr<int> pending_ = std::make_shared<int>(0);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
