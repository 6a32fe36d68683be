#pragma once

#include <QColor>

class QWidget;

namespace zv {

struct AppThemeData;

// Colours the room-list controls share beyond the theme's own: the amber of pending invitations and the tints
// of the accent.
namespace room_list_look {

// Amber text, fill and border of an invitation that waits.
QColor amberText(const AppThemeData& theme);
QColor amberFill(const AppThemeData& theme);
QColor amberBorder(const AppThemeData& theme);

// The accent at the opacity of a selected or marked control's background (stronger in the dark theme).
QColor accentTint(const AppThemeData& theme, double lightOpacity = 0.10, double darkOpacity = 0.18);

// Code points of the shipped icon font the controls draw.
inline constexpr char16_t kSwapVertGlyph = 0xe8d5;
inline constexpr char16_t kPushPinGlyph = 0xf10d;
inline constexpr char16_t kNotificationsOffGlyph = 0xe7f6;
inline constexpr char16_t kRadioCheckedGlyph = 0xe837;
inline constexpr char16_t kRadioUncheckedGlyph = 0xe836;
inline constexpr char16_t kMoreVertGlyph = 0xe5d4;
inline constexpr char16_t kCheckGlyph = 0xe5ca;
inline constexpr char16_t kChevronRightGlyph = 0xe5cc;
inline constexpr char16_t kDoneAllGlyph = 0xe877;

// Linear blend from `from` (t = 0) to `to` (t = 1), alpha included.
QColor blend(const QColor& from, const QColor& to, double t);

// Text that is lighter than the body: hints, captions.
QColor hintText(const AppThemeData& theme);

// A text colour on `widget` through its palette, so that children that paint with the palette follow.
void setTextColor(QWidget* widget, const QColor& color);

} // namespace room_list_look

} // namespace zv
