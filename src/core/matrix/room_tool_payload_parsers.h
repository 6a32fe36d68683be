#pragma once

#include "core/matrix/room_tool_parsers.h"

namespace zv {

// The poll and task readers of the records themselves (MatrixPoll and MatrixTask parseFromMessageBody).
class PayloadRoomToolParsers final : public RoomToolParsers
{
public:
    std::optional<MatrixPoll> parsePoll(const QString& body, const QString& eventId, const QString& creatorId,
        const QString& creatorName, const QDateTime& createdAt) const override
    {
        return MatrixPoll::parseFromMessageBody(body, eventId, creatorId, creatorName, createdAt);
    }
    std::optional<MatrixTask> parseTask(const QString& body, const QString& eventId, const QString& creatorId,
        const QString& creatorName, const QDateTime& createdAt) const override
    {
        return MatrixTask::parseFromMessageBody(body, eventId, creatorId, creatorName, createdAt);
    }
};

} // namespace zv
