#pragma once

#include "features/password_reset/models/password_reset_state.h"
#include "platform/state/state_holder.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zv {

class MatrixSessionAccess;

// The message under the e-mail input of the reset request.
enum class ForgotPasswordMessage {
    wait,            // a cooldown runs
    enterEmail,      // the input is empty
    neutral,         // the server knows no account with that e-mail: said without telling so
    failure,         // any other failure
    serverEmpty,     // no homeserver was given
    invalidServer,   // the homeserver does not parse as an address
};

struct ForgotPasswordViewState {
    bool sending = false;
    // Requests are refused until then (a rate-limit answer's wait).
    std::optional<QDateTime> cooldownEnd{};
    std::optional<ForgotPasswordMessage> message{};

    friend bool operator==(const ForgotPasswordViewState&, const ForgotPasswordViewState&) = default;
};

// The password-reset request: asks the homeserver the user typed to send a reset e-mail, keeps the e-mail
// session in the shared reset state (a second request of the same reset reuses its secret with the next send
// attempt) and starts a local cooldown when the server asks to wait. Main thread only.
class ForgotPasswordController final : public platform::state::StateHolder<ForgotPasswordViewState>
{
public:
    struct Options {
        // The local time; the system clock when unset.
        std::function<QDateTime()> now;
        // A new client secret; a random UUID version 4 in text form when unset.
        std::function<QString()> newClientSecret;
    };

    ForgotPasswordController(PasswordResetStateHolder& reset, MatrixSessionAccess* session, Options options = {},
        QObject* parent = nullptr);

    // True when the server accepted the request and the reset state holds the new session: the caller goes on
    // to the verification screen. Never throws.
    QCoro::Task<bool> send(QString email, QString homeserverAddress);

private:
    QDateTime now() const;
    void finish(std::optional<ForgotPasswordMessage> message, std::optional<std::optional<QDateTime>> cooldown = {});

    QPointer<PasswordResetStateHolder> reset_;
    QPointer<MatrixSessionAccess> session_;
    Options options_;
};

} // namespace zv
