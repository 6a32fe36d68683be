#include "app/room_participants_binding.h"

#include "core/matrix/room_service.h"
#include "platform/matrix/model/room.h"
#include "shared/widgets/shared_widget_services.h"

namespace zv {

RoomServiceParticipants::RoomServiceParticipants(MatrixRoomService& rooms) : rooms_(&rooms) {}

RoomParticipants RoomServiceParticipants::participantsOf(const QString& roomId) const
{
    const std::shared_ptr<matrix::Room> room = rooms_ ? rooms_->getRoomById(roomId) : nullptr;
    if (!room) {
        readings_.remove(roomId);
        return {};
    }
    auto reading = readings_.find(roomId);
    if (reading != readings_.end() && reading->room.lock() == room && reading->stateRevision == room->stateRevision())
        return reading->participants;
    Reading fresh;
    fresh.room = room;
    fresh.stateRevision = room->stateRevision();
    for (const matrix::Member& member : room->participants())
        fresh.participants.members.append({member.userId(), member.displayName(), member.avatarUrl()});
    fresh.participants.memberStateVersion = nextVersion_++;
    return readings_.insert(roomId, std::move(fresh))->participants;
}

RoomParticipantsBinding::RoomParticipantsBinding(MatrixRoomService& rooms, QObject* parent)
    : QObject(parent), source_(std::make_shared<RoomServiceParticipants>(rooms))
{
    SharedWidgetServices::setParticipantsSource(source_);
}

RoomParticipantsBinding::~RoomParticipantsBinding()
{
    if (SharedWidgetServices::participantsSource() == source_)
        SharedWidgetServices::setParticipantsSource(nullptr);
}

} // namespace zv
