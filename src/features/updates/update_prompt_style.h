#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

namespace zv {

// Colours and type of the update prompt. The theme in force reaches widgets through the
// application palette: its primary colour is the palette's highlight, surfaces are its base, borders its mid
// tone.
class UpdatePromptStyle
{
public:
    UpdatePromptStyle() = delete;

    static inline const QColor kChipGreen{0x10, 0xB9, 0x81};
    static inline const QColor kErrorRed{0xEF, 0x44, 0x44};

    static QColor primary(const QWidget* widget);
    static QColor surface(const QWidget* widget);
    static QColor border(const QWidget* widget);
    static QColor text(const QWidget* widget);
    static QColor mutedText(const QWidget* widget);
    static bool isDark(const QWidget* widget);

    // The widget's font at `pixelSize` and `weight`.
    static QFont font(const QWidget* widget, int pixelSize, QFont::Weight weight = QFont::Normal);
    static void setTextColor(QLabel* label, const QColor& color);
};

} // namespace zv
