#pragma once

#include "core/matrix/server/uia_session_runner.h"
#include "features/password_reset/models/password_reset_state.h"
#include "platform/state/state_holder.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace zv {

class MatrixSessionAccess;

// The status line of the verification screen.
enum class VerifyAccountMessage {
    tooShort,       // "Mật khẩu mới phải có ít nhất 8 ký tự."
    failed,         // "Không thể đặt lại mật khẩu. Vui lòng thử lại."
    otherStep,      // "Máy chủ yêu cầu bước xác minh khác."
    expired,        // "Phiên xác minh đã hết hạn. Vui lòng yêu cầu lại."
    done,           // "Mật khẩu đã được đặt lại. Bạn có thể đăng nhập."
};

QString toText(VerifyAccountMessage message);

struct VerifyAccountViewState {
    bool submitting = false;
    // The e-mail link has not been opened yet; the request is retried every tick.
    bool waiting = false;
    std::optional<VerifyAccountMessage> message{};

    friend bool operator==(const VerifyAccountViewState&, const VerifyAccountViewState&) = default;
};

struct VerifyAccountOptions {
    // The local time; the system clock when unset.
    std::function<QDateTime()> now;
    std::chrono::milliseconds retryInterval{2000};
    std::chrono::seconds limit{300};
};

// Finishes a password reset: sends the new password with the e-mail identity credentials of the reset state
// and, while the server says the e-mail link has not been opened, retries with the authentication session
// every 2 s for up to 300 s. Success is reported only once the server accepted the password. One request at a
// time. Main thread only.
class VerifyAccountController final : public platform::state::StateHolder<VerifyAccountViewState>
{
public:
    static constexpr int kMinimumPasswordLength = 8;

    using Options = VerifyAccountOptions;

    VerifyAccountController(PasswordResetStateHolder& reset, MatrixSessionAccess* session, Options options = {},
        QObject* parent = nullptr);
    ~VerifyAccountController() override;

    enum class SubmitOutcome { started, refusedLocally, noReset };
    // The reset button: noReset when the reset state is not complete (the caller then cancels), refusedLocally
    // for a password shorter than 8 characters; otherwise sends the first request.
    SubmitOutcome submit(const QString& password);
    // Stops the retries and forgets the reset.
    void cancel();

    bool isRetrying() const { return retry_.isActive(); }
    // Set by a successful change: the screen clears its password input.
    bool completed() const { return value().message == VerifyAccountMessage::done; }

private:
    static QCoro::Task<void> sendFirst(QPointer<VerifyAccountController> self, PasswordResetState reset,
        QString password);
    static QCoro::Task<void> sendRetry(QPointer<VerifyAccountController> self, QString password);

    void scheduleSessionRetry(const QString& password, UiaSessionState session);
    void tick();
    void completeReset();
    void fail(VerifyAccountMessage message);
    void setSubmitting(bool submitting);
    QDateTime now() const;

    QPointer<PasswordResetStateHolder> reset_;
    QPointer<MatrixSessionAccess> session_;
    Options options_;
    QTimer retry_;
    std::optional<QDateTime> startedAt_;
    std::optional<UiaSessionState> uia_;
    std::optional<QUrl> homeserver_;
    QString pendingPassword_;
};

} // namespace zv
