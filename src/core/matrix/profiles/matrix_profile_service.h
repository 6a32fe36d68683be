#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "core/matrix/profiles/profile_session.h"
#include "platform/matrix/api/profile_api.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace matrix {
class Api;
class Client;
}

namespace zv {

class ViewerPeerIdentityStore;

// People as screens show them: the signed-in user's profile (with an in-memory copy), any user's profile,
// user search, changes of the own name and picture, uploads, and download addresses of "mxc://" media.
// Profiles combine the server's profile, the member state of the rooms the client holds and the identities
// the viewer saw earlier, in that order; reading never fails on network errors. Main thread only.
class MatrixProfileService
{
public:
    struct Dependencies
    {
        std::shared_ptr<ProfileSession> session;
        // null: ViewerPeerIdentityStore::instance()
        ViewerPeerIdentityStore* identities = nullptr;
        // The organisation's default homeserver (a deployment setting): media addresses without a client and
        // guessed user ids in search.
        QUrl defaultHomeserverUrl;
    };

    explicit MatrixProfileService(Dependencies dependencies);
    ~MatrixProfileService();
    MatrixProfileService(const MatrixProfileService&) = delete;
    MatrixProfileService& operator=(const MatrixProfileService&) = delete;

    // The own profile, or none when not signed in; it becomes the cached one.
    QCoro::Task<std::optional<MatrixProfile>> getCurrentUserProfile();
    // The cached own profile when it belongs to the signed-in user; no request.
    std::optional<MatrixProfile> cachedCurrentUserProfile() const;
    // The server's raw profile of the own user; none when not signed in or on a failure.
    QCoro::Task<std::optional<matrix::Profile>> getCurrentProfile();
    // Any user's profile; never fails. `unavailable` when the server has no valid profile of a user the viewer
    // remembers, or when the request fails.
    QCoro::Task<MatrixProfile> getUserProfile(QString userId);

    // Throw MatrixServiceError "Not logged in" without a signed-in client, and the server's error.
    QCoro::Task<void> updateDisplayName(QString name);
    QCoro::Task<void> updateAvatar(QByteArray bytes, QString fileName);
    // The new content's "mxc://" identifier.
    QCoro::Task<QString> uploadFile(QByteArray bytes, QString fileName);

    // The exact id, the server's user directory, the members of the rooms the client holds and a guessed id
    // on this server, without the signed-in user and without repeats; avatars stay "mxc://". Throws
    // MatrixServiceError "Not logged in" without a signed-in client; other failures only shorten the list.
    QCoro::Task<QList<MatrixProfile>> searchUsers(QString query);

    // The download address of an "mxc://" identifier on the client's homeserver (the default one without a
    // client): the authenticated media API when the server advertises it, which needs the access token, else
    // the plain media API. None gives an empty text, other text comes back unchanged, and a malformed
    // identifier gives an empty text.
    QString mxcToHttpUrl(const std::optional<QString>& mxc) const;
    // The same, trimmed; none when empty.
    std::optional<QString> mxcToNullableHttpUrl(const std::optional<QString>& mxc) const;

    // The text before the first colon, without at signs.
    static QString localPart(const QString& userId);

private:
    matrix::Client* signedInClient() const;
    matrix::Client& requireSignedIn() const;
    ViewerPeerIdentityStore& identities() const;
    const matrix::Api* addressApi() const;
    // Asks the server which versions it speaks once, so that media addresses pick the right API.
    static QCoro::Task<void> learnVersions(std::shared_ptr<matrix::Api> api);
    QCoro::Task<QString> upload(matrix::Client& client, QByteArray bytes, QString fileName);

    Dependencies dependencies_;
    std::optional<MatrixProfile> cachedProfile_;
    mutable std::unique_ptr<matrix::Api> defaultApi_;
};

} // namespace zv
