#include "features/right_pane/right_pane_room_access.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_stars_and_pins.h"
#include "core/matrix/rooms/room_timelines.h"


namespace zv {

RoomServiceRightPaneAccess::RoomServiceRightPaneAccess(std::function<MatrixRoomServiceImpl*()> rooms, QObject* parent)
    : RightPaneRoomAccess(parent), rooms_(std::move(rooms))
{
    attach();
}

void RoomServiceRightPaneAccess::attach()
{
    MatrixRoomServiceImpl* service = rooms_ ? rooms_() : nullptr;
    if (!service || service == attachedTo_)
        return;
    attachedTo_ = service;
    connect(service, &MatrixRoomService::pinnedEventIdsChanged, this,
        [this](const QString& roomId, const QStringList&) { emit pinnedChanged(roomId); });
    connect(service, &QObject::destroyed, this, [this] { attachedTo_ = nullptr; });
}

bool RoomServiceRightPaneAccess::roomExists(const QString& roomId) const
{
    MatrixRoomServiceImpl* service = rooms_ ? rooms_() : nullptr;
    return service && service->getRoomById(roomId) != nullptr;
}

bool RoomServiceRightPaneAccess::isDirect(const QString& roomId) const
{
    MatrixRoomServiceImpl* service = rooms_ ? rooms_() : nullptr;
    if (!service)
        return false;
    for (const RoomInfo& room : service->getRooms())
        if (room.roomId == roomId)
            return room.isDirect;
    return false;
}

QStringList RoomServiceRightPaneAccess::pinnedEventIds(const QString& roomId) const
{
    MatrixRoomServiceImpl* service = rooms_ ? rooms_() : nullptr;
    return service ? service->stars().getPinnedEventIds(roomId) : QStringList();
}

std::vector<TimelineMessage> RoomServiceRightPaneAccess::knownMessages(const QString& roomId) const
{
    MatrixRoomServiceImpl* service = rooms_ ? rooms_() : nullptr;
    if (!service)
        return {};
    return service->timelines().cachedMessages(roomId);
}

std::optional<TimelineMessage> RoomServiceRightPaneAccess::messageById(const QString& roomId,
    const QString& eventId) const
{
    MatrixRoomServiceImpl* service = rooms_ ? rooms_() : nullptr;
    return service ? service->timelines().getMessageById(roomId, eventId) : std::nullopt;
}

QCoro::Task<bool> RoomServiceRightPaneAccess::unpinMessage(QString roomId, QString eventId)
{
    MatrixRoomServiceImpl* service = rooms_ ? rooms_() : nullptr;
    if (!service)
        co_return false;
    co_return co_await service->stars().unpinMessage(roomId, eventId);
}

std::pair<QString, std::optional<QString>> RoomServiceRightPaneAccess::senderIdentity(const QString& roomId,
    const QString& userId) const
{
    MatrixRoomServiceImpl* service = rooms_ ? rooms_() : nullptr;
    if (!service)
        return {QString(), std::nullopt};
    const auto room = service->getRoomById(roomId);
    const SenderIdentity identity = service->resolveSenderIdentityIn(room.get(), userId);
    std::optional<QString> avatar = identity.avatarUrl;
    if (avatar) {
        if (auto url = service->mxcToHttpUrl(*avatar))
            avatar = url;
    }
    return {identity.displayName, avatar};
}

} // namespace zv
