#include "features/chat_room/reactions/reaction_users_sheet.h"

#include "core/theme/app_colors.h"
#include "features/chat_room/reactions/reaction_chips.h"
#include "shared/widgets/draggable_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/icon_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kRowHeight = 56;
constexpr int kCircle = 40;

} // namespace

std::vector<ReactionUsersSheet::Row> ReactionUsersSheet::rowsOf(const TimelineMessage& message)
{
    std::vector<Row> rows;
    for (auto it = message.reactions.cbegin(); it != message.reactions.cend(); ++it) {
        Row row;
        row.key = it.key();
        row.heart = ReactionChips::isHeart(row.key);
        const QStringList names = message.reactionUsers.value(row.key);
        row.names = names.isEmpty() ? QString::number(it.value()) + u" người"_s : names.join(u", "_s);
        row.count = QString::number(it.value()) + u" lượt bày tỏ cảm xúc"_s;
        rows.push_back(std::move(row));
    }
    return rows;
}

ReactionUsersSheet* ReactionUsersSheet::show(QWidget* context, const TimelineMessage& message)
{
    const bool dark = WidgetTheme::isDark(context);
    auto* sheet = new DraggableSheet(context, {}, dark ? QColor(0x1E293B) : QColor(Qt::white));
    sheet->setObjectName(u"reaction_users_sheet"_s);

    auto* content = new QWidget(sheet->content());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 16);
    column->setSpacing(8);
    // The grab handle: the sheet is sized to its content and draws none of its own.
    auto* handle = new QWidget(content);
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(dark ? u"#475569"_s : u"#CBD5E1"_s));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(u"Người bày tỏ cảm xúc"_s, content);
    title->setTextFormat(Qt::PlainText);
    title->setFont(WidgetTheme::font(700, 16));
    header->addWidget(title, 1);
    auto* close = new QToolButton(content);
    close->setObjectName(u"reaction_users_close"_s);
    close->setAutoRaise(true);
    close->setIcon(glyphIcon(glyph::close, AppColors::textSecondary(WidgetTheme::of(context)), 20));
    close->setIconSize(QSize(20, 20));
    close->setToolTip(u"Đóng"_s);
    header->addWidget(close);
    column->addLayout(header);
    auto* list = new ReactionUsersSheet(rowsOf(message), sheet);
    list->setParent(content);
    column->addWidget(list);
    QObject::connect(close, &QToolButton::clicked, sheet, &DraggableSheet::dismiss);
    sheet->setContent(content);
    sheet->fitPanelToContent();
    return list;
}

ReactionUsersSheet::ReactionUsersSheet(std::vector<Row> rows, DraggableSheet* sheet)
    : rows_(std::move(rows))
    , sheet_(sheet)
{
    setObjectName(u"reaction_users_list"_s);
    setFixedHeight(int(rows_.size()) * kRowHeight);
}

void ReactionUsersSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = theme.isDark();
    const QFont nameFont = WidgetTheme::font(600, 14);
    const QFont countFont = WidgetTheme::font(400, 12);
    const QFont keyFont = ReactionChips::emojiFont(16);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        const int top = int(i) * kRowHeight;
        const QRectF circle(0, top + (kRowHeight - kCircle) / 2.0, kCircle, kCircle);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(0x0F172A) : QColor(0xF1F5F9));
        painter.drawEllipse(circle);
        if (row.heart) {
            ReactionChips::paintHeart(painter, circle, 18);
        } else {
            painter.setFont(keyFont);
            painter.setPen(AppColors::textPrimary(theme));
            painter.drawText(circle, Qt::AlignCenter, row.key);
        }
        const int left = kCircle + 12;
        const int textWidth = width() - left;
        painter.setFont(nameFont);
        painter.setPen(AppColors::textPrimary(theme));
        painter.drawText(QRect(left, top + 8, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(nameFont).elidedText(row.names, Qt::ElideRight, textWidth));
        painter.setFont(countFont);
        painter.setPen(QColor(0x94A3B8));
        painter.drawText(QRect(left, top + 30, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, row.count);
    }
}

} // namespace zv
