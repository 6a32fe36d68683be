#pragma once

#include "core/matrix/rooms/room_info.h"

#include <QDateTime>
#include <QString>

namespace zv::test {

// A joined room named `name` (its own name, so every title source agrees) whose last message, "Tin của
// <name>", came `secondsAgo` seconds ago.
inline RoomInfo roomRecord(const QString& id, const QString& name, int secondsAgo = 600)
{
    RoomInfo info;
    info.roomId = id;
    info.name = name;
    info.explicitRoomName = name;
    info.lastMessage = QStringLiteral("Tin của ") + name;
    info.lastMessageTime = QDateTime::currentDateTime().addSecs(-secondsAgo);
    return info;
}

} // namespace zv::test
