#pragma once

#include <QList>
#include <QString>

namespace zv {

// One member of a room as the message renderer needs it. An empty field means the client has none.
struct RoomParticipant
{
    QString userId;
    QString displayName;
    QString avatarUrl; // "mxc://" or "http(s)://"

    friend bool operator==(const RoomParticipant&, const RoomParticipant&) = default;
};

// A room's participants with the version of the room's member state they were read at. The version changes
// whenever a member joins, leaves or changes name or avatar, so a cache keyed on it never serves stale names.
struct RoomParticipants
{
    QList<RoomParticipant> members;
    quint64 memberStateVersion = 0;
};

// What the message renderer asks of the room service: the participants of a room it holds. A room the client
// does not hold, no service or any failure gives an empty list.
class RoomParticipantsSource
{
public:
    virtual ~RoomParticipantsSource() = default;

    virtual RoomParticipants participantsOf(const QString& roomId) const = 0;
};

} // namespace zv
