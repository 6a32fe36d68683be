#include "features/ai_hub/ai_usage_stats_widgets.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "features/ai_hub/ai_screen_parts.h"
#include "features/ai_hub/ai_usage_format.h"
#include "shared/widgets/widget_theme.h"
#include "shared/widgets/wrapped_lines.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// The bordered surface box the statistics draw their parts in.
void drawPanel(QPainter& painter, const QRectF& box, const AppThemeData& theme, qreal radius)
{
    painter.setPen(QPen(AppColors::border(theme), 1));
    painter.setBrush(AppColors::surface(theme));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

constexpr int kCardHeight = 100;
constexpr int kErrorIcon = 22;
constexpr int kErrorTextLeft = kErrorIcon + 16;

} // namespace

// -- summary card --

AIUsageSummaryCard::AIUsageSummaryCard(char16_t glyph, const QString& label, QWidget* parent)
    : QWidget(parent)
    , glyph_(glyph)
    , label_(label)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kCardHeight);
    setAccessibleName(label);
}

void AIUsageSummaryCard::setValue(const QString& value, std::optional<QColor> accent)
{
    value_ = value;
    accent_ = accent;
    setAccessibleDescription(value);
    update();
}

QSize AIUsageSummaryCard::sizeHint() const
{
    return {140, kCardHeight};
}

QSize AIUsageSummaryCard::minimumSizeHint() const
{
    return {60, kCardHeight};
}

void AIUsageSummaryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    drawPanel(painter, rect(), theme, 12);
    const QRectF box = QRectF(rect()).adjusted(12, 12, -12, -10);
    const QColor iconColor = accent_.value_or(AppColors::primaryOf(theme));
    drawIconGlyph(painter, QRectF(box.left(), box.top(), 22, 22), glyph_, iconColor, 22);
    // The value shrinks until it fits the card's width.
    QFont valueFont = WidgetTheme::font(700, 20);
    while (valueFont.pixelSize() > 9 && QFontMetricsF(valueFont).horizontalAdvance(value_) > box.width())
        valueFont.setPixelSize(valueFont.pixelSize() - 1);
    painter.setFont(valueFont);
    painter.setPen(accent_.value_or(AppColors::textPrimary(theme)));
    const QRectF valueBox(box.left(), box.top() + 28, box.width(), QFontMetricsF(WidgetTheme::font(700, 20)).height());
    painter.drawText(valueBox, Qt::AlignLeft | Qt::AlignVCenter, value_);
    const QFont labelFont = WidgetTheme::font(400, 12);
    painter.setFont(labelFont);
    painter.setPen(AppColors::textSecondary(theme));
    painter.drawText(QRectF(box.left(), valueBox.bottom() + 2, box.width(), QFontMetricsF(labelFont).height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(labelFont).elidedText(label_, Qt::ElideRight, box.width()));
}

// -- day chart --

AIUsageDailyBars::AIUsageDailyBars(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"ai_usage_daily_bars"_s);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
}

void AIUsageDailyBars::setDays(std::vector<std::pair<QDateTime, AIUsageTotals>> days)
{
    days_ = std::move(days);
    busiest_ = 0;
    for (const auto& [day, totals] : days_)
        busiest_ = std::max(busiest_, totals.calls);
    update();
}

QRectF AIUsageDailyBars::inner() const
{
    return QRectF(rect()).adjusted(10, 12, -10, -6);
}

qreal AIUsageDailyBars::barAreaHeight() const
{
    return inner().height() - kLabelHeight - 2;
}

QRectF AIUsageDailyBars::columnRect(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    const QRectF area = inner();
    const qreal width = area.width() / columnCount();
    return QRectF(area.left() + column * width, area.top(), width, area.height());
}

QRectF AIUsageDailyBars::barRect(int column) const
{
    if (column < 0 || column >= columnCount() || busiest_ == 0)
        return {};
    const qint64 calls = days_[std::size_t(column)].second.calls;
    if (calls == 0)
        return {};
    const QRectF box = columnRect(column);
    const qreal gap = columnCount() <= 30 ? 2 : 0.5;
    const qreal height = barAreaHeight() * double(calls) / double(busiest_);
    const qreal bottom = box.top() + barAreaHeight();
    return QRectF(box.left() + gap, bottom - height, std::max<qreal>(box.width() - 2 * gap, 0.5), height);
}

QRectF AIUsageDailyBars::errorRect(int column) const
{
    const QRectF bar = barRect(column);
    if (bar.isEmpty())
        return {};
    const AIUsageTotals& totals = days_[std::size_t(column)].second;
    if (totals.errors <= 0)
        return {};
    return QRectF(bar.left(), bar.top(), bar.width(), bar.height() * double(totals.errors) / double(totals.calls));
}

std::optional<QString> AIUsageDailyBars::labelOf(int column) const
{
    if (column < 0 || column >= columnCount())
        return std::nullopt;
    return aiusage::dayLabel(days_[std::size_t(column)].first.date(), column, columnCount());
}

QString AIUsageDailyBars::tooltipOf(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    return aiusage::dayTooltip(days_[std::size_t(column)].first.date(), days_[std::size_t(column)].second);
}

std::optional<int> AIUsageDailyBars::columnAt(const QPointF& point) const
{
    for (int column = 0; column < columnCount(); ++column) {
        if (columnRect(column).contains(point))
            return column;
    }
    return std::nullopt;
}

bool AIUsageDailyBars::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto column = columnAt(help->pos()))
            QToolTip::showText(help->globalPos(), tooltipOf(*column), this, columnRect(*column).toRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void AIUsageDailyBars::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    drawPanel(painter, rect(), theme, 12);
    const QColor primary = AppColors::primaryOf(theme);
    const QColor red = QColor::fromRgb(aiscreen::kRed);
    painter.setPen(Qt::NoPen);
    for (int column = 0; column < columnCount(); ++column) {
        const QRectF bar = barRect(column);
        if (bar.isEmpty())
            continue;
        const QRectF failed = errorRect(column);
        painter.fillRect(QRectF(bar.left(), bar.top() + failed.height(), bar.width(), bar.height() - failed.height()),
            primary);
        if (!failed.isEmpty())
            painter.fillRect(failed, red);
    }
    const QFont labelFont = WidgetTheme::font(400, 10);
    painter.setFont(labelFont);
    painter.setPen(AppColors::textSecondary(theme));
    const QRectF area = inner();
    const qreal labelTop = area.top() + barAreaHeight() + 2;
    const QFontMetricsF metrics(labelFont);
    for (int column = 0; column < columnCount(); ++column) {
        const auto label = labelOf(column);
        if (!label)
            continue;
        const QRectF box = columnRect(column);
        const qreal width = std::max(box.width(), metrics.horizontalAdvance(*label) + 2);
        qreal left = box.center().x() - width / 2;
        left = std::clamp(left, area.left(), area.right() - width);
        painter.drawText(QRectF(left, labelTop, width, kLabelHeight), Qt::AlignCenter, *label);
    }
}

// -- breakdown --

AIUsageBreakdown::AIUsageBreakdown(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AIUsageBreakdown::setRows(std::vector<Row> rows)
{
    rows_ = std::move(rows);
    setFixedHeight(heightForWidth(width()));
    updateGeometry();
    update();
}

QRectF AIUsageBreakdown::barTrack(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return {};
    return QRectF(0, row * kRowHeight + 28, width(), 6);
}

QRectF AIUsageBreakdown::barFill(int row) const
{
    const QRectF track = barTrack(row);
    if (track.isEmpty())
        return {};
    return QRectF(track.left(), track.top(), track.width() * std::clamp(rows_[std::size_t(row)].share, 0.0, 1.0),
        track.height());
}

int AIUsageBreakdown::heightForWidth(int) const
{
    return static_cast<int>(rows_.size()) * kRowHeight;
}

QSize AIUsageBreakdown::sizeHint() const
{
    return {320, heightForWidth(320)};
}

void AIUsageBreakdown::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QFont labelFont = WidgetTheme::font(500, 14);
    const QFont figuresFont = WidgetTheme::font(400, 12);
    const QFontMetricsF labelMetrics(labelFont);
    const QFontMetricsF figuresMetrics(figuresFont);
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        const Row& item = rows_[std::size_t(row)];
        const qreal top = row * kRowHeight;
        const qreal figuresWidth = std::min<qreal>(figuresMetrics.horizontalAdvance(item.figures) + 1, width() * 0.6);
        const QRectF figuresBox(width() - figuresWidth, top, figuresWidth, 22);
        painter.setFont(figuresFont);
        painter.setPen(AppColors::textSecondary(theme));
        painter.drawText(figuresBox, Qt::AlignRight | Qt::AlignVCenter,
            figuresMetrics.elidedText(item.figures, Qt::ElideRight, figuresWidth));
        painter.setFont(labelFont);
        painter.setPen(AppColors::textPrimary(theme));
        const qreal labelWidth = std::max<qreal>(figuresBox.left() - 12, 0);
        painter.drawText(QRectF(0, top, labelWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
            labelMetrics.elidedText(item.label, Qt::ElideRight, labelWidth));
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::border(theme));
        painter.drawRoundedRect(barTrack(row), 3, 3);
        const QRectF fill = barFill(row);
        if (fill.width() > 0) {
            painter.setBrush(AppColors::primaryOf(theme));
            painter.drawRoundedRect(fill, 3, 3);
        }
    }
}

// -- error rows --

AIUsageErrorList::AIUsageErrorList(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AIUsageErrorList::setRows(std::vector<Row> rows)
{
    rows_ = std::move(rows);
    linesWidth_ = -1;
    setFixedHeight(heightForWidth(width()));
    updateGeometry();
    update();
}

const std::vector<QStringList>& AIUsageErrorList::linesAt(int width) const
{
    if (width != linesWidth_) {
        const QFont font = WidgetTheme::font(400, 12);
        lines_.clear();
        for (const Row& row : rows_)
            lines_.push_back(wrappedLines(row.subtitle, font, std::max(width - kErrorTextLeft, 40), 3));
        linesWidth_ = width;
    }
    return lines_;
}

QStringList AIUsageErrorList::subtitleLines(int row) const
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return {};
    return linesAt(width())[std::size_t(row)];
}

int AIUsageErrorList::rowHeight(int row, int width) const
{
    const qreal title = QFontMetricsF(WidgetTheme::font(600, 14)).height();
    const qreal line = QFontMetricsF(WidgetTheme::font(400, 12)).height();
    return static_cast<int>(std::ceil(8 + title + 2 + line * linesAt(width)[std::size_t(row)].size() + 8));
}

int AIUsageErrorList::heightForWidth(int width) const
{
    int height = 0;
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
        height += rowHeight(row, width);
    return height;
}

QSize AIUsageErrorList::sizeHint() const
{
    return {320, heightForWidth(width() > 0 ? width() : 320)};
}

void AIUsageErrorList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int wanted = heightForWidth(width());
    if (wanted != height())
        setFixedHeight(wanted);
}

void AIUsageErrorList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    const QFont titleFont = WidgetTheme::font(600, 14);
    const QFont lineFont = WidgetTheme::font(400, 12);
    const qreal titleHeight = QFontMetricsF(titleFont).height();
    const qreal lineHeight = QFontMetricsF(lineFont).height();
    const qreal textWidth = std::max(width() - kErrorTextLeft, 40);
    qreal top = 0;
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        drawIconGlyph(painter, QRectF(0, top + 8, kErrorIcon, kErrorIcon), aihubglyph::errorOutline,
            QColor::fromRgb(aiscreen::kRed), kErrorIcon);
        painter.setFont(titleFont);
        painter.setPen(AppColors::textPrimary(theme));
        painter.drawText(QRectF(kErrorTextLeft, top + 8, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(titleFont).elidedText(rows_[std::size_t(row)].title, Qt::ElideRight, textWidth));
        painter.setFont(lineFont);
        painter.setPen(AppColors::textSecondary(theme));
        qreal y = top + 8 + titleHeight + 2;
        for (const QString& line : linesAt(width())[std::size_t(row)]) {
            painter.drawText(QRectF(kErrorTextLeft, y, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight;
        }
        top += rowHeight(row, width());
    }
}

} // namespace zv
