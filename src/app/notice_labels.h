#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

namespace zv {

// A centred, wrapping label of the shell's notice pages that never reads its text as markup (texts may come
// from outside).
inline QLabel* noticeLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Through the label's own style sheet: the application's style sheet re-polishes every widget when the theme
// changes, which would put back a palette colour set on the label.
inline void setNoticeTextColor(QLabel* label, const QColor& color)
{
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexRgb)));
}

} // namespace zv
