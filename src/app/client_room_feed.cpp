#include "app/client_room_feed.h"

#include "core/matrix/session/matrix_service.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <algorithm>

namespace zv {

ClientRoomFeed::ClientRoomFeed(MatrixService& matrix, QObject* parent) : QObject(parent), matrix_(matrix)
{
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(kCoalesceMs);
    connect(&coalesce_, &QTimer::timeout, this, &ClientRoomFeed::publishRoomsChanged);
    connect(&matrix_, &MatrixService::stateChanged, this, [this] {
        followClient();
        emit sessionStateChanged();
    });
    followClient();
}

ClientRoomFeed::~ClientRoomFeed()
{
    for (const auto& connection : clientConnections_)
        disconnect(connection);
}

std::optional<QList<ShellRoom>> ClientRoomFeed::rooms() const
{
    if (!rooms_)
        rooms_ = buildRooms();
    return *rooms_;
}

std::optional<QList<ShellRoom>> ClientRoomFeed::roomsByActivity() const
{
    if (!roomsByActivity_)
        roomsByActivity_ = orderByActivity();
    return *roomsByActivity_;
}

std::optional<QList<ShellRoom>> ClientRoomFeed::buildRooms() const
{
    matrix::Client* client = matrix_.currentClient();
    if (!client || !matrix_.isLoggedIn())
        return std::nullopt;
    QList<ShellRoom> rooms;
    for (const auto& room : client->rooms().rooms()) {
        ShellRoom row;
        row.id = room->id();
        row.membership = matrix::toString(room->membership());
        row.isDirect = room->isDirectChat();
        row.isSpace = room->isSpace();
        row.unreadCount = static_cast<int>(std::clamp<qint64>(room->notificationCount(), 0, 1'000'000));
        rooms.append(row);
    }
    return rooms;
}

std::optional<QList<ShellRoom>> ClientRoomFeed::orderByActivity() const
{
    std::optional<QList<ShellRoom>> rooms = this->rooms();
    matrix::Client* client = matrix_.currentClient();
    if (!rooms || !client)
        return rooms;
    for (ShellRoom& row : *rooms) {
        // The time alone: an encrypted last event is decrypted only where its text is shown.
        if (const auto room = client->rooms().room(row.id))
            row.lastActivityMs = room->lastEventTime();
    }
    std::stable_sort(rooms->begin(), rooms->end(),
                     [](const ShellRoom& a, const ShellRoom& b) { return a.lastActivityMs > b.lastActivityMs; });
    return rooms;
}

QString ClientRoomFeed::homeserverUrl() const
{
    return matrix_.homeserverUrl().value_or(QString());
}

void ClientRoomFeed::followClient()
{
    matrix::Client* client = matrix_.isLoggedIn() ? matrix_.currentClient() : nullptr;
    if (client != client_.data()) {
        for (const auto& connection : clientConnections_)
            disconnect(connection);
        clientConnections_.clear();
        client_ = client;
        if (client) {
            const auto changed = [this] { scheduleRoomsChanged(); };
            clientConnections_ = {
                connect(client, &matrix::Client::syncFinished, this, changed),
                connect(client, &matrix::Client::membershipChanged, this, changed),
                connect(client, &matrix::Client::roomForgotten, this, changed),
                connect(client, &matrix::Client::lastEventRefreshed, this, changed),
            };
        }
    }
    std::optional<QString> current;
    if (client && !client->userId().isEmpty())
        current = client->userId();
    if (current != userId_) {
        const std::optional<QString> previous = std::exchange(userId_, current);
        emit userChanged(previous, current);
    }
    // A new client, or none, changes the whole list at once.
    coalesce_.stop();
    publishRoomsChanged();
}

void ClientRoomFeed::publishRoomsChanged()
{
    rooms_.reset();
    roomsByActivity_.reset();
    emit roomsChanged();
}

void ClientRoomFeed::scheduleRoomsChanged()
{
    if (!coalesce_.isActive())
        coalesce_.start();
}

} // namespace zv
