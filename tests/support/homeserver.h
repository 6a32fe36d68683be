#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace zv::test {

// A user registered on the test homeserver, with the session its registration opened.
struct TestUser {
    QString userId;     // "@prefix-1a2b3c4d5e6f:localhost"
    QString localpart;  // "prefix-1a2b3c4d5e6f"
    QString password;
    QString accessToken;
    QString deviceId;
};

// The test homeserver of tests labelled "synapse": the fixture writes its base URL and registration secret
// into $ZV_TEST_HOMESERVER_DIR. Both throw std::runtime_error when the fixture is missing.
QUrl homeserverUrl();
QByteArray registrationSharedSecret();

// Registers a new user with a unique name starting with prefix and a random password, through the server's
// shared-secret registration (an admin when admin is true).
QCoro::Task<TestUser> registerUser(QString prefix, bool admin = false);

// A plain password login of `user`, as a script makes it: a new device of the account that uploads no keys.
// Answers the user with that device's id and access token.
QCoro::Task<TestUser> passwordLogin(TestUser user);

// Uploads `bytes` of `contentType` to the test homeserver's media store as `user`; answers the content URI.
QCoro::Task<QString> uploadMedia(const TestUser& user, QByteArray bytes, QByteArray contentType);

} // namespace zv::test
