#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace zv {

struct AppThemeData;

// The colours of the configuration screen and its backup sheet as one style sheet over the theme: labels by
// their "aiRole" property (section, label, secondary, error, success), fields, chips ("aiChip", checked when
// selected), cards and panels ("aiRole" card, cardOn, persona, personaOn, testOk, testFail, builtInKey, banner),
// and the buttons (primaryButton, outlinedButton).
QString aiConfigStyleSheet(const AppThemeData& theme);

// The fixed colours the screen draws its state in.
namespace ai_config_colours {
inline const QColor green{0x16, 0xa3, 0x4a};
inline const QColor red{0xdc, 0x26, 0x26};
inline const QColor amber{0xf5, 0x9e, 0x0b};
} // namespace ai_config_colours

// Sets a style property and has the style sheet read it again.
void setAiRole(QWidget* widget, const QString& role);

} // namespace zv

class QComboBox;
class QLabel;
class QLineEdit;
class QFrame;
class QPushButton;
class QFont;

namespace zv {

class BusySpinner;

// The pieces the screen and its sheet are made of.
// A plain-text label in that font, coloured by its role (see aiConfigStyleSheet).
QLabel* aiLabel(const QString& text, const QFont& font, const QString& role, QWidget* parent);
// The body and small types of the scale, at the user's text size.
QFont aiBodyFont();
QFont aiSmallFont();
// A numbered section title: bold title-small type in the primary text colour.
QLabel* aiSectionHeader(const QString& text, QWidget* parent);
// A label showing one glyph of the icon font (by its ligature) in one colour.
QLabel* aiIconLabel(const QString& ligature, const QColor& colour, int pixelSize, QWidget* parent);
// A one-line text field with its hint, in the body type.
QLineEdit* aiField(const QString& objectName, const QString& hint, QWidget* parent);
// A drop-down drawn with the icon font's chevron at its end, in the text colour of its palette.
QComboBox* aiComboBox(QWidget* parent);
// A choice chip: checkable, checked while selected.
QPushButton* aiChip(const QString& label, QWidget* parent);
// A chip of a suggested model id: selecting it writes the id into `field`; the selected chip stays selected.
QPushButton* aiModelChip(const QString& id, QLineEdit* field, QWidget* parent);
// A full-width outlined button with a small progress indicator at its start (hidden) for work under way.
QPushButton* aiBusyButton(const QString& objectName, int height, BusySpinner** spinner, QWidget* parent);
// A thin horizontal rule.
QFrame* aiDivider(QWidget* parent);

} // namespace zv
