#include "features/security_verification/logic/incoming_verification_queue.h"

#include "core/services/app_log_service.h"
#include "core/matrix/crypto/verification/key_verification.h"

#include <QCoro/QCoroTask>

#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The cancel goes out on its own; the queue does not wait for it.
QCoro::Task<void> cancelWithTimeout(std::shared_ptr<matrix::e2ee::KeyVerification> request)
{
    try {
        auto cancelling = request->cancel(QString::fromLatin1(matrix::e2ee::cancel_code::kTimeout));
        co_await std::move(cancelling);
    } catch (const std::exception& error) {
        AppLogService::warn(u"Không gửi được cancel m.timeout cho request vượt hàng đợi: "_s
                + QString::fromLatin1(typeid(error).name()),
            {.tag = u"VERIFY"_s});
    }
}

} // namespace

bool IncomingVerificationQueue::isSame(const std::shared_ptr<matrix::e2ee::KeyVerification>& a,
    const std::shared_ptr<matrix::e2ee::KeyVerification>& b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    if (!a->transactionId().isEmpty())
        return a->transactionId() == b->transactionId();
    return false;
}

EnqueueResult IncomingVerificationQueue::enqueue(QueuedVerification entry)
{
    if (active_ && isSame(active_->request, entry.request))
        return EnqueueResult::duplicate;
    for (const QueuedVerification& waiting : pending_)
        if (isSame(waiting.request, entry.request))
            return EnqueueResult::duplicate;
    if (int(pending_.size()) >= maximumPending) {
        cancelWithTimeout(entry.request);
        return EnqueueResult::overflow;
    }
    pending_.push_back(std::move(entry));
    return EnqueueResult::queued;
}

int IncomingVerificationQueue::clearPending()
{
    const int removed = int(pending_.size());
    pending_.clear();
    return removed;
}

void IncomingVerificationQueue::requeueFront()
{
    if (!active_)
        return;
    pending_.push_front(std::move(*active_));
    active_.reset();
}

bool IncomingVerificationQueue::activateNext()
{
    if (pending_.empty())
        return false;
    active_ = std::move(pending_.front());
    pending_.pop_front();
    return true;
}

} // namespace zv
