#pragma once

#include "core/matrix/rooms/room_info.h"

#include <QDateTime>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QWidget;

namespace zv {

class RoomListModel;
class RoomListServices;

// Stand-in of the room options sheet: the room-list actions of one room only (read, unread, pin or unpin,
// move to the top of the pins, notifications on or off, leave a group or delete a direct chat after
// confirming), under a disabled heading with the room's title and last-message time. The full sheet (settings,
// profile, wall, floating bubble) replaces it with its subsystem.
class RoomOptionsMenu
{
public:
    RoomOptionsMenu() = delete;

    // The menu for `room` titled `title`, its heading dated by `timeLabel`; owned by `parent`. Each entry runs
    // its action through `services`; the leave entry first asks in a dialog over `parent`.
    static QMenu* build(QWidget* parent, const RoomInfo& room, const QString& title, const QString& timeLabel,
        std::shared_ptr<RoomListServices> services);
    // Builds the menu and pops it up at `globalPos`; it deletes itself once closed.
    static void show(QWidget* parent, QPoint globalPos, const RoomInfo& room, const QString& title,
        const QString& timeLabel, std::shared_ptr<RoomListServices> services);
    // The same for the room of a list row, titled and dated as its tile shows it at `now`; nothing for a row
    // that is no room.
    static void showForRow(QWidget* parent, QPoint globalPos, const RoomListModel& model, int row,
        const QDateTime& now, std::shared_ptr<RoomListServices> services);
};

} // namespace zv
