#pragma once

#include "core/theme/app_text_scaler.h"

#include <QString>

namespace zv {

struct AppThemeData;

// The application style sheet of a theme: the component styles (app bars, cards, text fields, buttons,
// dividers, dialogs, snack bars, chips, check boxes, radio buttons, sliders, progress bars, tab bars) for
// Qt's widgets. Widgets that stand for a design component carry a dynamic property the sheet selects on:
// zvRole = "appBar", "appBarTitle", "card", "divider", "snackBar", "chip"; buttons carry variant = "outlined"
// or "text" (a plain QPushButton is the filled button).
class AppStyleSheet
{
public:
    static QString build(const AppThemeData& theme, const AppTextScaler& scaler);
};

} // namespace zv
