#pragma once

#include "core/matrix/room_participants_source.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

namespace matrix {
class Room;
}

namespace zv {

class MatrixRoomService;

// The members of a room the room service holds (joined, invited and knocking, as far as the room knows them),
// for message text that turns "@name" and member ids into pills. A room's list is read again only when its state
// changed or another room object took its id (a new session); each reading gets a version of its own, so an
// index built on an older list is never served. A room the service does not hold gives an empty list.
// Main thread only.
class RoomServiceParticipants final : public RoomParticipantsSource
{
public:
    explicit RoomServiceParticipants(MatrixRoomService& rooms);

    RoomParticipants participantsOf(const QString& roomId) const override;

private:
    struct Reading
    {
        std::weak_ptr<const matrix::Room> room;
        quint64 stateRevision = 0;
        RoomParticipants participants;
    };

    QPointer<MatrixRoomService> rooms_;
    mutable QHash<QString, Reading> readings_;
    mutable quint64 nextVersion_ = 1;
};

// Installs RoomServiceParticipants as the shared widgets' participants source while it lives and removes it when
// destroyed, so no message text reaches a room service that is gone. Main thread only.
class RoomParticipantsBinding : public QObject
{
    Q_OBJECT

public:
    explicit RoomParticipantsBinding(MatrixRoomService& rooms, QObject* parent = nullptr);
    ~RoomParticipantsBinding() override;

private:
    std::shared_ptr<RoomServiceParticipants> source_;
};

} // namespace zv
