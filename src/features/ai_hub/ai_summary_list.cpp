#include "features/ai_hub/ai_summary_list.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/ai_hub/ai_screen_parts.h"
#include "shared/widgets/widget_theme.h"
#include "shared/widgets/wrapped_lines.h"

#include <QHelpEvent>
#include <QListView>
#include <QPainter>
#include <QToolTip>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kCardIcon = 20;
constexpr int kRemoveBox = 28;

QFont titleFont()
{
    return WidgetTheme::font(600, 15);
}
QFont timeFont()
{
    return WidgetTheme::font(400, 12);
}
QFont contentFont()
{
    return WidgetTheme::font(400, 14);
}
QFont countFont()
{
    return WidgetTheme::font(400, 12);
}

} // namespace

QString summaryRoomLabel(const AISummaryRecord& record)
{
    return record.roomName.isEmpty() ? u"Phòng chat"_s : record.roomName;
}

void AISummaryListModel::setRecords(std::vector<AISummaryRecord> records)
{
    beginResetModel();
    records_ = std::move(records);
    endResetModel();
}

int AISummaryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

QVariant AISummaryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const AISummaryRecord& record = recordAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return summaryRoomLabel(record) + u": "_s + record.content;
    case Qt::UserRole:
        return record.id;
    default:
        return {};
    }
}

AISummaryCardDelegate::AISummaryCardDelegate(QListView* view)
    : QStyledItemDelegate(view)
    , view_(view)
{
}

QStringList AISummaryCardDelegate::contentLines(const AISummaryRecord& record, int cardWidth) const
{
    return wrappedLines(record.content, contentFont(), std::max(cardWidth - 2 * kPadding, 40), kMaxContentLines);
}

AISummaryCardGeometry AISummaryCardDelegate::geometry(const QRect& row, const AISummaryRecord& record) const
{
    AISummaryCardGeometry g;
    const QRect card(row.left(), row.top(), row.width(), row.height() - kGap);
    g.card = card;
    const int left = card.left() + kPadding;
    const int right = card.right() - kPadding + 1;
    const int titleHeight = int(std::ceil(QFontMetricsF(titleFont()).height()));
    const int firstRow = std::max(kRemoveBox, titleHeight);
    const int top = card.top() + kPadding - 4;
    g.icon = QRect(left, top + (firstRow - kCardIcon) / 2, kCardIcon, kCardIcon);
    g.remove = QRect(right - kRemoveBox + 6, top + (firstRow - kRemoveBox) / 2, kRemoveBox, kRemoveBox);
    const QString time = record.at.toString(u"HH:mm dd/MM"_s);
    const int timeWidth = int(std::ceil(QFontMetricsF(timeFont()).horizontalAdvance(time))) + 2;
    g.time = QRect(g.remove.left() - 6 - timeWidth, top, timeWidth, firstRow);
    g.title = QRect(g.icon.right() + 9, top, std::max(g.time.left() - 8 - g.icon.right() - 9, 10), firstRow);
    const int lineHeight = int(std::ceil(QFontMetricsF(contentFont()).height()));
    const int lines = static_cast<int>(contentLines(record, card.width()).size());
    g.content = QRect(left, top + firstRow + 6, right - left, lineHeight * lines);
    const int countHeight = int(std::ceil(QFontMetricsF(countFont()).height()));
    g.count = QRect(left, g.content.bottom() + 1 + 6, right - left, countHeight);
    return g;
}

const AISummaryRecord* AISummaryCardDelegate::recordOf(const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AISummaryListModel*>(index.model());
    if (!model || !index.isValid() || index.row() >= model->rowCount())
        return nullptr;
    return &model->recordAt(index.row());
}

QSize AISummaryCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AISummaryRecord* record = recordOf(index);
    const int width = view_ ? view_->viewport()->width() : option.rect.width();
    if (!record)
        return {width, 0};
    const AISummaryCardGeometry g = geometry(QRect(0, 0, width, 1000), *record);
    return {width, g.count.bottom() + 1 + kPadding + kGap};
}

void AISummaryCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
    const QModelIndex& index) const
{
    const AISummaryRecord* record = recordOf(index);
    if (!record)
        return;
    const AppThemeData theme = WidgetTheme::of(view_ ? view_->viewport() : nullptr);
    const AISummaryCardGeometry g = geometry(option.rect, *record);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor border = AppColors::border(theme);
    if (option.state & QStyle::State_MouseOver)
        border = AppColors::primaryOf(theme);
    painter->setPen(QPen(border, 1));
    painter->setBrush(AppColors::surface(theme));
    painter->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    drawIconGlyph(*painter, g.icon, aihubglyph::discussion, AppColors::primaryOf(theme), kCardIcon);
    painter->setFont(titleFont());
    painter->setPen(AppColors::textPrimary(theme));
    painter->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(titleFont()).elidedText(summaryRoomLabel(*record), Qt::ElideRight, g.title.width()));
    painter->setFont(timeFont());
    painter->setPen(AppColors::textSecondary(theme));
    painter->drawText(g.time, Qt::AlignRight | Qt::AlignVCenter, record->at.toString(u"HH:mm dd/MM"_s));
    drawIconGlyph(*painter, g.remove, aihubglyph::deleteOutline, AppColors::textSecondary(theme), 18);
    painter->setFont(contentFont());
    painter->setPen(AppColors::textPrimary(theme));
    const int lineHeight = int(std::ceil(QFontMetricsF(contentFont()).height()));
    int y = g.content.top();
    for (const QString& line : contentLines(*record, g.card.width())) {
        painter->drawText(QRect(g.content.left(), y, g.content.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
            line);
        y += lineHeight;
    }
    painter->setFont(countFont());
    painter->setPen(AppColors::textSecondary(theme));
    painter->drawText(g.count, Qt::AlignLeft | Qt::AlignVCenter,
        QString::number(record->count) + u" tin nhắn được tóm tắt"_s);
    painter->restore();
}

bool AISummaryCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    const AISummaryRecord* record = recordOf(index);
    if (event->type() == QEvent::ToolTip && record) {
        if (geometry(option.rect, *record).remove.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), u"Xoá"_s, view);
            return true;
        }
        QToolTip::hideText();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace zv
