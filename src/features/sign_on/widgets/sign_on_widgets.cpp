#include "features/sign_on/widgets/sign_on_widgets.h"

#include "core/theme/app_colors.h"
#include "core/theme/icon_glyph.h"
#include "shared/widgets/shared_icons.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>

namespace zv::sign_on {

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 8) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, width() / 10.0);
    QPen stroke(AppColors::primaryOf(WidgetTheme::of(this)), pen);
    stroke.setCapStyle(Qt::RoundCap);
    painter.setPen(stroke);
    const QRectF ring = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    painter.drawArc(ring, -angle_ * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*)
{
    timer_.start();
}

void Spinner::hideEvent(QHideEvent*)
{
    timer_.stop();
}

ErrorIcon::ErrorIcon(int size, QColor color, QWidget* parent) : QWidget(parent), color_(color)
{
    setFixedSize(size, size);
}

void ErrorIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    SharedIcons::errorOutline(painter, QRectF(rect()), color_);
}

GlyphButton::GlyphButton(char16_t glyph, const QString& toolTip, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
    connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

void GlyphButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeData theme = WidgetTheme::of(this);
    if (underMouse() || isDown()) {
        QColor hover = AppColors::textPrimary(theme);
        hover.setAlphaF(isDown() ? 0.16 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    drawIconGlyph(painter, QRectF(rect()), glyph_, AppColors::textPrimary(theme), 22);
}

} // namespace zv::sign_on
