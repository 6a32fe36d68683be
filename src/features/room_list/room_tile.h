#pragma once

#include "core/matrix/rooms/room_info.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zv {

class L10n;

// The short label of a room's last-message time as seen at `now` (both converted to local time): "Vừa
// xong", "<m> phút" within the hour of the same day, the clock time for the rest of that day, "Hôm qua",
// "một ngày trước" / "<n> ngày trước" within a week, else "dd/MM" this year and "dd/MM/yy" before it.
QString formatTime(const std::optional<QDateTime>& time, const QDateTime& now);

// Everything one row of the room list shows of a room, worked out from its record alone.
struct RoomTile
{
    // What the right end of the second line carries; at most one.
    enum class Trailing { none, inviteChip, mentionChip, unreadDot };

    QString roomId;
    QString title;
    bool invite = false;
    bool unread = false;
    bool pinned = false;
    bool direct = false;
    bool muted = false;
    bool encrypted = false;
    bool peerActive = true;
    PeerAvailabilityStatus availability = PeerAvailabilityStatus::active;
    // Red badge on the avatar: empty when the unread count is 0.
    QString avatarBadge;
    // "👑 Admin", "🛡️ Mod" or empty (never in a direct room).
    QString roleTag;
    QString timeLabel;
    // Shown before ": " ahead of the preview text; none without.
    std::optional<QString> senderPrefix;
    QString previewText;
    Trailing trailing = Trailing::none;
    // "@", "@7", "@99+" for Trailing::mentionChip.
    QString mentionLabel;
    // "Lời mời" / "邀请" / "ការអញ្ជើញ" / "Invite" for Trailing::inviteChip.
    QString inviteChipLabel;

    // The row of `room` titled `title` (the room's presentation), its time read at `now`; `l10n` picks the
    // language of the invite chip (Vietnamese without one).
    static RoomTile derive(const RoomInfo& room, const QString& title, const QDateTime& now,
        const L10n* l10n = nullptr);

    friend bool operator==(const RoomTile&, const RoomTile&) = default;
};

// The sender shown before a room's preview: none in direct rooms or without a preview; "Bạn" for the user's
// own message; else the sender's name, cleaned of a raw Matrix id.
std::optional<QString> roomSenderPrefix(const RoomInfo& room);

} // namespace zv
