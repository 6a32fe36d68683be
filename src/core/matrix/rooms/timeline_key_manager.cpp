#include "core/matrix/rooms/timeline_key_manager.h"

#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"

#include <QPointer>

namespace zv {

namespace {

class BackupKeyManager final : public TimelineKeyManager
{
public:
    BackupKeyManager(matrix::Client& client, matrix::e2ee::BackupManager& backup)
        : client_(&client)
        , backup_(&backup)
    {
    }

    QCoro::Task<void> requestSessionFromBackup(QString roomId, QString sessionId, QString /*senderKey*/,
        QVariant requestContext) override
    {
        QPointer<matrix::e2ee::BackupManager> backup = backup_;
        if (!backup || !backup->canRestore())
            co_return;
        co_await backup->restoreSession(roomId, sessionId, requestContext);
    }

    QCoro::Task<std::optional<QString>> currentBackupVersion() override
    {
        QPointer<matrix::e2ee::BackupManager> backup = backup_;
        if (!backup)
            co_return std::nullopt;
        const auto version = co_await backup->currentVersion();
        if (!version)
            co_return std::nullopt;
        co_return version->version;
    }

    std::optional<qint64> firstKnownIndex(const QString& roomId, const QString& sessionId) const override
    {
        if (!client_ || !client_->isLogged())
            return std::nullopt;
        const auto record = client_->store().crypto().inboundGroupSession(roomId, sessionId);
        if (!record)
            return std::nullopt;
        return record->firstKnownIndex;
    }

    QCoro::Task<void> loadRoomKeys(QString roomId) override
    {
        QPointer<matrix::e2ee::BackupManager> backup = backup_;
        if (!backup || !backup->canRestore())
            co_return;
        co_await backup->restoreRoom(roomId);
    }

    bool isBackupKeyCached() const override { return backup_ && backup_->canRestore(); }

private:
    QPointer<matrix::Client> client_;
    QPointer<matrix::e2ee::BackupManager> backup_;
};

} // namespace

std::shared_ptr<TimelineKeyManager> makeBackupKeyManager(matrix::Client& client, matrix::e2ee::BackupManager& backup)
{
    return std::make_shared<BackupKeyManager>(client, backup);
}

} // namespace zv
