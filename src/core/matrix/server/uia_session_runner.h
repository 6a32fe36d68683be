#pragma once

#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

namespace zv {

// The single step a screen takes next in a user-interactive authentication.
enum class UiaActionKind {
    password,          // ask for the account password
    waitForEmail,      // wait for the user to confirm an e-mail link
    registrationToken,
    terms,             // accept the terms
    browserFallback,   // open the server's fallback page for a stage
    complete,          // nothing left for the user; the dummy stage completes it
    unsupported,
};

// "UiaActionKind.password", ...
QString toString(UiaActionKind kind);

struct UiaAction {
    UiaActionKind kind = UiaActionKind::unsupported;
    std::optional<QString> stage;
    std::optional<QUrl> fallbackUri;  // browserFallback only

    static UiaAction native(UiaActionKind kind, std::optional<QString> stage)
    {
        return UiaAction{kind, std::move(stage), std::nullopt};
    }

    friend bool operator==(const UiaAction&, const UiaAction&) = default;
};

// Where an authentication stands: the server's session, the next action, and whether a stage done outside
// the client (e-mail link, fallback page) was confirmed. Replaced, never changed.
struct UiaSessionState {
    std::optional<QString> session;
    UiaAction nextAction;
    bool outOfBandCompleted = false;

    // {"auth": {"session": <session>}} once the out-of-band stage is completed and a session is known.
    std::optional<nlohmann::json> retryPayload() const;
    UiaSessionState completeOutOfBandStage() const;
};

// Reads the 401 answer of a request protected by user-interactive authentication.
class UiaSessionRunner
{
public:
    UiaSessionRunner() = delete;

    // The next step for this body: password, then e-mail, by the primary stage; then registration token,
    // terms, dummy (complete) by the stages on offer; unsupported without a primary stage or a session;
    // otherwise the fallback page of the primary stage. Never fails.
    static UiaSessionState from401(const QUrl& homeserver, const nlohmann::json& body);

    // <homeserver, its own path kept>/_matrix/client/v3/auth/<stage>/fallback/web?session=<session>
    static QUrl fallbackUri(const QUrl& homeserver, const QString& stage, const QString& session);
};

} // namespace zv
