#include "features/room_list/room_tile_delegate.h"

#include "core/l10n/l10n.h"
#include "core/matrix/presence/presence_formatter.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/icon_glyph.h"
#include "features/room_list/room_list_glyphs.h"
#include "features/room_list/room_list_look.h"
#include "features/room_list/room_list_model.h"
#include "features/room_list/room_tile.h"
#include "shared/widgets/avatar_painter.h"
#include "shared/widgets/peer_availability_badge.h"
#include "shared/widgets/presence_indicator.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {


// Draws `text` as plain text (never rich text), elided to `width`, with its baseline centred on `centreY`;
// answers the width drawn.
qreal drawLine(QPainter& painter, const QString& text, const QFont& font, const QColor& color, qreal x,
               qreal centreY, qreal width)
{
    if (width <= 0 || text.isEmpty())
        return 0;
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, width);
    painter.setFont(font);
    painter.setPen(color);
    const QRectF box(x, centreY - metrics.height() / 2, width, metrics.height());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    return metrics.horizontalAdvance(shown);
}

qreal textWidth(const QString& text, const QFont& font)
{
    return text.isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(text);
}

// A rounded tag with `text` in `color` on a light fill of it; answers its width.
qreal drawTag(QPainter& painter, const QString& text, const QColor& color, qreal x, qreal centreY, bool solid = false)
{
    const QFont font = WidgetTheme::font(QFont::DemiBold, 10, 0);
    const qreal width = textWidth(text, font) + 10;
    const QRectF box(x, centreY - 9, width, 18);
    painter.setPen(Qt::NoPen);
    QColor fill = color;
    fill.setAlphaF(solid ? 1.0 : 0.15);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 9, 9);
    painter.setFont(font);
    painter.setPen(solid ? QColor(Qt::white) : color);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    return width;
}

} // namespace

RoomTileDelegate::RoomTileDelegate(QObject* parent)
    : QStyledItemDelegate(parent), now_([] { return QDateTime::currentDateTime(); })
{
}

QString RoomTileDelegate::inviteHeaderText(const QString& opening, int count)
{
    return opening + QString::number(count) + u")"_s;
}

QSize RoomTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(index);
    // Every row has one height, so the view lays out thousands of rows without measuring each.
    return QSize(option.rect.width(), kRowHeight);
}

void RoomTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const RoomListModel*>(index.model());
    if (!model)
        return;
    const AppThemeData theme = WidgetTheme::of(option.widget);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor textPrimary = AppColors::textPrimary(theme);
    const QColor textSecondary = AppColors::textSecondary(theme);
    const QRectF rect = option.rect;
    const int row = index.row();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    const RoomListModel::RowKind kind = model->kindAt(row);
    if (kind == RoomListModel::RowKind::inviteHeader) {
        const QRectF box = rect.adjusted(12, 12, -12, -12);
        QColor fill = room_list_look::amber;
        fill.setAlphaF(0.08);
        painter->setBrush(fill);
        painter->setPen(QPen(room_list_look::amber, 1));
        painter->drawRoundedRect(box, 10, 10);
        drawIconGlyph(*painter, QRectF(box.left() + 8, box.top(), 20, box.height()), glyph::mail, room_list_look::amber, 18);
        const L10n* l10n = model->l10n();
        const QString opening = l10n ? l10n->pick(u"LỜI MỜI MỚI ("_s, u"NEW INVITES ("_s, u"ការអញ្ជើញថ្មី ("_s,
                                                  u"新邀请 ("_s)
                                     : u"LỜI MỜI MỚI ("_s;
        drawLine(*painter, inviteHeaderText(opening, model->inviteCount()), WidgetTheme::font(QFont::Bold, 12),
                 room_list_look::amber, box.left() + 34, box.center().y(), box.width() - 42);
        painter->restore();
        return;
    }

    const SlidingRoomListItem* item = model->itemAt(row);
    if (!item) {
        painter->restore();
        return;
    }

    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const RoomTile tile = item->roomInfo ? model->tileAt(row, now_()) : RoomTile{};

    // Background: selection, else pinned tint, else invite amber, else hover.
    QColor background = Qt::transparent;
    if (selected) {
        background = primary;
        background.setAlphaF(0.16);
    } else if (tile.pinned) {
        background = primary;
        background.setAlphaF(0.06);
    } else if (tile.invite) {
        background = room_list_look::amber;
        background.setAlphaF(0.08);
    } else if (hovered) {
        background = textPrimary;
        background.setAlphaF(0.04);
    }
    if (background.alpha() > 0)
        painter->fillRect(rect, background);

    const QRectF avatar(rect.left() + 12, rect.center().y() - kAvatarSize / 2.0, kAvatarSize, kAvatarSize);
    const qreal textLeft = avatar.right() + 12;
    const qreal textRight = rect.right() - 12;
    const qreal line1 = rect.top() + 26;
    const qreal line2 = rect.top() + 48;

    if (item->isPlaceholder()) {
        AvatarPainter::paintPlaceholder(*painter, avatar, item->displayName, theme);
        qreal right = textRight;
        if (item->notificationCount >= 1) {
            const QString count = QString::number(item->notificationCount);
            const QFont font = WidgetTheme::font(QFont::Bold, 10, 0);
            const qreal width = std::max<qreal>(20, textWidth(count, font) + 10);
            const QRectF badge(right - width, line1 - 10, width, 20);
            painter->setPen(Qt::NoPen);
            painter->setBrush(primary);
            painter->drawRoundedRect(badge, 10, 10);
            painter->setFont(font);
            painter->setPen(Qt::white);
            painter->drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, count);
            right = badge.left() - 8;
        }
        drawLine(*painter, item->displayName, WidgetTheme::font(QFont::Medium, 15, 0), textPrimary, textLeft, line1,
                 right - textLeft);
        drawLine(*painter, u"Đang tải tin nhắn gần đây"_s, WidgetTheme::font(QFont::Normal, 13, 0), textSecondary,
                 textLeft, line2, textRight - textLeft);
        painter->restore();
        return;
    }

    // Avatar with presence dot, unread badge and lock.
    const qreal avatarOpacity = tile.peerActive ? 1.0 : 0.5;
    AvatarPainter::paintPlaceholder(*painter, avatar, tile.title, theme, avatarOpacity);
    if (tile.direct && tile.peerActive) {
        if (const auto presence = model->presenceAt(row)) {
            if (const auto dot = PresenceIndicator::dotColorFor(*presence, PresenceFormatter::format(*presence, now_()).visualState)) {
                const QRectF circle(avatar.right() - 14, avatar.bottom() - 14, 14, 14);
                painter->setPen(QPen(AppColors::surface(theme), 2));
                painter->setBrush(*dot);
                painter->drawEllipse(circle);
            }
        }
    }
    if (!tile.avatarBadge.isEmpty()) {
        const QFont font = WidgetTheme::font(QFont::Bold, 10, 0);
        const qreal width = std::max<qreal>(20, textWidth(tile.avatarBadge, font) + 10);
        const QRectF badge(avatar.right() - width + 6, avatar.top() - 4, width, 20);
        painter->setPen(QPen(AppColors::surface(theme), 2));
        painter->setBrush(room_list_look::red);
        painter->drawRoundedRect(badge, 10, 10);
        painter->setFont(font);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, tile.avatarBadge);
    }
    if (tile.encrypted) {
        const QRectF lock(avatar.left() - 2, avatar.bottom() - 16, 18, 18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::surface(theme));
        painter->drawEllipse(lock);
        drawIconGlyph(*painter, lock, glyph::lock, room_list_look::green, 12);
    }

    // First line: the time and mute mark at the right, then the marks and title from the left.
    const bool emphasised = tile.unread || tile.invite || tile.pinned;
    qreal right = textRight;
    if (tile.muted) {
        drawIconGlyph(*painter, QRectF(right - 16, line1 - 8, 16, 16), glyph::notificationsOff, textSecondary, 14);
        right -= 20;
    }
    if (!tile.timeLabel.isEmpty()) {
        const QFont font = WidgetTheme::font(tile.unread ? QFont::Bold : QFont::Normal, 12, 0);
        const qreal width = textWidth(tile.timeLabel, font);
        drawLine(*painter, tile.timeLabel, font, tile.unread ? primary : textSecondary, right - width, line1,
                 width + 1);
        right -= width + 8;
    }
    qreal x = textLeft;
    if (tile.pinned) {
        drawIconGlyph(*painter, QRectF(x, line1 - 8, 16, 16), glyph::pushPin, primary, 14);
        x += 18;
    }
    if (!tile.direct) {
        drawIconGlyph(*painter, QRectF(x, line1 - 8, 16, 16), glyph::groups, textSecondary, 15);
        x += 19;
    }
    // The marks after the title take their room first; the title gets the rest.
    const QString availability = tile.peerActive ? QString() : PeerAvailabilityBadge::textFor(tile.availability);
    const QFont tagFont = WidgetTheme::font(QFont::DemiBold, 10, 0);
    qreal marks = 0;
    if (!availability.isEmpty())
        marks += textWidth(availability, tagFont) + 16;
    if (tile.invite)
        marks += textWidth(u"Lời mời"_s, tagFont) + 16;
    if (!tile.roleTag.isEmpty())
        marks += textWidth(tile.roleTag, tagFont) + 16;
    const QFont titleFont = WidgetTheme::font(emphasised ? QFont::DemiBold : QFont::Medium, 15, 0);
    const qreal titleWidth = std::max<qreal>(24, std::min(textWidth(tile.title, titleFont) + 1, right - x - marks));
    x += drawLine(*painter, tile.title, titleFont, tile.peerActive ? textPrimary : textSecondary, x, line1,
                  titleWidth) + 6;
    if (!availability.isEmpty() && x < right)
        x += drawTag(*painter, availability, room_list_look::red, x, line1) + 6;
    if (tile.invite && x < right)
        x += drawTag(*painter, u"Lời mời"_s, room_list_look::amber, x, line1) + 6;
    if (!tile.roleTag.isEmpty() && x < right)
        drawTag(*painter, tile.roleTag, tile.roleTag.contains(u"Admin"_s) ? room_list_look::amber : room_list_look::blue, x, line1);

    // Second line: the trailing chip or dot at the right, the sender and preview from the left.
    right = textRight;
    switch (tile.trailing) {
    case RoomTile::Trailing::inviteChip: {
        const QFont font = WidgetTheme::font(QFont::DemiBold, 10, 0);
        const qreal width = textWidth(tile.inviteChipLabel, font) + 28;
        const QRectF chip(right - width, line2 - 10, width, 20);
        QColor fill = room_list_look::amber;
        fill.setAlphaF(0.15);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(chip, 10, 10);
        drawIconGlyph(*painter, QRectF(chip.left() + 5, chip.top(), 14, chip.height()), glyph::mail, room_list_look::amber, 12);
        painter->setFont(font);
        painter->setPen(room_list_look::amber);
        painter->drawText(chip.adjusted(21, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          tile.inviteChipLabel);
        right = chip.left() - 8;
        break;
    }
    case RoomTile::Trailing::mentionChip: {
        const QFont font = WidgetTheme::font(QFont::Bold, 10, 0);
        const qreal width = std::max<qreal>(22, textWidth(tile.mentionLabel, font) + 12);
        right -= drawTag(*painter, tile.mentionLabel, room_list_look::red, right - width, line2, true) + 8;
        break;
    }
    case RoomTile::Trailing::unreadDot:
        painter->setPen(Qt::NoPen);
        painter->setBrush(primary);
        painter->drawEllipse(QPointF(right - 5, line2), 5, 5);
        right -= 18;
        break;
    case RoomTile::Trailing::none:
        break;
    }
    const bool strong = tile.unread || tile.invite;
    const QFont previewFont = WidgetTheme::font(strong ? QFont::DemiBold : QFont::Normal, 13, 0);
    x = textLeft;
    if (tile.senderPrefix) {
        const QString prefix = *tile.senderPrefix + u": "_s;
        x += drawLine(*painter, prefix, previewFont, primary, x, line2, std::min(right - x, (right - x) * 0.5));
    }
    drawLine(*painter, tile.previewText, previewFont, strong ? textPrimary : textSecondary, x, line2, right - x);
    painter->restore();
}

} // namespace zv
