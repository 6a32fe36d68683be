#include "features/room_list/room_tile.h"

#include "core/l10n/l10n.h"
#include "core/time/relative_time.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/room_list_controls/quick_room_filter.h"

using namespace Qt::StringLiterals;

namespace zv {

QString formatTime(const std::optional<QDateTime>& time, const QDateTime& now)
{
    if (!time || !time->isValid())
        return {};
    const QDateTime t = time->toLocalTime();
    const QDateTime n = now.toLocalTime();
    const qint64 elapsedMs = t.msecsTo(n);
    const bool negative = elapsedMs < 0;
    const QDate day = t.date();
    const QDate today = n.date();
    constexpr qint64 kMinute = 60 * 1000;
    constexpr qint64 kDay = 24 * 60 * kMinute;

    if (!negative && elapsedMs < kMinute)
        return u"Vừa xong"_s;
    if (!negative && elapsedMs < 60 * kMinute && day == today)
        return QString::number(elapsedMs / kMinute) + u" phút"_s;
    if (day == today)
        return t.toString(u"HH:mm"_s);
    if (day == today.addDays(-1))
        return u"Hôm qua"_s;
    if (!negative && elapsedMs < 7 * kDay)
        return formatRelativeTime(t.toMSecsSinceEpoch(), n.toMSecsSinceEpoch(), RelativeTimeStyle::vi);
    if (day.year() == today.year())
        return t.toString(u"dd/MM"_s);
    return t.toString(u"dd/MM/yy"_s);
}

std::optional<QString> roomSenderPrefix(const RoomInfo& room)
{
    if (room.isDirect || !room.lastMessage || room.lastMessage->isEmpty())
        return std::nullopt;
    if (room.isLastMessageFromMe)
        return u"Bạn"_s;
    if (room.lastMessageSenderName && !room.lastMessageSenderName->isEmpty()) {
        if (!DisplayNameSanitizer::isRawOrInvalid(room.lastMessageSenderName))
            return *room.lastMessageSenderName;
        return DisplayNameSanitizer::cleanMatrixId(room.lastMessageSenderId);
    }
    if (room.lastMessageSenderId)
        return DisplayNameSanitizer::cleanMatrixId(room.lastMessageSenderId);
    return std::nullopt;
}

RoomTile RoomTile::derive(const RoomInfo& room, const QString& title, const QDateTime& now, const L10n* l10n)
{
    RoomTile tile;
    tile.roomId = room.roomId;
    tile.title = title;
    tile.invite = room.membership == matrix::Membership::Invite;
    tile.unread = tile.invite || room.isUnread || room.unreadCount > 0 || room.highlightCount > 0;
    tile.pinned = room.isFavourite;
    tile.direct = room.isDirect;
    tile.muted = room.isMuted;
    tile.encrypted = room.isEncrypted;
    tile.availability = room.peerAvailability;
    tile.peerActive = room.peerAvailability == PeerAvailabilityStatus::active;
    if (room.unreadCount > 0)
        tile.avatarBadge = roomCountText(room.unreadCount);
    if (!room.isDirect && room.ownPowerLevel >= 50)
        tile.roleTag = room.ownPowerLevel >= 100 ? u"👑 Admin"_s : u"🛡️ Mod"_s;
    tile.timeLabel = formatTime(room.lastMessageTime, now);
    tile.senderPrefix = roomSenderPrefix(room);
    if (tile.invite)
        tile.previewText = room.isDirect ? u"Đã gửi lời mời trò chuyện"_s : u"Đã mời bạn tham gia nhóm"_s;
    else
        tile.previewText = room.lastMessage && !room.lastMessage->isEmpty() ? *room.lastMessage : u"..."_s;

    if (tile.invite) {
        tile.trailing = Trailing::inviteChip;
        tile.inviteChipLabel = l10n ? l10n->pick(u"Lời mời"_s, u"Invite"_s, u"ការអញ្ជើញ"_s, u"邀请"_s) : u"Lời mời"_s;
    } else if (room.highlightCount > 0) {
        tile.trailing = Trailing::mentionChip;
        tile.mentionLabel = room.highlightCount == 1 ? u"@"_s : u"@"_s + roomCountText(room.highlightCount);
    } else if (tile.unread && room.unreadCount == 0) {
        tile.trailing = Trailing::unreadDot;
    }
    return tile;
}

} // namespace zv
