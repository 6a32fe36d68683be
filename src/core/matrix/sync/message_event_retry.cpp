#include "core/matrix/sync/message_event_retry.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QCoro::Task<std::optional<QString>> failWith(const char* message)
{
    throw MessageRetryStateError(message);
    co_return std::nullopt;
}

} // namespace

MessageEventRetry::MessageEventRetry(Library library)
    : library_(std::move(library))
{
}

MessageEventRetry::Result MessageEventRetry::send(const matrix::Event& event, StillCurrent stillCurrent)
{
    if (!stillCurrent || !stillCurrent())
        return Result(failWith("STALE_SESSION"));
    const QString transactionId = event.transactionId();
    Key key{event.roomId(), transactionId.isEmpty() ? event.id() : transactionId};
    if (const auto running = inFlight_->constFind(key); running != inFlight_->constEnd())
        return *running;
    if (event.status() != matrix::Event::Status::Error || transactionId.isEmpty())
        return Result(failWith("EVENT_NOT_RETRYABLE"));
    // Stored before the caller can wait on it, so that a second call while it runs shares it. The work starts
    // here and settles at once when it is refused before the resend; such a result is not stored.
    Result result(resend(key, event, std::move(stillCurrent)));
    if (!result.isFinished())
        inFlight_->insert(key, result);
    return result;
}

bool MessageEventRetry::isInFlight(const QString& roomId, const QString& transactionId) const
{
    return inFlight_->contains(Key{roomId, transactionId});
}

bool MessageEventRetry::isStillFailed(const matrix::Event& event) const
{
    const auto status = library_.status ? library_.status(event.transactionId()) : std::nullopt;
    return status.value_or(event.status()) == matrix::Event::Status::Error;
}

QCoro::Task<std::optional<QString>> MessageEventRetry::resend(Key key, matrix::Event event, StillCurrent stillCurrent)
{
    struct Release
    {
        std::weak_ptr<QHash<Key, Result>> inFlight;
        Key key;
        ~Release()
        {
            if (const auto table = inFlight.lock())
                table->remove(key);
        }
    } release{inFlight_, key};
    if (!stillCurrent() || !isStillFailed(event))
        throw MessageRetryStateError("STALE_OR_NOT_FAILED");
    QString roomId = key.first;
    QString transactionId = key.second;
    QString eventId = co_await library_.resend(std::move(roomId), std::move(transactionId));
    co_return std::optional<QString>(std::move(eventId));
}

} // namespace zv
