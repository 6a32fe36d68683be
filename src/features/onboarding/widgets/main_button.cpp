#include "features/onboarding/widgets/main_button.h"

#include "features/onboarding/onboarding_style.h"
#include "features/onboarding/widgets/onboarding_painting.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace zv::onboarding {

MainButton::MainButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MainButton::setForm(bool start, const QString& label)
{
    start_ = start;
    setText(label);
    updateGeometry();
    update();
}

char16_t MainButton::iconGlyph() const
{
    return start_ ? glyph::rocket : glyph::arrowForward;
}

QColor MainButton::fillColor() const
{
    return start_ ? palette::green : palette::blue;
}

QSize MainButton::sizeHint() const
{
    const QFontMetricsF metrics(textFont(700, 16));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 88, 54);
}

void MainButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(6, 4, -6, -8);
    const QColor fill = fillColor();
    paintGlow(painter, box.translated(0, 3), box.height() / 2, withAlpha(fill, 0.35), 7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? fill.darker(112) : (underMouse() ? fill.lighter(108) : fill));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(Qt::white, 0.7), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), box.height() / 2 - 2, box.height() / 2 - 2);
    }

    const QFont font = textFont(700, 16);
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(text());
    constexpr qreal kIcon = 22;
    constexpr qreal kGap = 10;
    const qreal left = box.center().x() - (textWidth + kGap + kIcon) / 2;
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left, box.top(), textWidth + 1, box.height()), Qt::AlignVCenter, text());
    drawGlyph(painter, QRectF(left + textWidth + kGap, box.top(), kIcon, box.height()), iconGlyph(), Qt::white, 21);
}

LanguageChip::LanguageChip(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize LanguageChip::sizeHint() const
{
    const QFontMetricsF metrics(textFont(600, 13));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 44, 34);
}

void LanguageChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(hasFocus() ? withAlpha(Qt::white, 0.6) : palette::hairline, 1));
    painter.setBrush(withAlpha(Qt::white, underMouse() || isDown() ? 0.14 : 0.08));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QFont font = textFont(600, 13);
    painter.setFont(font);
    painter.setPen(palette::text);
    painter.drawText(box.adjusted(12, 0, -28, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    drawGlyph(painter, QRectF(box.right() - 28, box.top(), 20, box.height()), glyph::arrowDown, palette::textMuted, 20);
}

TextButton::TextButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize TextButton::sizeHint() const
{
    const QFontMetricsF metrics(textFont(600, 14));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 24, 34);
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown() || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Qt::white, isDown() ? 0.14 : 0.08));
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    painter.setFont(textFont(600, 14));
    painter.setPen(palette::textMuted);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace zv::onboarding
