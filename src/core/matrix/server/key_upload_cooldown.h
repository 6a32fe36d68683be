#pragma once

#include "platform/http/http_request.h"
#include "platform/http/http_response.h"
#include "platform/matrix/api/matrix_exception.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

// Why a key upload was answered locally.
enum class KeyUploadBlockKind {
    duplicateOtk,     // a cooldown after the server refused a one-time key as a duplicate
    inactiveSession,  // the request layer is closed or its session is no longer current
};

// "duplicateOtk", "inactiveSession".
QString toString(KeyUploadBlockKind kind);

// A key upload refused without sending: a rate-limit answer made locally (status 429, errcode
// "M_LIMIT_EXCEEDED", error "Local key-upload cooldown: <kind>; root unresolved", retry_after_ms the time left),
// so the Matrix client library treats it like the server's own rate limit.
class KeyUploadCooldownException : public matrix::MatrixException
{
public:
    KeyUploadCooldownException(KeyUploadBlockKind kind, qint64 remainingMs);

    KeyUploadBlockKind kind() const { return kind_; }

private:
    KeyUploadBlockKind kind_;
};

// Keeps the session from hammering POST /_matrix/client/v3/keys/upload after the server refused a one-time key
// as a duplicate: for 60 s every further upload of this session is refused locally. One per session request
// layer; main thread only.
class KeyUploadCooldown
{
public:
    static constexpr std::chrono::seconds kCooldown{60};
    // A 400 body larger than this is not looked at.
    static constexpr qsizetype kMaxKeptBody = 65536;

    // Time on a monotonic stopwatch started at construction.
    using Elapsed = std::function<std::chrono::microseconds()>;

    // isCurrentSession unset: always current. trustedHomeserver unset or yielding none: no request matches.
    // elapsed unset: a real stopwatch.
    KeyUploadCooldown(std::function<bool()> isCurrentSession, std::function<std::optional<QUrl>()> trustedHomeserver,
        Elapsed elapsed = {});

    // A POST to exactly /_matrix/client/v3/keys/upload on the trusted homeserver's origin.
    bool matches(const platform::http::HttpRequest& request) const;
    // Before a matching request goes out: throws KeyUploadCooldownException (inactiveSession when closed or the
    // session ended, duplicateOtk while a cooldown runs); logs the end of an expired cooldown and returns.
    void check();
    // The response of a matching request: a 400 comes back with a body that is watched for the duplicate
    // one-time-key error, which starts the cooldown once the body has been read to its end.
    platform::http::HttpStreamedResponse observe(platform::http::HttpStreamedResponse response);
    // Final: every later check throws inactiveSession, and no answer starts a cooldown.
    void close();

    bool isClosed() const;
    bool isCoolingDown() const;
    int suppressedCount() const;

private:
    struct State;
    class WatchedBody;

    std::shared_ptr<State> state_;
    std::function<std::optional<QUrl>()> trustedHomeserver_;
};

} // namespace zv
