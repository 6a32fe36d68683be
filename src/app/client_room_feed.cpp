#include "app/client_room_feed.h"

#include "core/matrix/room_service.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

ClientRoomFeed::ClientRoomFeed(MatrixService& matrix, MatrixRoomService& roomService, QObject* parent)
    : QObject(parent), matrix_(matrix), roomService_(roomService)
{
    connect(&matrix_, &MatrixService::stateChanged, this, [this] {
        followSession();
        emit sessionStateChanged();
    });
    connect(&roomService_, &MatrixRoomService::roomListEmitted, this,
            [this](const RoomInfoList& rooms) {
                if (matrix_.isLoggedIn())
                    takeRooms(rooms);
            });
    followSession();
}

ClientRoomFeed::~ClientRoomFeed() = default;

MatrixRoomServiceImpl* ClientRoomFeed::roomServiceImpl() const
{
    return qobject_cast<MatrixRoomServiceImpl*>(&roomService_);
}

std::optional<QList<ShellRoom>> ClientRoomFeed::rooms() const
{
    return rooms_;
}

std::optional<QList<ShellRoom>> ClientRoomFeed::roomsByActivity() const
{
    std::optional<QList<ShellRoom>> rooms = rooms_;
    if (rooms) {
        std::stable_sort(rooms->begin(), rooms->end(),
                         [](const ShellRoom& a, const ShellRoom& b) { return a.lastActivityMs > b.lastActivityMs; });
    }
    return rooms;
}

QString ClientRoomFeed::homeserverUrl() const
{
    return matrix_.homeserverUrl().value_or(QString());
}

ShellRoom ClientRoomFeed::shellRoom(const RoomInfo& room)
{
    ShellRoom row;
    row.id = room.roomId;
    row.membership = room.membership == matrix::Membership::Invite ? u"invite"_s : u"join"_s;
    row.isDirect = room.isDirect;
    row.isSpace = room.isSpace;
    row.unreadCount = std::max(room.unreadCount, 0);
    const std::optional<QDateTime> activity = room.lastActivityTime ? room.lastActivityTime : room.lastMessageTime;
    row.lastActivityMs = activity ? activity->toMSecsSinceEpoch() : 0;
    return row;
}

void ClientRoomFeed::takeRooms(const RoomInfoList& rooms)
{
    QList<ShellRoom> rows;
    rows.reserve(static_cast<qsizetype>(rooms.size()));
    for (const RoomInfo& room : rooms)
        rows.append(shellRoom(room));
    if (rooms_ == rows)
        return;
    rooms_ = std::move(rows);
    emit roomsChanged();
}

void ClientRoomFeed::followSession()
{
    const std::optional<QString> current = matrix_.currentUserId();
    if (current != userId_) {
        const std::optional<QString> previous = std::exchange(userId_, current);
        emit userChanged(previous, current);
    }
    if (!current) {
        if (rooms_) {
            rooms_.reset();
            emit roomsChanged();
        }
        return;
    }
    // The room service's current list at once; later lists arrive through its emissions.
    roomService_.ensureRoomListListening();
    takeRooms(roomService_.roomList());
}

} // namespace zv
