#pragma once

#include "core/matrix/server/homeserver_capabilities.h"

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace zv {

// What a homeserver's registration capability allows the user to do.
enum class RegistrationMode {
    disabled,     // the homeserver refuses self-registration
    matrixForm,   // the registration form is offered
    unavailable,  // the homeserver gave no clear answer for now
};

// "RegistrationMode.disabled", ...
QString toString(RegistrationMode mode);

// A mode and the message that explains it (empty for matrixForm).
struct RegistrationDecision {
    RegistrationMode mode = RegistrationMode::unavailable;
    QString message;

    // The one decision that shows the form.
    static const RegistrationDecision& matrixForm();

    friend bool operator==(const RegistrationDecision&, const RegistrationDecision&) = default;
};

// Turns the registration part of a capability probe into a decision. Pure.
class RegistrationFlowPolicy
{
public:
    RegistrationFlowPolicy() = delete;

    static RegistrationDecision decide(const HomeserverCapabilities& capabilities);
};

// The homeserver URL of an address typed for registration: trimmed; a text without "://" gets "http://" when
// it names a loopback host (exactly "localhost", 127.0.0.0/8 or ::1) and "https://" otherwise; none for an
// empty or unparsable text. The host may still be empty; callers check it.
std::optional<QUrl> registrationHomeserverUri(const QString& address);

// The hint on the registration form about the step the server will ask for, worked out from the advertised
// registration flows; none when there is nothing to warn about, no flows or no homeserver.
std::optional<QString> registrationStepHint(const std::vector<nlohmann::json>& flows,
    const std::optional<QUrl>& homeserver);

} // namespace zv
