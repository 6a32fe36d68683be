#pragma once

#include "shared/widgets/account_form.h"

namespace zv {

// A themed label that never interprets its text as rich text (names and bodies come from other users).
inline QLabel* plainLabel(const QString& text, int weight, double size, ThemedLabel::Role role, QWidget* parent)
{
    auto* label = new ThemedLabel(text, weight, size, role, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace zv
