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

// The primary colour washed out, as a style-sheet colour: the fill behind primary-coloured icons.
inline QString primaryWash(const QColor& primary)
{
    return QStringLiteral("rgba(%1, %2, %3, 0.14)").arg(primary.red()).arg(primary.green()).arg(primary.blue());
}

} // namespace zv
