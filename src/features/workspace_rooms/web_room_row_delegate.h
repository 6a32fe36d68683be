#pragma once

#include "core/matrix/rooms/room_info.h"
#include "features/room_info/direct_peer_views.h"

#include <QDateTime>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace zv {

class L10n;
class ListAvatarPainter;

// What a room line of the workspace's room list shows, worked out from the room's record alone.
struct WebRoomRowLook
{
    bool hasUnread = false;
    bool invitation = false;
    bool favourite = false;
    bool muted = false;
    bool encrypted = false;
    // The compact availability pill of a direct room's inactive peer; empty otherwise.
    QString availabilityText;
    // "👑 Admin" / "🛡️ Mod" (in the catalogue's language) and its tooltip; empty without a role to show.
    QString roleBadge;
    QString roleTooltip;
    bool adminRole = false;
    QString timeLabel;
    QString secondLine;
    // "Lời mời" in the catalogue's language for an invitation.
    QString invitationChip;
    // "@", "@42", "@99+" while the room has highlights (never for an invitation).
    QString mentionChip;
    // The unread count as the badge writes it; empty at 0.
    QString countBadge;
    bool unreadDot = false;

    // The line of `room` at `now`; `l10n` picks the four-language labels (Vietnamese without one).
    static WebRoomRowLook of(const RoomInfo& room, const QDateTime& now, const L10n* l10n);
};

// Paints the lines of a WebRoomListModel: the rounded room row (selection and invitation tints, the left bar,
// avatar with lock, pin, title, chips and badges, time, preview line), the bucket titles and the gaps. Every
// text from other users is drawn as plain text.
class WebRoomRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRoomRowHeight = 64;
    static constexpr int kHeaderHeight = 28;
    static constexpr int kSpacerHeight = 8;
    static constexpr int kAvatarSize = 40;

    explicit WebRoomRowDelegate(ListAvatarPainter& avatars, QObject* parent = nullptr);

    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    QDateTime now() const { return now_(); }
    void setL10n(const L10n* l10n) { l10n_ = l10n; }
    void setSelectedRoomId(std::optional<QString> roomId) { selected_ = std::move(roomId); }
    // The peers' profiles that name and picture direct rooms lacking their own; rows keep the room's own
    // title and picture without one.
    void setDirectPeers(DirectPeerListProfile* peers) { peers_ = peers; }

    // The title and picture a room's row is painted with (a direct room's are asked for once painted).
    DirectPeerRowLook titleAndPicture(const RoomInfo& room) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    void paintHeader(QPainter& painter, const QRectF& rect, const QString& text, bool invitations,
                     const QWidget* widget) const;
    void paintRoom(QPainter& painter, const QStyleOptionViewItem& option, const RoomInfo& room) const;

    ListAvatarPainter& avatars_;
    std::function<QDateTime()> now_;
    const L10n* l10n_ = nullptr;
    std::optional<QString> selected_;
    DirectPeerListProfile* peers_ = nullptr;
};

} // namespace zv
