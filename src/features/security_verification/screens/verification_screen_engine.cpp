#include "features/security_verification/screens/verification_screen_engine.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/providers/e2ee_notifier.h"
#include "core/services/app_log_service.h"
#include "core/matrix/crypto/verification/key_verification.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QCoro::Task<std::shared_ptr<matrix::e2ee::KeyVerification>> startOwnDeviceVerification(QPointer<E2EENotifier> notifier,
    QString deviceId)
{
    if (!notifier)
        co_return std::shared_ptr<matrix::e2ee::KeyVerification>();
    auto starting = notifier->startDeviceVerification(deviceId);
    std::shared_ptr<matrix::e2ee::KeyVerification> verification = co_await std::move(starting);
    if (!verification && notifier && notifier->value().error)
        AppLogService::warn(u"Không bắt đầu được xác minh thiết bị: "_s + *notifier->value().error,
            {.tag = u"VERIFY"_s});
    co_return verification;
}

} // namespace

VerificationScreenEngine VerificationScreenEngine::ofNotifier(E2EENotifier& notifier)
{
    QPointer<E2EENotifier> holder(&notifier);
    VerificationScreenEngine engine;
    engine.steps = &notifier.engine().verificationSteps();
    engine.start = [holder](QString deviceId) { return startOwnDeviceVerification(holder, std::move(deviceId)); };
    return engine;
}

} // namespace zv
