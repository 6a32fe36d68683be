#include "features/password_reset/models/password_reset_state.h"

using namespace Qt::StringLiterals;

namespace zv {

bool PasswordResetState::isComplete() const
{
    return mode == PasswordResetMode::emailSent && homeserverUrl && sid && clientSecret;
}

PasswordResetState PasswordResetState::fromResponse(const QString& clientSecret, const QUrl& homeserverUrl,
    int sendAttempt, const QString& sid)
{
    return {PasswordResetMode::emailSent, homeserverUrl, sid, clientSecret, sendAttempt};
}

PasswordResetState PasswordResetState::fromRequestTokenError(const QString& errcode)
{
    PasswordResetState state;
    state.mode = errcode == u"M_THREEPID_NOT_FOUND"_s ? PasswordResetMode::emailUnavailable : PasswordResetMode::failed;
    return state;
}

PasswordResetState PasswordResetState::nextSendAttempt() const
{
    if (!isComplete())
        return *this;
    PasswordResetState next = *this;
    ++next.sendAttempt;
    return next;
}

const platform::state::NotifierProvider<PasswordResetStateHolder> passwordResetStateProvider(
    [](platform::state::Ref&) { return std::make_unique<PasswordResetStateHolder>(); });

} // namespace zv
