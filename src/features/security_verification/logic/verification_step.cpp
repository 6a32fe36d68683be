#include "features/security_verification/logic/verification_step.h"

namespace zv {

QCoro::Task<void> runVerificationStep(std::function<QCoro::Task<void>()> step, QPointer<QObject> owner,
    std::function<void(std::exception_ptr)> done)
{
    std::exception_ptr failure;
    try {
        auto running = step();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (owner && done)
        done(failure);
}

} // namespace zv
