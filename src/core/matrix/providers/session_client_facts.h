#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace matrix {
class Client;
}

namespace zv {

class MatrixSessionAccess;

// What screens read of a session's client without reaching into the Matrix layer: whom it is signed in as, on
// which homeserver, whether it still holds a token, and when its sync loop settles a cycle. A null client
// reads as nobody.
struct ClientIdentity {
    QString userId;
    QString deviceId;
    QUrl homeserver;
    bool hasAccessToken = false;

    bool operator==(const ClientIdentity&) const = default;
};

ClientIdentity clientIdentity(const matrix::Client* client);
// The identity of the session's current client; nobody without a session or a client.
ClientIdentity currentClientIdentity(const MatrixSessionAccess* session);

// The client as the QObject it is, for a QPointer that notices when it is deleted; null for null.
QObject* clientObject(matrix::Client* client);

// Calls `onSettled` in `context` after every sync cycle of the client that finished or failed, until the
// connection is disconnected or either object goes. An empty connection for a null client.
QMetaObject::Connection onSyncCycleSettled(matrix::Client* client, QObject* context, std::function<void()> onSettled);

} // namespace zv
