#include "features/password_reset/providers/verify_account_controller.h"

#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/accounts/matrix_request_error.h"
#include "core/matrix/providers/password_reset_requests.h"

#include <QDebug>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The server asks for user-interactive authentication: a 401, or any answer that lists flows.
bool asksForAuthentication(const MatrixRequestError& error)
{
    return error.status() == 401 || (error.body().is_object() && error.body().contains("flows"));
}

void warn(const QString& what, const std::exception& error)
{
    qWarning().noquote() << u"⚠️ [PasswordReset] "_s + what + u": "_s + QString::fromUtf8(error.what());
}

// What came of one password change.
struct ChangeOutcome {
    enum class Kind { changed, asksForAuthentication, failed };
    Kind kind = Kind::failed;
    nlohmann::json body; // the server's answer when it asks for authentication
};

using ChangeRequest = std::function<QCoro::Task<void>(std::shared_ptr<platform::http::HttpClient>)>;

// Sends one password change, which `change` builds on the HTTP layer of `session`; a failure other than the
// server asking for authentication is logged.
QCoro::Task<ChangeOutcome> sendChange(MatrixSessionAccess* session, ChangeRequest change)
{
    try {
        auto http = PasswordResetRequests::httpOf(session);
        auto changing = change(std::move(http));
        co_await std::move(changing);
        co_return ChangeOutcome{ChangeOutcome::Kind::changed, {}};
    } catch (const MatrixRequestError& error) {
        if (asksForAuthentication(error))
            co_return ChangeOutcome{ChangeOutcome::Kind::asksForAuthentication, error.body()};
        warn(u"The server refused the new password"_s, error);
    } catch (const std::exception& error) {
        warn(u"The password change failed"_s, error);
    }
    co_return ChangeOutcome{};
}

} // namespace

QString toText(VerifyAccountMessage message)
{
    switch (message) {
    case VerifyAccountMessage::tooShort:
        return u"Mật khẩu mới phải có ít nhất 8 ký tự."_s;
    case VerifyAccountMessage::failed:
        return u"Không thể đặt lại mật khẩu. Vui lòng thử lại."_s;
    case VerifyAccountMessage::otherStep:
        return u"Máy chủ yêu cầu bước xác minh khác."_s;
    case VerifyAccountMessage::expired:
        return u"Phiên xác minh đã hết hạn. Vui lòng yêu cầu lại."_s;
    case VerifyAccountMessage::done:
        return u"Mật khẩu đã được đặt lại. Bạn có thể đăng nhập."_s;
    }
    return {};
}

VerifyAccountController::VerifyAccountController(PasswordResetStateHolder& reset, MatrixSessionAccess* session,
    Options options, QObject* parent)
    : StateHolder(VerifyAccountViewState{}, parent)
    , reset_(&reset)
    , session_(session)
    , options_(std::move(options))
{
    retry_.setInterval(options_.retryInterval);
    connect(&retry_, &QTimer::timeout, this, &VerifyAccountController::tick);
}

VerifyAccountController::~VerifyAccountController()
{
    retry_.stop();
}

QDateTime VerifyAccountController::now() const
{
    return options_.now ? options_.now() : QDateTime::currentDateTime();
}

VerifyAccountController::SubmitOutcome VerifyAccountController::submit(const QString& password)
{
    const std::optional<PasswordResetState> reset = reset_ ? reset_->value() : std::nullopt;
    if (!reset || !reset->isComplete())
        return SubmitOutcome::noReset;
    if (password.size() < kMinimumPasswordLength) {
        VerifyAccountViewState next = value();
        next.message = VerifyAccountMessage::tooShort;
        set(next);
        return SubmitOutcome::refusedLocally;
    }
    startedAt_ = now();
    sendFirst(this, *reset, password);
    return SubmitOutcome::started;
}

void VerifyAccountController::cancel()
{
    retry_.stop();
    uia_.reset();
    pendingPassword_.clear();
    if (reset_)
        reset_->set(std::nullopt);
    VerifyAccountViewState next = value();
    next.waiting = false;
    set(next);
}

void VerifyAccountController::setSubmitting(bool submitting)
{
    VerifyAccountViewState next = value();
    next.submitting = submitting;
    if (submitting)
        next.message.reset();
    set(next);
}

void VerifyAccountController::fail(VerifyAccountMessage message)
{
    VerifyAccountViewState next = value();
    next.submitting = false;
    next.waiting = retry_.isActive();
    next.message = message;
    set(next);
}

QCoro::Task<void> VerifyAccountController::sendFirst(QPointer<VerifyAccountController> self, PasswordResetState reset,
    QString password)
{
    if (!self || self->value().submitting)
        co_return;
    self->setSubmitting(true);
    self->homeserver_ = reset.homeserverUrl;
    auto sending = sendChange(self->session_, [reset, password](std::shared_ptr<platform::http::HttpClient> http) {
        return PasswordResetRequests::changeWithEmail(std::move(http), *reset.homeserverUrl, *reset.sid,
            *reset.clientSecret, password);
    });
    const ChangeOutcome outcome = co_await std::move(sending);
    if (!self)
        co_return;
    if (outcome.kind == ChangeOutcome::Kind::changed) {
        self->completeReset();
        co_return;
    }
    if (outcome.kind == ChangeOutcome::Kind::failed) {
        self->fail(VerifyAccountMessage::failed);
        co_return;
    }
    const UiaSessionState session = UiaSessionRunner::from401(*reset.homeserverUrl, outcome.body);
    if (session.nextAction.kind != UiaActionKind::waitForEmail || !session.session) {
        self->fail(VerifyAccountMessage::otherStep);
        co_return;
    }
    self->setSubmitting(false);
    self->scheduleSessionRetry(password, session.completeOutOfBandStage());
}

void VerifyAccountController::scheduleSessionRetry(const QString& password, UiaSessionState session)
{
    retry_.stop();
    uia_ = std::move(session);
    pendingPassword_ = password;
    retry_.start();
    VerifyAccountViewState next = value();
    next.waiting = true;
    set(next);
}

void VerifyAccountController::tick()
{
    const qint64 elapsed = startedAt_ ? startedAt_->msecsTo(now()) : 0;
    if (elapsed >= std::chrono::milliseconds(options_.limit).count()) {
        retry_.stop();
        fail(VerifyAccountMessage::expired);
        return;
    }
    if (!uia_ || !uia_->retryPayload() || value().submitting)
        return;
    sendRetry(this, pendingPassword_);
}

QCoro::Task<void> VerifyAccountController::sendRetry(QPointer<VerifyAccountController> self, QString password)
{
    if (!self || !self->uia_ || !self->uia_->session || !self->homeserver_)
        co_return;
    self->setSubmitting(true);
    const QString session = *self->uia_->session;
    const QUrl homeserver = *self->homeserver_;
    auto sending = sendChange(self->session_,
        [homeserver, session, password](std::shared_ptr<platform::http::HttpClient> http) {
            return PasswordResetRequests::changeWithSession(std::move(http), homeserver, session, password);
        });
    const ChangeOutcome outcome = co_await std::move(sending);
    if (!self)
        co_return;
    if (outcome.kind == ChangeOutcome::Kind::changed) {
        self->completeReset();
    } else if (outcome.kind == ChangeOutcome::Kind::asksForAuthentication) {
        // Not validated yet: the next tick asks again.
        self->setSubmitting(false);
    } else {
        self->retry_.stop();
        self->fail(VerifyAccountMessage::failed);
    }
}

void VerifyAccountController::completeReset()
{
    retry_.stop();
    uia_.reset();
    pendingPassword_.clear();
    if (reset_)
        reset_->set(std::nullopt);
    set(VerifyAccountViewState{.submitting = false, .waiting = false, .message = VerifyAccountMessage::done});
}

} // namespace zv
