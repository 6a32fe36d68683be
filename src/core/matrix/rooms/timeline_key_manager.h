#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace matrix {
class Client;
}
namespace matrix::e2ee {
class BackupManager;
}

namespace zv {

// What the automatic key recovery asks of a room's encryption: the online key backup and the inbound Megolm
// sessions the device holds. Never asks another device for a key.
class TimelineKeyManager
{
public:
    virtual ~TimelineKeyManager() = default;

    // Fetches one session's key from the online key backup only; nothing when the backup's decryption key is
    // not held here. `requestContext` goes on the backup request (it lets the caller see the server's answer).
    virtual QCoro::Task<void> requestSessionFromBackup(QString roomId, QString sessionId, QString senderKey,
        QVariant requestContext) = 0;
    // The server's current backup version; none when there is none.
    virtual QCoro::Task<std::optional<QString>> currentBackupVersion() = 0;
    // The first known message index of the inbound session held for the room and session; none without one.
    virtual std::optional<qint64> firstKnownIndex(const QString& roomId, const QString& sessionId) const = 0;
    // Loads every key of the room from the online key backup (nothing without the decryption key).
    virtual QCoro::Task<void> loadRoomKeys(QString roomId) = 0;
    // Whether the backup's decryption key is held here.
    virtual bool isBackupKeyCached() const = 0;
};

// Over the client's store and its online key backup manager; both must outlive the result's use (the caller
// re-checks its session before each use).
std::shared_ptr<TimelineKeyManager> makeBackupKeyManager(matrix::Client& client, matrix::e2ee::BackupManager& backup);

} // namespace zv
