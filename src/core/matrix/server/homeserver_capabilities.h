#pragma once

#include "platform/http/http_headers.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <vector>

namespace zv {

// One answer of a probe as it came: the status, headers and body. None (std::nullopt where an optional is
// taken) means the request got no answer at all.
struct ProbeAnswer {
    int status = 0;
    platform::http::HttpHeaders headers;
    QByteArray body;
};

// What a homeserver offers, merged from four probes. Flags are three-valued: absent means the probe got no
// conclusive answer.
struct HomeserverCapabilities {
    // Registration probe.
    std::optional<bool> registrationAllowed;
    std::optional<QString> registrationError;
    std::vector<nlohmann::json> registrationFlows;
    std::optional<std::chrono::milliseconds> retryAfter;  // only when the probe was throttled (429)
    // Login probe.
    std::optional<bool> loginAvailable;
    std::optional<bool> passwordLogin;
    std::optional<bool> ssoLogin;
    // Auth-metadata probe.
    std::optional<bool> authMetadataAvailable;
    std::optional<nlohmann::json> authMetadata;
    bool authMetadataProbeFailed = false;
    // Capabilities probe.
    std::optional<bool> changePasswordEnabled;
    std::optional<bool> threePidChangesEnabled;

    // Classifies an answer of POST /register {} (first matching rule): 401 with a flow holding a non-empty
    // stage: allowed with those flows; other 401: no answer; 429: only the wait; M_FORBIDDEN or M_UNRECOGNIZED:
    // refused with the error; 500 and above: no answer; below 400: allowed; other 4xx: refused with the error.
    static HomeserverCapabilities fromRegisterProbe(const std::optional<QString>& errcode,
        const std::optional<QString>& error, std::vector<nlohmann::json> flows,
        std::optional<std::chrono::milliseconds> wait, int status);

    // Readers of each probe's answer (none: the request failed).
    static HomeserverCapabilities fromRegistrationAnswer(const std::optional<ProbeAnswer>& answer);
    static HomeserverCapabilities fromLoginAnswer(const std::optional<ProbeAnswer>& answer);
    static HomeserverCapabilities fromCapabilitiesAnswer(const std::optional<ProbeAnswer>& answer);
    static HomeserverCapabilities fromAuthMetadataAnswer(const std::optional<ProbeAnswer>& answer);

    // The four records in the order registration, login, capabilities, auth metadata: the registration fields
    // come from the first, authMetadataProbeFailed from the last, every other field from the last record that
    // holds it.
    static HomeserverCapabilities merge(const HomeserverCapabilities& registration,
        const HomeserverCapabilities& login, const HomeserverCapabilities& capabilities,
        const HomeserverCapabilities& authMetadata);

    // Worth keeping: not throttled, the auth-metadata probe answered, and at least one probe was conclusive.
    bool isCacheable() const;
};

// The primary stage of a set of user-interactive authentication flows: "m.login.password" when offered, else
// "m.login.email.identity" when offered, else the first stage named, else none.
struct UiaFlowAnalysis {
    std::optional<QString> primaryStage;

    static UiaFlowAnalysis fromFlows(const std::vector<nlohmann::json>& flows);
};

} // namespace zv
