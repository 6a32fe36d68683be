#pragma once

#include <QString>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace zv {

class DraggableSheet;

// The small pieces the wall's and the directory's sheets are made of, in the theme of `parent`.
QLabel* sheetTitle(const QString& text, QWidget* parent);
// Closes the sheet.
QToolButton* closeButton(DraggableSheet* sheet, QWidget* parent);
QLineEdit* makeSearchField(const QString& hint, QWidget* parent);
QPushButton* textButton(const QString& label, QWidget* parent);
// The full-width primary button at the foot of a sheet, with an icon ligature.
QPushButton* wideButton(const QString& label, const QString& icon, QWidget* parent);
// A rounded action button of the wall (filled in the primary colour, or outlined).
QPushButton* wallActionButton(const QString& label, bool primary, QWidget* parent);
// A centred muted note (the empty states of the lists).
QLabel* centredNote(QWidget* parent);
// A text as a button shows it: "&" stays a character instead of marking a shortcut.
QString buttonText(const QString& text);
// The text a button shows, as it was given.
QString shownText(const QString& buttonLabel);
// The four page categories as checkable chips in a row (each chip's "category" property holds its value);
// a click calls choose with the value. The chips are also appended to `chips`.
QHBoxLayout* categoryChips(QWidget* parent, const std::function<void(const QString&)>& choose,
                           std::vector<QPushButton*>& chips);
// A switch in the theme's colours.
class ToggleSwitch;
ToggleSwitch* themedSwitch(QWidget* parent);

} // namespace zv
