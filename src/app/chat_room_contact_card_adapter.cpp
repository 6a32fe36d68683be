#include "app/chat_room_contact_card_adapter.h"

#include "app/chat_room_screen_adapter.h"
#include "core/matrix/room_service.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"

#include <QPointer>

namespace zv {

namespace {

class RoomServiceContactCardSource final : public ContactCardSource
{
public:
    RoomServiceContactCardSource(MatrixService& matrix, MatrixRoomService& rooms)
        : matrix_(&matrix)
        , rooms_(&rooms)
    {
    }

    QString ownUserId() const override { return matrix_ ? matrix_->currentUserId().value_or(QString()) : QString(); }

    QStringList roomIds() const override
    {
        QStringList ids;
        if (!rooms_ || !roomServiceImpl(*rooms_))
            return ids;
        for (const RoomInfo& room : rooms_->getRooms())
            ids.append(room.roomId);
        return ids;
    }

    std::optional<std::vector<ContactMember>> participants(const QString& roomId) const override
    {
        if (!rooms_ || !roomServiceImpl(*rooms_))
            return std::nullopt;
        const std::shared_ptr<matrix::Room> room = rooms_->getRoomById(roomId);
        if (!room)
            return std::nullopt;
        const std::vector<matrix::Member> participants = room->participants();
        std::vector<ContactMember> members;
        members.reserve(participants.size());
        for (const matrix::Member& member : participants)
            members.push_back({member.userId(), member.displayName(), member.avatarUrl()});
        return members;
    }

private:
    QPointer<MatrixService> matrix_;
    QPointer<MatrixRoomService> rooms_;
};

} // namespace

std::shared_ptr<ContactCardSource> makeContactCardSource(MatrixService& matrix, MatrixRoomService& rooms)
{
    return std::make_shared<RoomServiceContactCardSource>(matrix, rooms);
}

} // namespace zv
