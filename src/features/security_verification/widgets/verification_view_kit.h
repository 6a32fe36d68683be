#pragma once

#include "shared/widgets/vanu_button.h"

#include <QColor>
#include <QString>

#include <functional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace zv {

// The pieces the verification screens build their views from, in the theme of `parent`.
namespace verification_view {

// A centred column on `parent` (a page's content area), at most 520 wide.
QVBoxLayout* centredColumn(QWidget* parent);
QWidget* mark(char16_t glyph, QColor color, QWidget* parent, int pixelSize = 64);
QLabel* title(const QString& text, QWidget* parent);
QLabel* detail(const QString& text, QWidget* parent);
// A progress spinner with the text centred below it.
QWidget* loading(const QString& text, QWidget* parent);
VanuButton* button(const QString& label, std::function<void()> action, QWidget* parent,
    VanuButtonVariant variant = VanuButtonVariant::primary, char16_t glyph = 0, QColor glyphColor = QColor());
QColor successColor(const QWidget* widget);
QColor errorColor(const QWidget* widget);

} // namespace verification_view

} // namespace zv
