#pragma once

#include "platform/state/notifier_provider.h"
#include "platform/state/state_holder.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace zv {

// The outcome of the last password-reset request.
enum class PasswordResetMode {
    emailSent,         // the server accepted the request and sent the mail
    emailUnavailable,  // the server knows no account with that e-mail
    failed,            // any other refusal
};

// The e-mail session of one password reset, from the request to the new password.
struct PasswordResetState {
    PasswordResetMode mode = PasswordResetMode::failed;
    // The homeserver that accepted the request; the new password goes to the same one.
    std::optional<QUrl> homeserverUrl{};
    // The e-mail validation session the server returned.
    std::optional<QString> sid{};
    // The secret this client chose for the session (a random UUID version 4).
    std::optional<QString> clientSecret{};
    // The send attempt of the last request (0 after a refusal).
    int sendAttempt = 0;

    // Sent, with the homeserver, session and secret all known: only then can a reset go on.
    bool isComplete() const;

    static PasswordResetState fromResponse(const QString& clientSecret, const QUrl& homeserverUrl, int sendAttempt,
        const QString& sid);
    // "M_THREEPID_NOT_FOUND" gives emailUnavailable, anything else failed.
    static PasswordResetState fromRequestTokenError(const QString& errcode);
    // A complete state with the send attempt raised by one; any other state unchanged.
    PasswordResetState nextSendAttempt() const;

    friend bool operator==(const PasswordResetState&, const PasswordResetState&) = default;
};

// The reset in progress, shared by the request and verification screens for the life of the process.
using PasswordResetStateHolder = platform::state::StateHolder<std::optional<PasswordResetState>>;
extern const platform::state::NotifierProvider<PasswordResetStateHolder> passwordResetStateProvider;

} // namespace zv
