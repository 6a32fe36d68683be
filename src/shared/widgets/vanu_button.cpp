#include "shared/widgets/vanu_button.h"

#include "core/theme/app_colors.h"
#include "core/theme/vanu_colors.h"
#include "core/ui_logic/shared_component_colors.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QtMath>

namespace zv {

namespace {

constexpr int kButtonHeight = 56;
constexpr int kButtonIcon = 20;
constexpr int kButtonGap = 8;

} // namespace

VanuButton::VanuButton(const QString& label, std::function<void()> onPressed, VanuButtonVariant variant,
                       const QIcon& icon, IconPosition, QWidget* parent)
    : QAbstractButton(parent)
    , variant_(variant)
{
    setText(label);
    setIcon(icon);
    setIconSize(QSize(kButtonIcon, kButtonIcon));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kButtonHeight);
    setOnPressed(std::move(onPressed));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPressed_)
            onPressed_();
    });
}

void VanuButton::setOnPressed(std::function<void()> onPressed)
{
    onPressed_ = std::move(onPressed);
    setEnabled(static_cast<bool>(onPressed_));
}

QFont VanuButton::labelFont() const
{
    return WidgetTheme::font(500, 14, 0.05);
}

QColor VanuButton::backgroundColor() const
{
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
    switch (variant_) {
    case VanuButtonVariant::primary:
        return isEnabled() ? primary : withAlpha(primary, 0.5);
    case VanuButtonVariant::secondary:
        return isEnabled() ? component_colors::secondaryButton() : withAlpha(component_colors::secondaryButton(), 0.5);
    case VanuButtonVariant::text:
    case VanuButtonVariant::outline:
        break;
    }
    return Qt::transparent;
}

QColor VanuButton::contentColor() const
{
    const QColor primary = AppColors::primaryOf(WidgetTheme::of(this));
    switch (variant_) {
    case VanuButtonVariant::primary:
    case VanuButtonVariant::secondary:
        return isEnabled() ? component_colors::onFill() : component_colors::disabledButtonContent();
    case VanuButtonVariant::text:
    case VanuButtonVariant::outline:
        return isEnabled() ? primary : withAlpha(primary, 0.38);
    }
    return primary;
}

QSize VanuButton::sizeHint() const
{
    // The painter keeps half the height clear on each side for the rounded ends; the hint leaves that room so
    // a label laid out at its hint is never elided.
    const QFontMetricsF metrics(labelFont());
    const int iconPart = icon().isNull() ? 0 : kButtonIcon + kButtonGap;
    return QSize(iconPart + qCeil(metrics.horizontalAdvance(text())) + kButtonHeight, kButtonHeight);
}

QSize VanuButton::minimumSizeHint() const
{
    return QSize(kButtonHeight, kButtonHeight);
}

void VanuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    const QColor content = contentColor();
    painter.setBrush(backgroundColor());
    painter.setPen(variant_ == VanuButtonVariant::outline ? QPen(content, 1) : QPen(Qt::NoPen));
    painter.drawRoundedRect(box, radius, radius);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(content, 0.12));
        painter.drawRoundedRect(box, radius, radius);
    }

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const qreal iconPart = icon().isNull() ? 0 : kButtonIcon + kButtonGap;
    const qreal textWidth = std::min(metrics.horizontalAdvance(text()), width() - iconPart - 2 * radius);
    qreal x = (width() - iconPart - textWidth) / 2;
    if (!icon().isNull()) {
        QPixmap pixmap = icon().pixmap(QSize(kButtonIcon, kButtonIcon), devicePixelRatioF());
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), content);
        tint.end();
        painter.drawPixmap(QRectF(x, (height() - kButtonIcon) / 2.0, kButtonIcon, kButtonIcon).toRect(), pixmap);
        x += iconPart;
    }
    painter.setFont(font);
    painter.setPen(content);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, textWidth + 1);
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace zv
