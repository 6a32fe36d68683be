#pragma once

#include "shared/widgets/vanu_button.h"

#include <QByteArray>
#include <QColor>
#include <QList>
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
// A full-width button that, while `busy`, is disabled and shows a small spinner in place of its label.
VanuButton* busyButton(const QString& label, bool busy, std::function<void()> action, QWidget* parent);
// This device's verification QR code on a white rounded card, as both verification screens show it.
QWidget* qrCard(const QByteArray& qrData, QWidget* parent);
// The panel under a camera scanner: the instruction, then `buttons` side by side.
QWidget* scannerPanel(const QString& instruction, const QList<QWidget*>& buttons, QWidget* parent);
QColor successColor(const QWidget* widget);
QColor errorColor(const QWidget* widget);

} // namespace verification_view

} // namespace zv
