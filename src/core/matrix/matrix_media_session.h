#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace zv {

// What media views need of the Matrix service: whether a signed-in client is there, the homeserver it talks to
// and its access token. The token is only ever put on requests to that homeserver's own media paths.
class MatrixMediaSession
{
public:
    virtual ~MatrixMediaSession() = default;

    // A client exists and holds an access token.
    virtual bool isReady() const = 0;
    virtual std::optional<QUrl> homeserverUrl() const = 0;
    virtual std::optional<QString> accessToken() const = 0;
};

} // namespace zv
