#include "features/updates/update_prompt_style.h"

#include <QLabel>
#include <QWidget>

namespace zv {

QColor UpdatePromptStyle::primary(const QWidget* widget)
{
    return widget->palette().color(QPalette::Active, QPalette::Highlight);
}

QColor UpdatePromptStyle::surface(const QWidget* widget)
{
    return widget->palette().color(QPalette::Active, QPalette::Base);
}

QColor UpdatePromptStyle::border(const QWidget* widget)
{
    return widget->palette().color(QPalette::Active, QPalette::Mid);
}

QColor UpdatePromptStyle::text(const QWidget* widget)
{
    return widget->palette().color(QPalette::Active, QPalette::WindowText);
}

QColor UpdatePromptStyle::mutedText(const QWidget* widget)
{
    const QColor placeholder = widget->palette().color(QPalette::Active, QPalette::PlaceholderText);
    return placeholder.isValid() ? placeholder : text(widget);
}

bool UpdatePromptStyle::isDark(const QWidget* widget)
{
    return widget->palette().color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

QFont UpdatePromptStyle::font(const QWidget* widget, int pixelSize, QFont::Weight weight)
{
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void UpdatePromptStyle::setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    // A label inside a button draws in the button's text role.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    label->setPalette(palette);
}

} // namespace zv
