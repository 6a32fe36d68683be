#pragma once

#include "core/ai/ai_usage.h"

#include <QDateTime>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

namespace zv {

// One of the three figures at the top of the statistics: an icon, the value (bold, made smaller until it fits)
// and a label under it, in a bordered surface box. An accent colours icon and value (the errors' red).
class AIUsageSummaryCard : public QWidget
{
    Q_OBJECT

public:
    AIUsageSummaryCard(char16_t glyph, const QString& label, QWidget* parent = nullptr);

    void setValue(const QString& value, std::optional<QColor> accent = std::nullopt);
    const QString& value() const { return value_; }
    const QString& label() const { return label_; }
    std::optional<QColor> accent() const { return accent_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char16_t glyph_;
    QString label_;
    QString value_;
    std::optional<QColor> accent_;
};

// The day chart: one column per day of the window, oldest on the left, a bar of the day's calls against the
// busiest day (its failed share in red on top), a tooltip and, on some columns, a label under the bar.
class AIUsageDailyBars : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 160;
    static constexpr int kLabelHeight = 14;

    explicit AIUsageDailyBars(QWidget* parent = nullptr);

    void setDays(std::vector<std::pair<QDateTime, AIUsageTotals>> days);
    int columnCount() const { return static_cast<int>(days_.size()); }
    // Geometry of a column for painting, hit testing and tests.
    QRectF columnRect(int column) const;
    QRectF barRect(int column) const;       // empty when the column has no bar
    QRectF errorRect(int column) const;     // the failed share at the bar's top; empty without errors
    qreal barAreaHeight() const;
    std::optional<QString> labelOf(int column) const;
    QString tooltipOf(int column) const;
    std::optional<int> columnAt(const QPointF& point) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF inner() const;

    std::vector<std::pair<QDateTime, AIUsageTotals>> days_;
    qint64 busiest_ = 0;
};

// A breakdown of the window's calls by provider or by feature: per key its label, its figures at the right and
// a thin bar of its share of all calls. Painted rows; the keys come sorted.
class AIUsageBreakdown : public QWidget
{
    Q_OBJECT

public:
    struct Row
    {
        QString label;
        QString figures;
        double share = 0; // 0 to 1
    };
    static constexpr int kRowHeight = 46;

    explicit AIUsageBreakdown(QWidget* parent = nullptr);

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }
    QRectF barTrack(int row) const;
    QRectF barFill(int row) const;

    // Fixed to this height at its width (the rows set it; a scroll area then sees the whole list).
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Row> rows_;
};

// The latest failed calls: a red error icon, a semi-bold title and a subtitle of at most three lines.
class AIUsageErrorList : public QWidget
{
    Q_OBJECT

public:
    struct Row
    {
        QString title;
        QString subtitle;
    };

    explicit AIUsageErrorList(QWidget* parent = nullptr);

    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }
    // The subtitle's lines as drawn at the current width.
    QStringList subtitleLines(int row) const;

    // Fixed to this height at its width (the rows set it; a scroll area then sees the whole list).
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The subtitles wrapped at `width`, kept until the rows or the width change.
    const std::vector<QStringList>& linesAt(int width) const;
    int rowHeight(int row, int width) const;

    std::vector<Row> rows_;
    mutable std::vector<QStringList> lines_;
    mutable int linesWidth_ = -1;
};

} // namespace zv
