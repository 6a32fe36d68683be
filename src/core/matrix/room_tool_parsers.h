#pragma once

#include "core/matrix/matrix_poll.h"
#include "core/matrix/matrix_task.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zv {

// Readers of the poll and task payloads that travel in the text of ordinary room messages. A body that holds
// no such payload, or one that does not parse, gives none; a reader never throws.
class RoomToolParsers
{
public:
    virtual ~RoomToolParsers() = default;

    // The poll of a body (a "📊 [POLL_DATA]:" body, or one holding a JSON poll object), with the message's
    // event id, creator and creation time put in.
    virtual std::optional<MatrixPoll> parsePoll(const QString& body, const QString& eventId,
        const QString& creatorId, const QString& creatorName, const QDateTime& createdAt) const = 0;
    // The task of a body (one holding "[TASK_DATA]:" or a JSON task object); the payload's creator and
    // creation time win over the given ones.
    virtual std::optional<MatrixTask> parseTask(const QString& body, const QString& eventId,
        const QString& creatorId, const QString& creatorName, const QDateTime& createdAt) const = 0;
};

} // namespace zv
