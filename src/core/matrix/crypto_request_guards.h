#pragma once

#include "platform/http/http_request.h"

#include <QString>

#include <stdexcept>

namespace zv {

// Raised by the session's request layer when the verification send guard refuses a to-device send; the
// request never reaches the network.
class VerificationSendRejected : public std::runtime_error
{
public:
    VerificationSendRejected()
        : std::runtime_error("Verification send rejected: empty encrypted recipient")
    {
    }
};

// What the session's request layer asks of the encryption engine before and after an encrypted to-device
// send of a verification. The run a request belongs to travels in its HttpRequest::context. Implemented by
// the encryption engine.
class VerificationSendGuard
{
public:
    virtual ~VerificationSendGuard() = default;

    // True when the request belongs to a verification start (its context carries the start's binding) and
    // its path is an encrypted to-device send.
    virtual bool requiresCheck(const platform::http::HttpRequest& request) const = 0;
    // Whether the send may go out with this body (JSON text). Requests that need no check are always allowed.
    virtual bool allows(const platform::http::HttpRequest& request, const QString& body) const = 0;
    // The server answered the request with this status.
    virtual void accepted(const platform::http::HttpRequest& request, int statusCode) = 0;
};

// Records the outcome of the key-backup fetches of one run of the encryption engine. The run ties its
// requests together through HttpRequest::context; a request outside any run is ignored. Implemented by the
// encryption engine.
class BackupRequestOutcomeSink
{
public:
    virtual ~BackupRequestOutcomeSink() = default;

    // The response headers of a key-backup GET arrived with this status.
    virtual void status(const platform::http::HttpRequest& request, int statusCode) = 0;
    // A key-backup GET failed to send, or its body failed.
    virtual void failed(const platform::http::HttpRequest& request) = 0;
};

} // namespace zv
