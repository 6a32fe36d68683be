#pragma once

#include "core/matrix/accounts/peer_availability_status.h"
#include "core/matrix/rooms/message_kinds.h"
#include "core/utils/deferred_value.h"
#include "platform/matrix/membership.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

// A record's preview line and what a row shows beside it. Neither the list's order nor its filters read it, so
// the room service may leave it to be worked out when one of its fields is first read (RoomInfo::deferPreviewLine).
struct RoomPreviewLine
{
    std::optional<QString> lastMessage;
    std::optional<MessageStatus> lastMessageStatus;
    std::optional<QString> lastMessageSenderId;
    std::optional<QString> lastMessageSenderName;
    bool isLastMessageFromMe = false;
};

template <class T>
using PreviewLineField = DeferredField<RoomPreviewLine, T>;

// The room list's record of one room, as the room service builds it. A record never changes; a changed room
// gets a new record. It also serves as the input of the room title resolver and of the list comparator.
struct RoomInfo
{
    QString roomId;
    // The display title the room title resolver gave.
    QString name;
    // Room avatar (the peer's for a direct chat) as a download URL; else the peer's remembered avatar.
    std::optional<QString> avatarUrl;
    QString topic;
    bool isDirect = false;
    bool isEncrypted = false;
    bool isSpace = false;
    int unreadCount = 0;
    int highlightCount = 0;
    // The preview line.
    PreviewLineField<std::optional<QString>> lastMessage;
    std::optional<QDateTime> lastMessageTime;
    // What orders the list; a member leaving does not move it.
    std::optional<QDateTime> lastActivityTime;
    PreviewLineField<std::optional<MessageStatus>> lastMessageStatus;
    PreviewLineField<std::optional<QString>> lastMessageSenderId;
    // "Bạn" when the viewer sent the preview.
    PreviewLineField<std::optional<QString>> lastMessageSenderName;
    PreviewLineField<bool> isLastMessageFromMe = false;
    // The notification count is above zero, else the room is marked unread.
    bool isUnread = false;
    bool isFavourite = false;
    // Effective favourite order (a local reordering until the server caught up); none for other rooms.
    std::optional<double> favouriteOrder;
    matrix::Membership membership = matrix::Membership::Join;
    // The library's last event of the room (not necessarily the preview event).
    std::optional<QString> lastEventId;
    std::optional<QDateTime> lastEventTime;
    // Joined members of the room summary; none until a summary gave one.
    std::optional<int> memberCount;
    int invitedMemberCount = 0;
    // m.room.name's name, trimmed; empty when none.
    QString explicitRoomName;
    std::optional<QString> directPeerDisplayName;
    QString canonicalAlias;
    // Usable display names of the summary's heroes.
    QStringList heroes;
    std::optional<QString> directPeerUserId;
    PeerAvailabilityStatus peerAvailability = PeerAvailabilityStatus::active;
    // The viewer's power level. A row reads it only for a group's role tag and one sort mode orders by it, so
    // the room service reads it from the room's state when it is first read, not when it builds the record.
    DeferredValue<int> ownPowerLevel = 0;
    bool isMuted = false;

    // The preview line's fields (lastMessage, lastMessageStatus, the sender's id and name, isLastMessageFromMe)
    // are worked out by `work` when one of them is first read, once for the record and its copies; `work` must
    // not throw.
    void deferPreviewLine(std::function<RoomPreviewLine()> work)
    {
        auto line = std::make_shared<const DeferredValue<RoomPreviewLine>>(
            DeferredValue<RoomPreviewLine>::later(std::move(work)));
        lastMessage = {line, &RoomPreviewLine::lastMessage};
        lastMessageStatus = {line, &RoomPreviewLine::lastMessageStatus};
        lastMessageSenderId = {line, &RoomPreviewLine::lastMessageSenderId};
        lastMessageSenderName = {line, &RoomPreviewLine::lastMessageSenderName};
        isLastMessageFromMe = {line, &RoomPreviewLine::isLastMessageFromMe};
    }
    // Whether the preview line is known without running its work (tests, diagnostics).
    bool isPreviewLineKnown() const { return lastMessage.isKnown(); }

    bool hasUnread() const { return unreadCount > 0 || highlightCount > 0 || isUnread; }
    bool isPeerUnavailable() const { return peerAvailability != PeerAvailabilityStatus::active; }

    friend bool operator==(const RoomInfo&, const RoomInfo&) = default;
};

} // namespace zv
