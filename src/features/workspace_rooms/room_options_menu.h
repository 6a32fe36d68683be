#pragma once

#include "core/matrix/rooms/room_info.h"

#include <QColor>
#include <QDateTime>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace zv {

class RoomListServices;

namespace platform::state {
class ProviderContainer;
}

// What the room options reach beyond the room service's room-list actions: the screens they open and the
// account they work for. A missing opener leaves its entry doing nothing but closing the menu.
struct RoomOptionsActions
{
    std::shared_ptr<RoomListServices> services;
    // The room settings dialog of the room (the caller looks the room up and asks whether it may be changed).
    std::function<void(QWidget* context, const RoomInfo& room)> openSettings;
    // The profile of a direct room's peer.
    std::function<void(QWidget* context, const QString& userId, const RoomInfo& room)> openProfile;
    // The group's wall.
    std::function<void(QWidget* context, const RoomInfo& room)> openGroupWall;
    // A user's personal diary.
    std::function<void(QWidget* context, const QString& userId)> openDiary;
    // Posts the floating chat bubble of the room.
    std::function<void(const RoomInfo& room)> openBubble;
    // The session generation of the signed-in account; a leave that ends under another one shows nothing.
    std::function<quint64()> sessionGeneration;
    // Where the sheet's preview reads a direct peer's presence; no presence dot without it.
    platform::state::ProviderContainer* providers = nullptr;
};

// One entry of the room options, the same in the sheet and in the pointer menu.
struct RoomOptionEntry
{
    QString key;          // "room_option_<name>", for tests and accessibility
    char16_t icon = 0;    // a glyph of the shipped icon font
    QColor color;         // the icon's accent; its tile is the same colour at 12 %
    QString label;
    std::optional<QColor> labelColor;
    std::function<void()> onTap;
    bool isDestructive = false;
};

// The per-room actions menu of the room lists: a bottom sheet with a preview card on the narrow screen and a
// compact card at the pointer in the wide workspace, both built from buildEntries. Every action closes the form
// first, runs through the room service and reports in a snack bar (2 s) of the caller's window; failures read
// "Lỗi: <error>". Leaving a group or deleting a direct chat asks first.
class RoomOptionsMenu
{
public:
    RoomOptionsMenu() = delete;

    static constexpr int kMenuWidth = 268;
    static constexpr int kMenuHeight = 300;

    static std::vector<RoomOptionEntry> buildEntries(std::function<void()> close, QWidget* context,
                                                     std::function<void()> leaveOrDelete,
                                                     std::function<void()> settings, const RoomInfo& room,
                                                     const RoomOptionsActions& actions);

    // The pointer menu at `globalPos` over `context`'s window; none when the window has no size yet.
    static QWidget* showContextMenu(QWidget* context, QPoint globalPos, std::function<void()> leaveOrDelete,
                                    std::function<void()> settings, const RoomInfo& room, RoomOptionsActions actions);
    // The sheet with the room's preview card, its time label from `timeFormatter`.
    static QWidget* showBottomSheet(QWidget* context,
                                    std::function<QString(const std::optional<QDateTime>&)> timeFormatter,
                                    std::function<void()> settings, const RoomInfo& room, RoomOptionsActions actions);
    // Asks, then leaves (and forgets) the room.
    static void confirmLeaveOrDelete(QWidget* context, const RoomInfo& room, RoomOptionsActions actions);

    // The menu's top-left corner inside an overlay of `overlay` size for a pointer at `pointer` (overlay
    // coordinates): kept 8 px inside the right edge, and opened upwards when it would pass the bottom.
    static QPoint menuPosition(QSize overlay, QPoint pointer);
};

} // namespace zv
