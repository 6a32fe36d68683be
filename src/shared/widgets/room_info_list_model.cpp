#include "shared/widgets/room_info_list_model.h"

#include "core/theme/app_colors.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>

#include <algorithm>

namespace zv {

void RoomInfoListModel::setRooms(std::vector<RoomInfo> rooms)
{
    beginResetModel();
    rooms_ = std::move(rooms);
    endResetModel();
}

int RoomInfoListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rooms_.size());
}

QVariant RoomInfoListModel::data(const QModelIndex& index, int role) const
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
    case EncryptedRole:
        return room.isEncrypted;
    default:
        return {};
    }
}

void paintRoomRow(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                  ListAvatarPainter* avatars, qreal nameEnd)
{
    constexpr int kAvatar = 40;
    const AppThemeData theme = WidgetTheme::of(option.widget);
    const QRectF row(option.rect);
    if (option.state.testFlag(QStyle::State_MouseOver)) {
        QColor hover = AppColors::border(theme);
        hover.setAlphaF(0.35);
        painter.fillRect(row, hover);
    }
    const QRectF avatar(row.left() + 16, row.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    const QString name = index.data(RoomInfoListModel::NameRole).toString();
    const QVariant url = index.data(RoomInfoListModel::AvatarUrlRole);
    if (avatars) {
        avatars->paint(painter, avatar, url.isValid() ? std::optional<QString>(url.toString()) : std::nullopt, name,
                       theme, option.widget ? option.widget->devicePixelRatioF() : 1.0);
    }
    const qreal left = avatar.right() + 14;
    const qreal width = std::max<qreal>(0, nameEnd - left);
    const QFont font = WidgetTheme::font(500, 15);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(AppColors::textPrimary(theme));
    painter.drawText(QRectF(left, row.top(), width, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(name, Qt::ElideRight, width));
}

} // namespace zv
