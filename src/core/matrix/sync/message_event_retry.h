#pragma once

#include "platform/async/shared_task.h"
#include "platform/matrix/model/event.h"

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace zv {

// A retry that cannot start: "STALE_SESSION" (the caller's account, client or room is no longer current),
// "EVENT_NOT_RETRYABLE" (the event is not failed or has no transaction id) or "STALE_OR_NOT_FAILED" (the
// context went stale, or the event left the failed state, before the resend started).
class MessageRetryStateError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Resends a failed message event through the client library at most once at a time per room and transaction
// id: a caller asking again while the resend runs gets the same pending result. Main thread only.
class MessageEventRetry
{
public:
    // The client library's side: the resend of a queued event under its transaction id (the new event id),
    // and where a send stands now (none when the library does not know the transaction).
    struct Library
    {
        std::function<QCoro::Task<QString>(QString roomId, QString transactionId)> resend;
        std::function<std::optional<matrix::Event::Status>(const QString& transactionId)> status;
    };
    using StillCurrent = std::function<bool()>;
    using Result = platform::async::SharedTask<std::optional<QString>>;

    explicit MessageEventRetry(Library library);

    // Resends `event` (a failed event of a room's open timeline) when stillCurrent() holds. The returned result
    // fails with MessageRetryStateError as described above, or with the library's failure.
    Result send(const matrix::Event& event, StillCurrent stillCurrent);

    // Whether a resend of this room and transaction id is running.
    bool isInFlight(const QString& roomId, const QString& transactionId) const;

private:
    using Key = std::pair<QString, QString>;

    QCoro::Task<std::optional<QString>> resend(Key key, matrix::Event event, StillCurrent stillCurrent);
    bool isStillFailed(const matrix::Event& event) const;

    Library library_;
    // Shared with the running resends, which remove their key when they end (even after this object went).
    std::shared_ptr<QHash<Key, Result>> inFlight_ = std::make_shared<QHash<Key, Result>>();
};

} // namespace zv
