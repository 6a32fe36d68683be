#include "features/password_reset/providers/forgot_password_controller.h"

#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/accounts/matrix_request_error.h"
#include "core/matrix/providers/password_reset_requests.h"
#include "core/sign_in/registration_flow_policy.h"

#include <QDebug>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace zv {

ForgotPasswordController::ForgotPasswordController(PasswordResetStateHolder& reset, MatrixSessionAccess* session,
    Options options, QObject* parent)
    : StateHolder(ForgotPasswordViewState{}, parent)
    , reset_(&reset)
    , session_(session)
    , options_(std::move(options))
{
}

QDateTime ForgotPasswordController::now() const
{
    return options_.now ? options_.now() : QDateTime::currentDateTime();
}

void ForgotPasswordController::finish(std::optional<ForgotPasswordMessage> message,
    std::optional<std::optional<QDateTime>> cooldown)
{
    ForgotPasswordViewState next = value();
    next.sending = false;
    next.message = message;
    if (cooldown)
        next.cooldownEnd = *cooldown;
    set(next);
}

QCoro::Task<bool> ForgotPasswordController::send(QString email, QString homeserverAddress)
{
    QPointer<ForgotPasswordController> self(this);
    if (value().sending)
        co_return false;
    if (value().cooldownEnd && *value().cooldownEnd > now()) {
        finish(ForgotPasswordMessage::wait);
        co_return false;
    }
    const QString address = email.trimmed();
    if (address.isEmpty()) {
        finish(ForgotPasswordMessage::enterEmail);
        co_return false;
    }
    if (homeserverAddress.trimmed().isEmpty()) {
        finish(ForgotPasswordMessage::serverEmpty);
        co_return false;
    }
    const std::optional<QUrl> homeserver = registrationHomeserverUri(homeserverAddress);
    if (!homeserver || homeserver->host().isEmpty()) {
        finish(ForgotPasswordMessage::invalidServer);
        co_return false;
    }

    ForgotPasswordViewState sending = value();
    sending.sending = true;
    sending.message.reset();
    set(sending);

    // The same reset continues on the same homeserver with its secret and the next attempt; anything else
    // starts a new e-mail session.
    int attempt = 1;
    QString secret;
    std::optional<PasswordResetState> held;
    if (reset_)
        held = reset_->value();
    if (held && held->isComplete() && held->homeserverUrl == homeserver) {
        const PasswordResetState next = held->nextSendAttempt();
        attempt = next.sendAttempt;
        secret = *next.clientSecret;
    } else if (options_.newClientSecret) {
        secret = options_.newClientSecret();
    } else {
        secret = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    try {
        auto http = PasswordResetRequests::httpOf(session_);
        auto requesting = PasswordResetRequests::requestToken(http, *homeserver, secret, address, attempt);
        const QString sid = co_await std::move(requesting);
        if (!self)
            co_return false;
        if (reset_)
            reset_->set(PasswordResetState::fromResponse(secret, *homeserver, attempt, sid));
        finish(std::nullopt);
        co_return true;
    } catch (const MatrixRequestError& error) {
        if (!self)
            co_return false;
        if (!error.errcode().isEmpty()) {
            const PasswordResetState refused = PasswordResetState::fromRequestTokenError(error.errcode());
            if (reset_)
                reset_->set(refused);
            std::optional<QDateTime> cooldown;
            const nlohmann::json& body = error.body();
            if (body.is_object() && body.contains("retry_after_ms") && body["retry_after_ms"].is_number_integer())
                cooldown = now().addMSecs(body["retry_after_ms"].get<qint64>());
            ForgotPasswordMessage message = ForgotPasswordMessage::failure;
            if (refused.mode == PasswordResetMode::emailUnavailable)
                message = ForgotPasswordMessage::neutral;
            finish(message, cooldown);
            co_return false;
        }
        qWarning().noquote() << u"⚠️ [PasswordReset] Token request failed: "_s + QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ [PasswordReset] Token request failed: "_s + QString::fromUtf8(error.what());
    }
    if (self)
        finish(ForgotPasswordMessage::failure);
    co_return false;
}

} // namespace zv
