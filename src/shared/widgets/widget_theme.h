#pragma once

#include "core/theme/app_text_scaler.h"
#include "core/theme/app_theme.h"

#include <QFont>

class QColor;
class QLabel;
class QScrollBar;
class QString;
class QWidget;

namespace zv {

// The theme a shared component is drawn in. The theme controller dresses the application's palette, and a
// widget's palette is that one unless a parent set its own; the theme's brightness, accent and secondary colour
// are read back from it, so AppColors lookups follow the widget's palette.
class WidgetTheme
{
public:
    WidgetTheme() = delete;

    static AppThemeData of(const QWidget* widget);
    static bool isDark(const QWidget* widget);

    // The user's text-size factor, read from the application font (bodyMedium, 14 px before scaling).
    static AppTextScaler textScaler();

    // A font of the type scale in the font family in force, scaled by the user's factor.
    static QFont font(int weight, double size, double letterSpacing = 0.05);

    // A label that shows `text` as plain text (never Qt's rich-text guess) in that font and colour.
    static QLabel* plainLabel(const QString& text, int weight, double size, const QColor& color, QWidget* parent);

    // A thin flat vertical scroll bar for lists whose length changes at every search keystroke: the platform
    // style's bar costs milliseconds to repaint each time.
    static void useThinScrollBar(QScrollBar* bar);
};

} // namespace zv
