#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>

namespace matrix {
class Client;
}

namespace zv {

// What the Matrix session asks of the subsystems around it when a session starts, syncs, changes account or
// ends: notification settings and push, the upload journal, the local caches of decrypted messages, media
// and thread read markers, calls, the room service, connectivity and new-device alerts.
// Each subsystem plugs in by overriding what it serves; every operation does nothing until then. The session
// catches and logs what an operation throws, so a failing subsystem never stops a sign-in or a sign-out.
class MatrixSessionHooks
{
public:
    virtual ~MatrixSessionHooks();

    // -- per-user settings and local caches --
    virtual QCoro::Task<void> loadNotificationSettings(QString userId);
    // A function yielding the signed-in user id (empty when none), for stores that key their data by user.
    virtual void setCurrentUserSource(std::function<QString()> currentUserId);
    virtual QCoro::Task<void> purgeExpiredUploads();
    virtual QCoro::Task<void> clearUploadJournal(QString userId);
    // userId empty: every user's data.
    virtual QCoro::Task<void> clearDecryptedMessages(QString userId);
    virtual QCoro::Task<void> clearMediaCache(QString userId);
    virtual QCoro::Task<void> clearThreadReadMarkers(QString userId);
    virtual void resetThreadReadState();

    // -- notifications and push --
    virtual QCoro::Task<void> clearConversationHistory(QString userId);
    virtual QCoro::Task<void> registerMatrixPusher(matrix::Client* client);
    virtual QCoro::Task<void> unregisterMatrixPusher(matrix::Client* client);
    virtual QCoro::Task<void> clearNotificationContext();

    // -- calls and rooms --
    // Hangs up and ends every call.
    virtual QCoro::Task<void> endAllCalls();
    virtual void resetRoomService(bool rebindListeners);
    virtual void autoSyncMyPublicWall();

    // -- connectivity and new-device alerts --
    virtual void reportSyncSuccess();
    virtual void reportSyncError(std::exception_ptr error);
    virtual QCoro::Task<void> checkNewDevices(matrix::Client* client);
};

} // namespace zv
