#include "features/security_verification/screens/verification_screen_engine.h"

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/server/error_description.h"
#include "core/matrix/session/matrix_service.h"
#include "core/services/app_log_service.h"
#include "platform/matrix/e2ee/verification.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QCoro::Task<std::shared_ptr<matrix::e2ee::KeyVerification>> startOwnDeviceVerification(MatrixCryptoService* service,
    QString deviceId)
{
    MatrixCryptoService& crypto = *service;
    std::shared_ptr<matrix::e2ee::KeyVerification> verification;
    try {
        auto starting = crypto.startDeviceVerification(deviceId);
        verification = co_await std::move(starting);
    } catch (...) {
        AppLogService::warn(u"Không bắt đầu được xác minh thiết bị: "_s
                + server_detail::errorText(std::current_exception()),
            {.tag = u"VERIFY"_s});
        verification.reset();
    }
    co_return verification;
}

} // namespace

VerificationScreenEngine VerificationScreenEngine::ofSession()
{
    return ofService(MatrixService::instance());
}

VerificationScreenEngine VerificationScreenEngine::ofService(MatrixService& service)
{
    MatrixCryptoService* crypto = &service.cryptoService();
    VerificationScreenEngine engine;
    engine.steps = &crypto->verificationSteps();
    engine.start = [crypto](QString deviceId) { return startOwnDeviceVerification(crypto, std::move(deviceId)); };
    return engine;
}

} // namespace zv
