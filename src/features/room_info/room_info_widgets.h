#pragma once

#include "shared/widgets/account_form.h"
#include "shared/widgets/widget_theme.h"

#include <QLabel>

namespace zv {

// A label of text that may come from other users: always plain text, never Qt's rich-text guess.
inline ThemedLabel* plainThemedLabel(const QString& text, int weight, double size, ThemedLabel::Role role,
    QWidget* parent)
{
    auto* label = new ThemedLabel(QString(), weight, size, role, parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// A plain-text label drawn in colours of its own (`sheet`), which the theme does not restyle.
inline QLabel* fixedColourLabel(const QString& text, int weight, double size, const QString& sheet, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(WidgetTheme::font(weight, size, 0));
    label->setStyleSheet(sheet);
    return label;
}

} // namespace zv
