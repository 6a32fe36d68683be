#include "features/create_group/group_candidate_list.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/create_group/create_group_rules.h"
#include "shared/widgets/list_avatar_painter.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kAvatar = 40;
constexpr int kCheck = 24;
constexpr char16_t kCheckGlyph = 0xe5ca;

} // namespace

void GroupCandidateModel::setCandidates(QList<MatrixProfile> candidates, const QSet<QString>& chosen)
{
    beginResetModel();
    candidates_ = std::move(candidates);
    chosen_ = chosen;
    endResetModel();
}

void GroupCandidateModel::setChosen(const QSet<QString>& chosen)
{
    chosen_ = chosen;
    if (!candidates_.isEmpty())
        emit dataChanged(index(0), index(int(candidates_.size()) - 1), {ChosenRole});
}

int GroupCandidateModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(candidates_.size());
}

QVariant GroupCandidateModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= candidates_.size())
        return {};
    const MatrixProfile& profile = candidates_.at(index.row());
    switch (role) {
    case UserIdRole:
        return profile.userId;
    case Qt::DisplayRole:
    case ShownNameRole:
        return shownProfileName(profile);
    case AvatarUrlRole:
        return profile.avatarUrl ? QVariant(*profile.avatarUrl) : QVariant();
    case ChosenRole:
        return chosen_.contains(profile.userId);
    default:
        return {};
    }
}

GroupCandidateDelegate::GroupCandidateDelegate(ListAvatarPainter* avatars, QObject* parent)
    : QStyledItemDelegate(parent), avatars_(avatars)
{
}

QSize GroupCandidateDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The last row leaves room below it so that the floating button never covers it.
    const bool last = index.row() == index.model()->rowCount() - 1;
    return QSize(option.rect.width(), kRowHeight + (last ? kFooter : 0));
}

void GroupCandidateDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const AppThemeData theme = WidgetTheme::of(option.widget);
    const QColor accent = AppColors::primaryOf(theme);
    const bool chosen = index.data(GroupCandidateModel::ChosenRole).toBool();
    const bool enabled = option.state.testFlag(QStyle::State_Enabled);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter->setOpacity(0.6);

    const QRectF row(option.rect.left(), option.rect.top(), option.rect.width(), kRowHeight);
    const QRectF card = row.adjusted(4, 3, -4, -3);
    QColor fill = AppColors::surface(theme);
    if (chosen) {
        fill = accent;
        fill.setAlphaF(0.10);
    } else if (hovered) {
        fill = AppColors::border(theme);
        fill.setAlphaF(0.35);
    }
    QColor edge = chosen ? accent : AppColors::border(theme);
    if (chosen)
        edge.setAlphaF(0.6);
    painter->setPen(QPen(edge, 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const QRectF avatar(card.left() + 12, card.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    const QString name = index.data(GroupCandidateModel::ShownNameRole).toString();
    const QVariant avatarUrl = index.data(GroupCandidateModel::AvatarUrlRole);
    if (avatars_) {
        avatars_->paint(*painter, avatar,
                        avatarUrl.isValid() ? std::optional<QString>(avatarUrl.toString()) : std::nullopt, name, theme,
                        option.widget ? option.widget->devicePixelRatioF() : 1.0);
    }

    const QRectF check(card.right() - 14 - kCheck, card.center().y() - kCheck / 2.0, kCheck, kCheck);
    if (chosen) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
        painter->drawEllipse(check);
        drawIconGlyph(*painter, check, kCheckGlyph, Qt::white, 16);
    } else {
        painter->setPen(QPen(AppColors::textSecondary(theme), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(check.adjusted(1, 1, -1, -1));
    }

    const qreal textLeft = avatar.right() + 12;
    const qreal textWidth = check.left() - 12 - textLeft;
    QFont nameFont = WidgetTheme::font(chosen ? 700 : 500, 15);
    QFont idFont = WidgetTheme::font(400, 12.5);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF idMetrics(idFont);
    const qreal block = nameMetrics.height() + 2 + idMetrics.height();
    const qreal top = card.center().y() - block / 2;
    painter->setFont(nameFont);
    painter->setPen(AppColors::textPrimary(theme));
    painter->drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(name, Qt::ElideRight, textWidth));
    painter->setFont(idFont);
    painter->setPen(AppColors::textSecondary(theme));
    const QString userId = index.data(GroupCandidateModel::UserIdRole).toString();
    painter->drawText(QRectF(textLeft, top + nameMetrics.height() + 2, textWidth, idMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, idMetrics.elidedText(userId, Qt::ElideRight, textWidth));
    painter->restore();
}

} // namespace zv
