#include "features/chat_room/members/room_member_list_model.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/chat_room/chat_room_glyphs.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const QColor kBannedRed(0xDC, 0x26, 0x26);
const QColor kAdminAmber(0xD9, 0x77, 0x06);
const QColor kModeratorBlue(0x25, 0x63, 0xEB);
const QColor kLightMuted(0x94, 0xA3, 0xB8);
constexpr int kAvatarSize = 38;
constexpr int kSideMargin = 16;

QColor mutedColor(bool dark)
{
    return dark ? QColor(255, 255, 255, 97) : kLightMuted;
}

QColor memberTint(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

void RoomMemberListModel::setRows(std::vector<MemberRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

const MemberRow* RoomMemberListModel::rowAt(int row) const
{
    if (row < 0 || row >= int(rows_.size()))
        return nullptr;
    return &rows_[size_t(row)];
}

int RoomMemberListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant RoomMemberListModel::data(const QModelIndex& index, int role) const
{
    const MemberRow* row = rowAt(index.row());
    if (!row)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row->kind == MemberRow::Kind::member ? row->name : row->text;
    if (role == Qt::UserRole)
        return row->userId;
    return {};
}

RoomMemberDelegate::RoomMemberDelegate(ListAvatarPainter& avatars, QObject* parent)
    : QStyledItemDelegate(parent)
    , avatars_(avatars)
{
}

QSize RoomMemberDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const RoomMemberListModel*>(index.model());
    const MemberRow* row = model ? model->rowAt(index.row()) : nullptr;
    const int width = option.rect.width() > 0 ? option.rect.width() : 320;
    if (!row)
        return {width, 0};
    switch (row->kind) {
    case MemberRow::Kind::hint: return {width, kHintHeight};
    case MemberRow::Kind::invitedHeading:
    case MemberRow::Kind::bannedHeading: return {width, kHeadingHeight};
    case MemberRow::Kind::member: break;
    }
    return {width, kMemberHeight};
}

QRect RoomMemberDelegate::menuButtonRect(const QRect& rowRect)
{
    return {rowRect.right() - kSideMargin + 4 - kMenuButtonSize, rowRect.center().y() - kMenuButtonSize / 2,
        kMenuButtonSize, kMenuButtonSize};
}

bool RoomMemberDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    const auto* model = qobject_cast<const RoomMemberListModel*>(index.model());
    const MemberRow* row = model ? model->rowAt(index.row()) : nullptr;
    if (event && view && row && row->kind == MemberRow::Kind::member
        && menuButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), u"Tùy chọn"_s, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

void RoomMemberDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const RoomMemberListModel*>(index.model());
    const MemberRow* row = model ? model->rowAt(index.row()) : nullptr;
    if (!row)
        return;
    const AppThemeData theme = WidgetTheme::of(option.widget);
    const bool dark = theme.isDark();
    const QRect rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect textBox = rect.adjusted(kSideMargin, 0, -kSideMargin, 0);

    if (row->kind != MemberRow::Kind::member) {
        const bool hint = row->kind == MemberRow::Kind::hint;
        const QFont font = hint ? WidgetTheme::font(400, 12) : WidgetTheme::font(700, 12, 0.6);
        painter->setFont(font);
        QColor color = mutedColor(dark);
        if (row->kind == MemberRow::Kind::bannedHeading)
            color = kBannedRed;
        else if (row->kind == MemberRow::Kind::invitedHeading)
            color = AppColors::textSecondary(theme);
        painter->setPen(color);
        if (hint) // the hint may take two lines on a narrow sheet
            painter->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, row->text);
        else
            painter->drawText(textBox.adjusted(0, 0, 0, -6), Qt::AlignLeft | Qt::AlignBottom,
                QFontMetrics(font).elidedText(row->text, Qt::ElideRight, textBox.width()));
        painter->restore();
        return;
    }

    if (option.state.testFlag(QStyle::State_MouseOver))
        painter->fillRect(rect, memberTint(AppColors::textPrimary(theme), 0.05));
    const QRectF avatar(textBox.left(), rect.center().y() - kAvatarSize / 2.0 + 0.5, kAvatarSize, kAvatarSize);
    const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    avatars_.paint(*painter, avatar, row->avatarUrl, row->name, theme, ratio);

    const QRect menu = menuButtonRect(rect);
    const bool menuHover = option.state.testFlag(QStyle::State_MouseOver) && option.widget
        && menu.contains(option.widget->mapFromGlobal(QCursor::pos()));
    if (menuHover) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(memberTint(AppColors::textPrimary(theme), 0.08));
        painter->drawEllipse(menu);
    }
    drawIconGlyph(*painter, menu, chatglyph::moreVert, AppColors::textSecondary(theme), 20);

    const int left = int(avatar.right()) + 12;
    int right = menu.left() - 8;
    const QFont nameFont = WidgetTheme::font(600, 14.5);
    const QFontMetrics nameMetrics(nameFont);
    const QFont pillFont = WidgetTheme::font(600, 10);
    const QFontMetrics pillMetrics(pillFont);
    const QString pill = memberRolePill(row->power);
    const QString own = row->own ? u" (Bạn)"_s : QString();
    const int pillWidth = pill.isEmpty() ? 0 : pillMetrics.horizontalAdvance(pill) + 12;
    const int ownWidth = own.isEmpty() ? 0 : nameMetrics.horizontalAdvance(own);
    const int nameRoom = std::max(0, right - left - ownWidth - (pillWidth ? pillWidth + 6 : 0));
    const QString name = nameMetrics.elidedText(row->name, Qt::ElideRight, nameRoom);
    QFont shownNameFont = nameFont;
    shownNameFont.setStrikeOut(row->membership == matrix::Membership::Ban);
    const int nameTop = rect.top() + 10;
    painter->setFont(shownNameFont);
    painter->setPen(row->membership == matrix::Membership::Ban ? mutedColor(dark) : AppColors::textPrimary(theme));
    const int nameWidth = nameMetrics.horizontalAdvance(name);
    painter->drawText(QRect(left, nameTop, nameWidth + 2, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
    int x = left + nameWidth;
    if (!own.isEmpty()) {
        painter->setFont(nameFont);
        painter->setPen(AppColors::textSecondary(theme));
        painter->drawText(QRect(x, nameTop, ownWidth + 2, 20), Qt::AlignLeft | Qt::AlignVCenter, own);
        x += ownWidth;
    }
    if (!pill.isEmpty()) {
        const QColor tone = memberRoleOf(row->power) == MemberRole::admin ? kAdminAmber : kModeratorBlue;
        const QRectF pillBox(x + 6, nameTop + 2, pillWidth, 16);
        painter->setPen(Qt::NoPen);
        painter->setBrush(memberTint(tone, dark ? 0.25 : 0.14));
        painter->drawRoundedRect(pillBox, 8, 8);
        painter->setFont(pillFont);
        painter->setPen(dark ? tone.lighter(150) : tone);
        painter->drawText(pillBox, Qt::AlignCenter, pill);
    }

    const QFont statusFont = WidgetTheme::font(400, 12);
    painter->setFont(statusFont);
    const MemberRole role = memberRoleOf(row->power);
    QColor statusColor = mutedColor(dark);
    if (role == MemberRole::admin)
        statusColor = dark ? kAdminAmber.lighter(140) : kAdminAmber;
    else if (role == MemberRole::moderator)
        statusColor = dark ? kModeratorBlue.lighter(150) : kModeratorBlue;
    else if (row->membership == matrix::Membership::Ban)
        statusColor = kBannedRed;
    painter->setPen(statusColor);
    right = menu.left() - 8;
    painter->drawText(QRect(left, nameTop + 22, std::max(0, right - left), 18), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(statusFont).elidedText(memberStatusLine(row->power, row->membership), Qt::ElideRight,
            std::max(0, right - left)));
    painter->restore();
}

} // namespace zv
