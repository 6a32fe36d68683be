#include "features/room_tools/group_member_list.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace zv {

void GroupMemberModel::setUserIds(QStringList userIds)
{
    if (userIds == userIds_)
        return;
    beginResetModel();
    userIds_ = std::move(userIds);
    endResetModel();
}

int GroupMemberModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(userIds_.size());
}

QVariant GroupMemberModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= userIds_.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return userIds_.at(index.row());
    return {};
}

void GroupMemberDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppThemeData& theme = theme_;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const QRectF circle(row.left(), row.center().y() - 20, 40, 40);
    painter->setPen(Qt::NoPen);
    painter->setBrush(AppColors::border(theme));
    painter->drawEllipse(circle);
    drawIconGlyph(*painter, circle, glyph::person, AppColors::textSecondary(theme), 22);

    const int textLeft = row.left() + 56;
    const QRect titleBox(textLeft, row.top() + 8, row.right() - textLeft, 22);
    painter->setPen(AppColors::textPrimary(theme));
    painter->setFont(WidgetTheme::font(500, 15));
    painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, titleBox.width()));
    painter->setPen(AppColors::textSecondary(theme));
    painter->setFont(WidgetTheme::font(400, 13));
    painter->drawText(QRect(textLeft, row.top() + 30, row.right() - textLeft, 18),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, u"Thành viên"_s);
    painter->restore();
}

QSize GroupMemberDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

} // namespace zv
