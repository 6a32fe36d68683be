#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

namespace matrix {
class Client;
}

namespace zv {

class MatrixSessionAccess;

// The Matrix session a piece of screen work started under: the client object, the session generation, and
// the client's user, device and homeserver at that moment. Work that finishes after the session changed
// (sign-out, another account, a new sign-in) asks it and drops its result.
class SessionOwnerCheck
{
public:
    SessionOwnerCheck() = default;
    static SessionOwnerCheck capture(MatrixSessionAccess* session);

    // True while the same client of the same generation still holds an access token for the captured user,
    // device and homeserver; always false when nothing signed in was captured.
    bool stillCurrent() const;
    const QString& userId() const { return userId_; }

private:
    QPointer<MatrixSessionAccess> session_;
    QPointer<QObject> client_;  // the client object, noticed when it goes
    qint64 generation_ = 0;
    QString userId_;
    QString deviceId_;
    QUrl homeserver_;
    bool captured_ = false;
};

} // namespace zv
