#pragma once

#include "shared/widgets/account_form.h"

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

} // namespace zv
