#include "features/forward_message/forward_room_list.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>

namespace zv {

namespace {

constexpr int kCheck = 22;
constexpr char16_t kCheckGlyph = 0xe5ca;

} // namespace

void ForwardRoomModel::setRooms(std::vector<RoomInfo> rooms, const QSet<QString>& chosen)
{
    chosen_ = chosen;
    RoomInfoListModel::setRooms(std::move(rooms));
}

void ForwardRoomModel::setChosen(const QSet<QString>& chosen)
{
    chosen_ = chosen;
    if (!rooms().empty())
        emit dataChanged(index(0), index(int(rooms().size()) - 1), {ChosenRole});
}

QVariant ForwardRoomModel::data(const QModelIndex& index, int role) const
{
    if (role == ChosenRole)
        return index.isValid() && index.row() < rowCount() && chosen_.contains(roomAt(index.row()).roomId);
    return RoomInfoListModel::data(index, role);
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
    const QRectF check(row.right() - 16 - kCheck, row.center().y() - kCheck / 2.0, kCheck, kCheck);
    paintRoomRow(*painter, option, index, avatars_, check.left() - 14);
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
    painter->restore();
}

} // namespace zv
