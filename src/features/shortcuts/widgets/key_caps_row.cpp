#include "features/shortcuts/widgets/key_caps_row.h"

#include "features/shortcuts/widgets/shortcut_glyphs.h"
#include "shared/widgets/widget_theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zv::shortcuts {

namespace {

constexpr qreal kCapHeight = 26;
constexpr qreal kCapMinWidth = 28;
constexpr qreal kCapPadding = 8;
constexpr qreal kSpacing = 6;
constexpr qreal kRunSpacing = 6;
constexpr qreal kShadowRoom = 2; // below each line, for the cap's shadow
constexpr qreal kKeyCapRadius = 6;

} // namespace

KeyCapsRow::KeyCapsRow(const QStringList& caps, QWidget* parent)
    : QWidget(parent)
    , caps_(caps)
{
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QFont KeyCapsRow::capFont(const QString& cap) const
{
    // The arrows are small in a monospace face at the size of the letters.
    const bool arrow = cap == u"↑"_s || cap == u"↓"_s;
    QFont font = WidgetTheme::font(700, arrow ? 16 : 12, 0);
    font.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

QSizeF KeyCapsRow::capSize(const QString& cap) const
{
    const QFontMetricsF metrics(capFont(cap));
    return {std::max(kCapMinWidth, metrics.horizontalAdvance(cap) + 2 * kCapPadding), kCapHeight};
}

QList<QRectF> KeyCapsRow::layoutFor(qreal width) const
{
    // Lines are filled left to right, then each line is pushed to the end of the row.
    QList<QList<QSizeF>> lines(1);
    qreal lineWidth = 0;
    for (const QString& cap : caps_) {
        const QSizeF size = capSize(cap);
        const qreal needed = lines.back().isEmpty() ? size.width() : lineWidth + kSpacing + size.width();
        if (!lines.back().isEmpty() && needed > width) {
            lines.append(QList<QSizeF>());
            lineWidth = size.width();
        } else {
            lineWidth = needed;
        }
        lines.back().append(size);
    }
    QList<QRectF> rects;
    qreal y = 0;
    for (const QList<QSizeF>& line : lines) {
        qreal total = 0;
        for (const QSizeF& size : line)
            total += size.width() + (total > 0 ? kSpacing : 0);
        qreal x = std::max<qreal>(0, width - total);
        for (const QSizeF& size : line) {
            rects.append(QRectF(QPointF(x, y), size));
            x += size.width() + kSpacing;
        }
        y += kCapHeight + kShadowRoom + kRunSpacing;
    }
    return rects;
}

QList<QRectF> KeyCapsRow::capRects() const
{
    return layoutFor(width());
}

QSize KeyCapsRow::sizeHint() const
{
    qreal width = 0;
    for (const QString& cap : caps_)
        width += capSize(cap).width() + (width > 0 ? kSpacing : 0);
    return QSize(int(std::ceil(width)), int(kCapHeight + kShadowRoom));
}

QSize KeyCapsRow::minimumSizeHint() const
{
    qreal widest = 0;
    for (const QString& cap : caps_)
        widest = std::max(widest, capSize(cap).width());
    return QSize(int(std::ceil(widest)), int(kCapHeight + kShadowRoom));
}

int KeyCapsRow::heightForWidth(int width) const
{
    const QList<QRectF> rects = layoutFor(width);
    return rects.isEmpty() ? 0 : int(std::ceil(rects.back().bottom() + kShadowRoom));
}

void KeyCapsRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void KeyCapsRow::paintEvent(QPaintEvent*)
{
    const AppThemeData theme = WidgetTheme::of(this);
    const bool dark = theme.isDark();
    // Light caps in a light theme and dark caps in a dark one, a shade apart from the surface around them.
    const QColor fill = dark ? lerpColor(theme.surface, QColor(Qt::white), 0.08) : lerpColor(theme.surface, theme.text, 0.035);
    const QColor border = dark ? lerpColor(theme.border, QColor(Qt::white), 0.12) : theme.border;
    const QColor text = dark ? lerpColor(theme.text, QColor(Qt::white), 0.6) : theme.text;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> rects = capRects();
    for (int i = 0; i < rects.size(); ++i) {
        const QRectF cap = rects[i].adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shadow;
        shadow.addRoundedRect(cap.translated(0, 1.5), kKeyCapRadius, kKeyCapRadius);
        painter.fillPath(shadow, QColor(0, 0, 0, dark ? 70 : 22));
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(cap, kKeyCapRadius, kKeyCapRadius);
        painter.setPen(text);
        painter.setFont(capFont(caps_[i]));
        painter.drawText(cap, Qt::AlignCenter, caps_[i]);
    }
}

} // namespace zv::shortcuts
