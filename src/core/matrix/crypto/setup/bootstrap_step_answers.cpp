#include "core/matrix/crypto/setup/bootstrap_step_answers.h"

#include "core/services/app_log_service.h"

#include <QDebug>

#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

using matrix::e2ee::BootstrapAnswer;
using matrix::e2ee::BootstrapStatus;
using matrix::e2ee::BootstrapStep;

BootstrapStepAnswers::BootstrapStepAnswers(Flow flow, QString passphrase, Hooks hooks)
    : flow_(flow)
    , passphrase_(std::move(passphrase))
    , hooks_(std::move(hooks))
{
}

matrix::e2ee::BootstrapHandler BootstrapStepAnswers::handler(std::shared_ptr<BootstrapStepAnswers> run)
{
    return [run](BootstrapStatus status) { return run->answer(std::move(status)); };
}

void BootstrapStepAnswers::finish(std::optional<QString> recoveryKey)
{
    if (finished_)
        return;
    finished_ = true;
    recoveryKey_ = std::move(recoveryKey);
}

BootstrapAnswer BootstrapStepAnswers::fail(QString text)
{
    if (!finished_) {
        finished_ = true;
        failure_ = std::move(text);
    }
    BootstrapAnswer stop;
    stop.abort = true;
    return stop;
}

QString BootstrapStepAnswers::flowName() const
{
    return flow_ == Flow::reset ? u"reset"_s : u"set-up"_s;
}

void BootstrapStepAnswers::failWithLibraryError(const QString& error)
{
    const bool reset = flow_ == Flow::reset;
    AppLogService::ErrorOptions options;
    options.tag = u"CRYPTO"_s;
    if (!error.isEmpty())
        options.error = error;
    AppLogService::error((reset ? u"Bootstrap cross-signing thất bại: "_s : u"Bootstrap SSSS thất bại: "_s)
            + (error.isEmpty() ? u"unknown"_s : error),
        options);
    fail(error.isEmpty() ? (reset ? u"Bootstrap failed"_s : u"SSSS Setup failed"_s) : error);
}

QCoro::Task<BootstrapAnswer> BootstrapStepAnswers::answer(BootstrapStatus status)
{
    BootstrapAnswer answer;
    if (finished_)
        co_return answer;
    const bool reset = flow_ == Flow::reset;
    qDebug().noquote() << u"🔐 [MatrixCrypto] Bootstrap"_s << flowName() << matrix::e2ee::toString(status.step);
    switch (status.step) {
    case BootstrapStep::Loading:
    case BootstrapStep::OpenKey:
    case BootstrapStep::AskUseExistingSecretStorage:
        break;
    case BootstrapStep::AskWipeSecretStorage:
        answer.yes = reset;
        break;
    case BootstrapStep::AskUnlockSecretStorage:
        // Set-up never opens a store it did not make: the user restores instead. A reset declares the old
        // keys handled (no key given) and goes on to a new one.
        if (!reset)
            co_return fail(kExistingSecretStorage);
        break;
    case BootstrapStep::AskBadSecrets:
        break;
    case BootstrapStep::AskNewKey:
        if (reset) {
            answer.passphrase = passphrase_;
            break;
        }
        {
            DefaultKey state = DefaultKey::unknown;
            if (hooks_.probeDefaultKey)
                state = co_await hooks_.probeDefaultKey();
            if (finished_)
                co_return BootstrapAnswer{};
            if (state == DefaultKey::present)
                co_return fail(kExistingSecretStorage);
            if (state == DefaultKey::unknown)
                co_return fail(u"Không xác minh được khoá bảo mật hiện có trên máy chủ. Vui lòng kiểm tra kết nối mạng "
                               u"rồi thử lại."_s);
        }
        break;
    case BootstrapStep::AskWipeCrossSigning:
    case BootstrapStep::AskWipeBackup:
        answer.yes = reset;
        break;
    case BootstrapStep::AskSetUpCrossSigning:
    case BootstrapStep::AskSetUpBackup:
        answer.yes = true;
        break;
    case BootstrapStep::Error:
        failWithLibraryError(status.lastError);
        co_return BootstrapAnswer{};
    case BootstrapStep::Done: {
        if (status.recoveryKey.isEmpty()) {
            finish(std::nullopt);
            break;
        }
        const QString key = status.recoveryKey;
        if (reset && hooks_.storeRecoveryKey) {
            try {
                co_await hooks_.storeRecoveryKey(key);
            } catch (const std::exception& failure) {
                qWarning().noquote() << u"⚠️ [MatrixCrypto] Không lưu được khoá phục hồi mới:"_s
                                     << typeid(failure).name();
            }
        }
        finish(key);
        break;
    }
    }
    co_return answer;
}

} // namespace zv
