#include "features/workspace_rooms/web_room_row_delegate.h"

#include "core/l10n/l10n.h"
#include "core/l10n/l10n_catalogues.h"
#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/room_list/room_list_glyphs.h"
#include "features/room_list/room_tile.h"
#include "features/room_list_controls/quick_room_filter.h"
#include "features/workspace_rooms/room_pane_pipeline.h"
#include "features/workspace_rooms/web_room_list_model.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/peer_availability_badge.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kGreen(0x10, 0xB9, 0x81);
const QColor kRed(0xEF, 0x44, 0x44);

QColor faded(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Where the parts of a room line go; paint and tooltips read the same places.
struct RowGeometry
{
    QRectF frame;
    QRectF avatar;
    qreal textLeft = 0;
    qreal textRight = 0;
    qreal line1 = 0;
    qreal line2 = 0;
};

RowGeometry geometryOf(const QRectF& rect)
{
    RowGeometry g;
    g.frame = rect.adjusted(8, 2, -8, -2);
    g.avatar = QRectF(g.frame.left() + 12, g.frame.center().y() - WebRoomRowDelegate::kAvatarSize / 2.0,
                      WebRoomRowDelegate::kAvatarSize, WebRoomRowDelegate::kAvatarSize);
    g.textLeft = g.avatar.right() + 12;
    g.textRight = g.frame.right() - 12;
    g.line1 = g.frame.top() + 20;
    g.line2 = g.frame.top() + 41;
    return g;
}

// Draws `text` elided into `width` with its vertical centre at `centreY`; the width it took.
qreal drawText(QPainter& painter, const QString& text, const QFont& font, const QColor& color, qreal left,
               qreal centreY, qreal width)
{
    if (width <= 0 || text.isEmpty())
        return 0;
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, width);
    const qreal taken = std::min(width, metrics.horizontalAdvance(shown));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(left, centreY - metrics.height() / 2, taken + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    return taken;
}

// A pill of `text` ending at `right` (or starting at `left` when `fromLeft`); its rectangle.
QRectF drawChip(QPainter& painter, const QString& text, const QFont& font, const QColor& textColor,
                const QColor& fill, qreal edge, qreal centreY, bool fromLeft, qreal extraLeft = 0)
{
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(text) + 10 + extraLeft;
    const qreal height = metrics.height() + 2;
    const QRectF chip(fromLeft ? edge : edge - width, centreY - height / 2, width, height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(chip, height / 2, height / 2);
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(chip.adjusted(5 + extraLeft, 0, -5, 0), Qt::AlignCenter | Qt::TextSingleLine, text);
    return chip;
}

QFont font(int weight, double size)
{
    return WidgetTheme::font(weight, size, 0);
}

} // namespace

WebRoomRowLook WebRoomRowLook::of(const RoomInfo& room, const QDateTime& now, const L10n* l10n)
{
    const L10n& texts = paneCatalogue(l10n);
    WebRoomRowLook look;
    look.invitation = room.membership == matrix::Membership::Invite;
    look.hasUnread = room.isUnread || room.unreadCount > 0 || room.highlightCount > 0;
    look.favourite = room.isFavourite;
    look.muted = room.isMuted;
    look.encrypted = room.isEncrypted;
    if (room.isDirect && room.isPeerUnavailable())
        look.availabilityText = PeerAvailabilityBadge::textFor(room.peerAvailability);
    if (!room.isDirect && room.ownPowerLevel >= 50) {
        look.adminRole = room.ownPowerLevel >= 100;
        look.roleBadge = look.adminRole ? texts.pick(u"👑 Admin"_s, u"👑 Admin"_s, u"👑 Admin"_s, u"👑 群主"_s)
                                        : texts.pick(u"🛡️ Mod"_s, u"🛡️ Mod"_s, u"🛡️ Mod"_s, u"🛡️ 管理员"_s);
        look.roleTooltip = look.adminRole
            ? texts.pick(u"Bạn là Trưởng nhóm (Admin)"_s, u"You are a Room Admin"_s, u"អ្នកជាប្រធានក្រុម (Admin)"_s,
                         u"您是群主 (Admin)"_s)
            : texts.pick(u"Bạn là Phó nhóm (Quản trị viên)"_s, u"You are a Room Moderator"_s,
                         u"អ្នកជាអនុប្រធានក្រុម (Mod)"_s, u"您是管理员 (Mod)"_s);
    }
    look.timeLabel = formatTime(room.lastMessageTime, now);
    if (look.invitation) {
        look.secondLine = room.isDirect ? u"Đã gửi lời mời trò chuyện"_s : u"Đã mời bạn tham gia nhóm"_s;
        look.invitationChip = texts.pick(u"Lời mời"_s, u"Invite"_s, u"ការអញ្ជើញ"_s, u"邀请"_s);
    } else {
        look.secondLine = room.lastMessage && !room.lastMessage->isEmpty() ? *room.lastMessage : u"Chưa có tin nhắn"_s;
        if (room.highlightCount > 0)
            look.mentionChip = room.highlightCount == 1 ? u"@"_s : u"@"_s + roomCountText(room.highlightCount);
    }
    if (room.unreadCount > 0)
        look.countBadge = roomCountText(room.unreadCount);
    else
        look.unreadDot = look.hasUnread && room.highlightCount == 0 && !look.invitation;
    return look;
}

WebRoomRowDelegate::WebRoomRowDelegate(ListAvatarPainter& avatars, QObject* parent)
    : QStyledItemDelegate(parent), avatars_(avatars), now_([] { return QDateTime::currentDateTime(); })
{
}

QSize WebRoomRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    switch (RoomPaneEntry::Kind(index.data(WebRoomListModel::KindRole).toInt())) {
    case RoomPaneEntry::Kind::header:
        return QSize(option.rect.width(), kHeaderHeight);
    case RoomPaneEntry::Kind::spacer:
        return QSize(option.rect.width(), kSpacerHeight);
    case RoomPaneEntry::Kind::room:
        break;
    }
    return QSize(option.rect.width(), kRoomRowHeight);
}

DirectPeerRowLook WebRoomRowDelegate::titleAndPicture(const RoomInfo& room) const
{
    // Only a direct room can take its peer's profile; a group row costs nothing more.
    if (!peers_ || !room.isDirect)
        return {room.name, room.avatarUrl};
    // The room's title and where it came from, as its presentation resolves them.
    RoomPresentation presentation;
    presentation.title = room.name;
    presentation.titleSource = resolveRoomTitle(room).source;
    presentation.isDirect = true;
    return peers_->look(room, presentation);
}

void WebRoomRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const WebRoomListModel*>(index.model());
    const RoomPaneEntry* entry = model ? model->entryAt(index.row()) : nullptr;
    if (!entry || entry->kind == RoomPaneEntry::Kind::spacer)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    if (entry->kind == RoomPaneEntry::Kind::header)
        paintHeader(*painter, option.rect, entry->headerText, entry->invitationsHeader, option.widget);
    else if (entry->room)
        paintRoom(*painter, option, *entry->room);
    painter->restore();
}

void WebRoomRowDelegate::paintHeader(QPainter& painter, const QRectF& rect, const QString& text, bool invitations,
                                     const QWidget* widget) const
{
    const AppThemeData theme = WidgetTheme::of(widget);
    const QRectF box = rect.adjusted(16, 8, -16, -4);
    qreal left = box.left();
    const QColor color = invitations ? kAmber : AppColors::textSecondary(theme);
    if (invitations) {
        drawIconGlyph(painter, QRectF(left, box.top(), 14, box.height()), glyph::mail, kAmber, 13);
        left += 18;
    }
    QFont heading = WidgetTheme::font(QFont::Bold, 11, 0);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    drawText(painter, text, heading, color, left, box.center().y(), box.right() - left);
}

void WebRoomRowDelegate::paintRoom(QPainter& painter, const QStyleOptionViewItem& option, const RoomInfo& room) const
{
    const AppThemeData theme = WidgetTheme::of(option.widget);
    const bool dark = theme.isDark();
    const QColor primary = AppColors::primaryOf(theme);
    const QColor strong = AppColors::textPrimary(theme);
    const QColor grey = AppColors::textSecondary(theme);
    const WebRoomRowLook look = WebRoomRowLook::of(room, now_(), l10n_);
    const bool selected = selected_ && *selected_ == room.roomId;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const RowGeometry g = geometryOf(option.rect);

    QColor fill = Qt::transparent;
    if (selected)
        fill = dark ? QColor(0x1E, 0x29, 0x3B) : QColor(0xE5, 0xEF, 0xFF);
    else if (look.invitation)
        fill = dark ? faded(kAmber, 0.12) : QColor(0xFF, 0xFB, 0xEB);
    painter.setPen(Qt::NoPen);
    if (fill.alpha() > 0) {
        painter.setBrush(fill);
        painter.drawRoundedRect(g.frame, 10, 10);
    }
    if (hovered) {
        painter.setBrush(dark ? faded(Qt::white, 0.04) : faded(Qt::black, 0.03));
        painter.drawRoundedRect(g.frame, 10, 10);
    }
    if (look.invitation || selected) {
        painter.setBrush(look.invitation ? kAmber : primary);
        painter.drawRoundedRect(QRectF(g.frame.left(), g.frame.top() + 8, 3.5, g.frame.height() - 16), 1.75, 1.75);
    }

    const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    const DirectPeerRowLook face = titleAndPicture(room);
    avatars_.paint(painter, g.avatar, face.avatarUrl, face.title, theme, ratio,
                   room.isPeerUnavailable() ? 0.5 : 1.0);
    if (look.encrypted) {
        const QRectF lock(g.avatar.right() - 13, g.avatar.bottom() - 13, 15, 15);
        painter.setPen(QPen(AppColors::surface(theme), 1.5));
        painter.setBrush(kGreen);
        painter.drawEllipse(lock);
        drawIconGlyph(painter, lock, glyph::lock, Qt::white, 9);
    }

    const bool emphasised = look.hasUnread || look.invitation || selected;
    // First line, right end: mute mark and time.
    qreal right = g.textRight;
    if (!look.timeLabel.isEmpty()) {
        const QFont timeFont = font(look.hasUnread ? QFont::DemiBold : QFont::Normal, 11);
        const qreal width = QFontMetricsF(timeFont).horizontalAdvance(look.timeLabel);
        drawText(painter, look.timeLabel, timeFont, look.hasUnread ? primary : grey, right - width, g.line1, width + 1);
        right -= width + 6;
    }
    if (look.muted) {
        drawIconGlyph(painter, QRectF(right - 14, g.line1 - 7, 14, 14), glyph::notificationsOff, grey, 13);
        right -= 18;
    }
    // First line, left part: pin, title, chips.
    qreal left = g.textLeft;
    if (look.favourite) {
        drawIconGlyph(painter, QRectF(left, g.line1 - 7, 14, 14), glyph::pushPin, primary, 13);
        left += 17;
    }
    const QFont chipFont = font(QFont::Bold, 9.5);
    const QFont roleFont = font(QFont::DemiBold, 9.5);
    qreal trailing = 0;
    if (look.invitation)
        trailing += QFontMetricsF(chipFont).horizontalAdvance(look.invitationChip) + 16;
    if (!look.availabilityText.isEmpty())
        trailing += QFontMetricsF(chipFont).horizontalAdvance(look.availabilityText) + 16;
    if (!look.roleBadge.isEmpty())
        trailing += QFontMetricsF(roleFont).horizontalAdvance(look.roleBadge) + 16;
    const QFont titleFont = font(emphasised ? QFont::DemiBold : QFont::Medium, 13.5);
    const qreal titleWidth = drawText(painter, face.title, titleFont, emphasised ? strong : faded(strong, 0.86),
                                      left, g.line1, std::max<qreal>(24, right - left - trailing));
    left += titleWidth + 6;
    if (look.invitation)
        left = drawChip(painter, look.invitationChip, chipFont, Qt::white, kAmber, left, g.line1, true).right() + 4;
    if (!look.availabilityText.isEmpty())
        left = drawChip(painter, look.availabilityText, chipFont, kRed, faded(kRed, 0.12), left, g.line1, true)
                   .right() + 4;
    if (!look.roleBadge.isEmpty()) {
        const QColor text = look.adminRole ? QColor(0xD9, 0x77, 0x06) : QColor(0x25, 0x63, 0xEB);
        const QColor tint = look.adminRole ? faded(kAmber, 0.15) : faded(QColor(0x3B, 0x82, 0xF6), 0.15);
        drawChip(painter, look.roleBadge, roleFont, text, tint, left, g.line1, true);
    }

    // Second line, right part: invitation chip or mention chip, then the count badge or the dot.
    right = g.textRight;
    const QFont badgeFont = font(QFont::Bold, 10);
    if (!look.countBadge.isEmpty()) {
        const QColor badge = look.muted ? (dark ? faded(Qt::white, 0.24) : QColor(0x94, 0xA3, 0xB8)) : primary;
        const QFontMetricsF metrics(badgeFont);
        const qreal width = std::max<qreal>(18, metrics.horizontalAdvance(look.countBadge) + 10);
        const QRectF pill(right - width, g.line2 - 9, width, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(badge);
        painter.drawRoundedRect(pill, 9, 9);
        painter.setFont(badgeFont);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, look.countBadge);
        right = pill.left() - 4;
    } else if (look.unreadDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary);
        painter.drawEllipse(QRectF(right - 8, g.line2 - 4, 8, 8));
        right -= 12;
    }
    if (look.invitation) {
        right = drawChip(painter, look.invitationChip, font(QFont::Bold, 10), Qt::white, kAmber, right, g.line2,
                         false, 14).left() - 4;
        drawIconGlyph(painter, QRectF(right + 8, g.line2 - 6, 12, 12), glyph::mail, Qt::white, 10);
    } else if (!look.mentionChip.isEmpty()) {
        right = drawChip(painter, look.mentionChip, badgeFont, Qt::white, kRed, right, g.line2, false).left() - 4;
    }
    // Second line, left part: the preview.
    const QFont previewFont = font(emphasised && !selected ? QFont::Medium : QFont::Normal, 12);
    const bool darker = look.hasUnread || look.invitation;
    drawText(painter, look.secondLine, previewFont, darker ? faded(strong, 0.9) : grey, g.textLeft, g.line2,
             right - g.textLeft - 4);
}

bool WebRoomRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    const auto* model = qobject_cast<const WebRoomListModel*>(index.model());
    const RoomPaneEntry* entry = model ? model->entryAt(index.row()) : nullptr;
    if (!entry || !entry->room || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const WebRoomRowLook look = WebRoomRowLook::of(*entry->room, now_(), l10n_);
    const RowGeometry g = geometryOf(option.rect);
    QString tip;
    if (event->pos().y() < (g.line1 + g.line2) / 2)
        tip = look.roleTooltip;
    else if (!look.mentionChip.isEmpty() && event->pos().x() > g.textRight - 80)
        tip = u"Bạn được @nhắc tên trong phòng này"_s;
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

} // namespace zv
