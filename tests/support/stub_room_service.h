#pragma once

// A room service with no rooms and nothing to say, for a test double to override what its screen reads.

#include "core/matrix/room_service.h"

namespace zv::test {

class StubRoomService : public MatrixRoomService
{
public:
    std::vector<RoomInfo> getRooms() const override { return {}; }
    std::optional<RoomInfo> getRoomInfoById(const QString&) const override { return std::nullopt; }
    std::shared_ptr<matrix::Room> getRoomById(const QString&) const override { return nullptr; }
    void ensureRoomListListening() override {}
    std::vector<RoomInfo> sortRooms(std::vector<RoomInfo> rooms, const ChatRoomSortOptions&) const override
    {
        return rooms;
    }
    ChatRoomSortOptions sortOptions() const override { return {}; }
    void setSortOptions(const ChatRoomSortOptions&, bool) override {}
    std::vector<StarredMessage> starredMessages() const override { return {}; }
    std::vector<StarredMessage> getStarredMessagesInRoom(const QString&) const override { return {}; }
    QStringList pinnedEventIds(const QString&) const override { return {}; }
    QCoro::Task<QString> getOrCreateSelfChatRoom() override { co_return QString(); }
    void resetForNewAccount(bool) override {}
};

} // namespace zv::test
