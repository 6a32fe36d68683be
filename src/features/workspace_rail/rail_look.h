#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace zv::rail_look {

// A round mark over another widget (a presence dot): `diameter` of `fill` inside a `borderWidth` ring of
// `border`, ignoring the mouse.
QWidget* dot(QWidget* parent, double diameter, const QColor& fill, const QColor& border, double borderWidth);

// The colour with its alpha replaced.
QColor withAlpha(QColor color, double alpha);
// A label of plain text (names and ids of other users are never read as rich text) in that font and colour.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

} // namespace zv::rail_look
