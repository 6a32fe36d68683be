#pragma once

// A room service holding the rooms a test sets, as far as the AI screens read it.

#include "core/matrix/room_service.h"

#include <vector>

namespace zv::test {

class PickerRooms final : public MatrixRoomService
{
public:
    std::vector<RoomInfo> getRooms() const override { return rooms; }
    std::optional<RoomInfo> getRoomInfoById(const QString&) const override { return std::nullopt; }
    std::shared_ptr<matrix::Room> getRoomById(const QString&) const override { return nullptr; }
    void ensureRoomListListening() override {}
    std::vector<RoomInfo> sortRooms(std::vector<RoomInfo> given, const ChatRoomSortOptions&) const override
    {
        return given;
    }
    ChatRoomSortOptions sortOptions() const override { return {}; }
    void setSortOptions(const ChatRoomSortOptions&, bool) override {}
    std::vector<StarredMessage> starredMessages() const override { return {}; }
    std::vector<StarredMessage> getStarredMessagesInRoom(const QString&) const override { return {}; }
    QStringList pinnedEventIds(const QString&) const override { return {}; }
    QCoro::Task<QString> getOrCreateSelfChatRoom() override { co_return QString(); }
    void resetForNewAccount(bool) override {}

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
