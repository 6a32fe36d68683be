#pragma once

// A room service holding the rooms a test sets, as far as the AI screens read it.

#include "tests/support/stub_room_service.h"

#include <vector>

namespace zv::test {

class PickerRooms final : public StubRoomService
{
public:
    std::vector<RoomInfo> getRooms() const override { return rooms; }

    static RoomInfo room(const QString& id, const QString& name, bool encrypted = false,
                         matrix::Membership membership = matrix::Membership::Join, bool space = false)
    {
        RoomInfo info;
        info.roomId = id;
        info.name = name;
        info.isEncrypted = encrypted;
        info.membership = membership;
        info.isSpace = space;
        return info;
    }

    std::vector<RoomInfo> rooms;
};

} // namespace zv::test
