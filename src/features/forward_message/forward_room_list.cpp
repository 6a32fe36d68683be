#include "features/forward_message/forward_room_list.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>

namespace zv {

namespace {

constexpr int kAvatar = 40;
constexpr int kCheck = 22;
constexpr char16_t kCheckGlyph = 0xe5ca;

} // namespace

void ForwardRoomModel::setRooms(std::vector<RoomInfo> rooms, const QSet<QString>& chosen)
{
    beginResetModel();
    rooms_ = std::move(rooms);
    chosen_ = chosen;
    endResetModel();
}

void ForwardRoomModel::setChosen(const QSet<QString>& chosen)
{
    chosen_ = chosen;
    if (!rooms_.empty())
        emit dataChanged(index(0), index(int(rooms_.size()) - 1), {ChosenRole});
}

int ForwardRoomModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rooms_.size());
}

QVariant ForwardRoomModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rooms_.size()))
        return {};
    const RoomInfo& room = rooms_.at(size_t(index.row()));
    switch (role) {
    case RoomIdRole:
        return room.roomId;
    case Qt::DisplayRole:
    case NameRole:
        return room.name;
    case AvatarUrlRole:
        return room.avatarUrl ? QVariant(*room.avatarUrl) : QVariant();
    case ChosenRole:
        return chosen_.contains(room.roomId);
    default:
        return {};
    }
}

ForwardRoomDelegate::ForwardRoomDelegate(ListAvatarPainter* avatars, QObject* parent)
    : QStyledItemDelegate(parent), avatars_(avatars)
{
}

QSize ForwardRoomDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kRowHeight);
}

void ForwardRoomDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppThemeData theme = WidgetTheme::of(option.widget);
    const QColor accent = AppColors::primaryOf(theme);
    const bool chosen = index.data(ForwardRoomModel::ChosenRole).toBool();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!option.state.testFlag(QStyle::State_Enabled))
        painter->setOpacity(0.6);
    const QRectF row(option.rect);
    if (option.state.testFlag(QStyle::State_MouseOver)) {
        QColor hover = AppColors::border(theme);
        hover.setAlphaF(0.35);
        painter->fillRect(row, hover);
    }
    const QRectF avatar(row.left() + 16, row.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    const QString name = index.data(ForwardRoomModel::NameRole).toString();
    const QVariant url = index.data(ForwardRoomModel::AvatarUrlRole);
    if (avatars_) {
        avatars_->paint(*painter, avatar, url.isValid() ? std::optional<QString>(url.toString()) : std::nullopt, name,
                        theme, option.widget ? option.widget->devicePixelRatioF() : 1.0);
    }
    const QRectF check(row.right() - 16 - kCheck, row.center().y() - kCheck / 2.0, kCheck, kCheck);
    if (chosen) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
        painter->drawRoundedRect(check, 4, 4);
        drawIconGlyph(*painter, check, kCheckGlyph, Qt::white, 16);
    } else {
        painter->setPen(QPen(AppColors::textSecondary(theme), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(check.adjusted(1, 1, -1, -1), 3, 3);
    }
    const qreal left = avatar.right() + 14;
    const qreal width = check.left() - 14 - left;
    const QFont font = WidgetTheme::font(500, 15);
    const QFontMetricsF metrics(font);
    painter->setFont(font);
    painter->setPen(AppColors::textPrimary(theme));
    painter->drawText(QRectF(left, row.top(), width, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(name, Qt::ElideRight, width));
    painter->restore();
}

} // namespace zv
