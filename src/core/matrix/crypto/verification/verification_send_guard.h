#pragma once

#include "core/matrix/crypto_request_guards.h"

#include <QMetaType>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace zv {

// What a device-verification start tells the session's request layer about its encrypted to-device sends:
// the one device that must be able to read them, and whether the start still holds. Made per start and
// shared with its continuation; its flags change only through its start, its continuation and the request
// layer's calls for requests of that start.
struct VerificationSendBinding {
    QString userId;   // the target user (our own)
    QString deviceId; // the target device
    std::function<bool()> isCurrent;
    bool active = true;       // false after a time-out or failure: no guarded send passes any more
    bool sendAccepted = false; // a guarded send was answered with success
    bool resumed = false;      // a continuation of a paused start runs
    QSet<QString> guardedPaths; // paths that passed the target check (counted while resumed)
};

// The request context (HttpRequest::context) of the requests of one verification start.
struct VerificationSendContext {
    std::shared_ptr<VerificationSendBinding> binding;
};

// The encryption engine's check of encrypted to-device sends made for a verification start: a send whose
// ciphertext cannot be read by the target device never leaves the machine. A request finds its start's
// binding in its own context, so concurrent starts each see only their own; a request without one (any other
// send) passes unchecked.
class BoundVerificationSendGuard final : public VerificationSendGuard
{
public:
    // The context to put on the requests of a start with this binding.
    static QVariant contextFor(std::shared_ptr<VerificationSendBinding> binding);
    // The binding a request carries; null outside any start.
    static std::shared_ptr<VerificationSendBinding> bindingOf(const platform::http::HttpRequest& request);
    // "[/_matrix/client/<version>]/sendToDevice/m.room.encrypted/<transaction id>"
    static bool isEncryptedToDevicePath(const QString& path);

    bool requiresCheck(const platform::http::HttpRequest& request) const override;
    bool allows(const platform::http::HttpRequest& request, const QString& body) const override;
    void accepted(const platform::http::HttpRequest& request, int statusCode) override;
};

} // namespace zv

Q_DECLARE_METATYPE(zv::VerificationSendContext)
