#include "shared/widgets/glyph_button.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "core/theme/vanu_colors.h"
#include "shared/widgets/shared_icons.h"
#include "shared/widgets/widget_theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>

namespace zv {

namespace {

QIcon iconOf(const QString& text, const QColor& color, int pixelSize)
{
    constexpr qreal kRatio = 2.0;
    QPixmap pixmap(QSize(pixelSize, pixelSize) * kRatio);
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(iconGlyphFont(pixelSize));
    painter.setPen(color);
    painter.drawText(QRectF(0, 0, pixelSize, pixelSize), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

} // namespace

QIcon glyphIcon(char16_t glyph, const QColor& color, int pixelSize)
{
    return iconOf(QString(QChar(glyph)), color, pixelSize);
}

QIcon glyphIcon(const QString& ligature, const QColor& color, int pixelSize)
{
    return iconOf(ligature, color, pixelSize);
}

QToolButton* glyphToolButton(const QString& ligature, const QColor& color, const QString& toolTip, QWidget* parent,
                             int pixelSize)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(ligature, color, pixelSize));
    button->setIconSize(QSize(pixelSize, pixelSize));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

GlyphButton::GlyphButton(char16_t glyph, const QString& toolTip, QWidget* parent, int pixelSize, int box)
    : QAbstractButton(parent)
    , glyph_(glyph)
    , pixelSize_(pixelSize)
    , box_(box > 0 ? box : pixelSize + 18)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(box_, box_);
}

void GlyphButton::setGlyph(char16_t glyph)
{
    glyph_ = glyph;
    update();
}

void GlyphButton::setColor(std::optional<QColor> color)
{
    color_ = std::move(color);
    update();
}

void GlyphButton::setTone(Tone tone)
{
    tone_ = tone;
    update();
}

QSize GlyphButton::sizeHint() const
{
    return {box_, box_};
}

void GlyphButton::paintEvent(QPaintEvent*)
{
    const AppThemeData theme = WidgetTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = theme.text;
    if (color_)
        color = *color_;
    else if (tone_ == Tone::primaryText)
        color = AppColors::textPrimary(theme);
    else if (tone_ == Tone::secondaryText)
        color = AppColors::textSecondary(theme);
    if (isEnabled() && (underMouse() || isDown() || keyboardFocus_)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(AppColors::primaryOf(theme), isDown() ? 0.16 : 0.10));
        // Round even when the row narrowed the button.
        const qreal side = std::min(width(), height());
        painter.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
    }
    if (!isEnabled())
        color = withAlpha(color, 0.4);
    drawIconGlyph(painter, QRectF(rect()), glyph_, color, pixelSize_);
}

void GlyphButton::focusInEvent(QFocusEvent* event)
{
    // Only focus reached from the keyboard is shown; a window handing focus to its first button is not.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void GlyphButton::focusOutEvent(QFocusEvent* event)
{
    keyboardFocus_ = false;
    QAbstractButton::focusOutEvent(event);
}

ErrorIcon::ErrorIcon(int size, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , color_(color)
{
    setFixedSize(size, size);
}

void ErrorIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SharedIcons::errorOutline(painter, QRectF(rect()), color_);
}

} // namespace zv
