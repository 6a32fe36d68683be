#include "features/calls/call_button.h"

#include "core/theme/icon_glyph.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/widget_theme.h"

#include <QPainter>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace zv {

namespace {
constexpr int kCaptionGap = 8;
constexpr int kCaptionHeight = 18;
} // namespace

void useDarkCallPage(QWidget* screen)
{
    screen->setAutoFillBackground(true);
    QPalette dark = screen->palette();
    dark.setColor(QPalette::Window, callcolor::page);
    screen->setPalette(dark);
}

QToolButton* callBarButton(char16_t glyph, const QString& objectName, const QString& toolTip, int iconSize,
                           QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(glyphIcon(glyph, Qt::white, iconSize));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(44, 44);
    button->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    return button;
}

CallButton::CallButton(char16_t glyph, int diameter, int glyphSize, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), diameter_(diameter), glyphSize_(glyphSize)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CallButton::setGlyph(char16_t glyph)
{
    glyph_ = glyph;
    update();
}

void CallButton::setColors(const QColor& fill, const QColor& glyph)
{
    fill_ = fill;
    glyphColor_ = glyph;
    update();
}

void CallButton::setCaption(const QString& caption)
{
    if (caption_ == caption)
        return;
    const bool sizeChanges = caption_.isEmpty() != caption.isEmpty();
    caption_ = caption;
    setAccessibleName(caption);
    if (sizeChanges)
        updateGeometry();
    update();
}

void CallButton::setCaptionColor(const QColor& color)
{
    captionColor_ = color;
    update();
}

QSize CallButton::sizeHint() const
{
    if (caption_.isEmpty())
        return {diameter_, diameter_};
    return {std::max(diameter_, 76), diameter_ + kCaptionGap + kCaptionHeight};
}

void CallButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc((width() - diameter_) / 2.0, 0, diameter_, diameter_);
    painter.setPen(Qt::NoPen);
    QColor fill = fill_;
    if (isDown())
        fill = fill.darker(115);
    painter.setBrush(fill);
    painter.drawEllipse(disc);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 255, 255, 160), 2));
        painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
    }
    drawIconGlyph(painter, disc, glyph_, glyphColor_, glyphSize_);
    if (caption_.isEmpty())
        return;
    painter.setPen(captionColor_);
    painter.setFont(WidgetTheme::font(QFont::Medium, 12));
    const QRectF captionBox(0, diameter_ + kCaptionGap, width(), kCaptionHeight);
    painter.drawText(captionBox, Qt::AlignHCenter | Qt::AlignTop,
                     painter.fontMetrics().elidedText(caption_, Qt::ElideRight, width()));
}

} // namespace zv
