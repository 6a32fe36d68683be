#pragma once

#include <QColor>
#include <QString>

#include <exception>

class QLabel;

namespace zv {
struct AppThemeData;
}
class QPushButton;
class QWidget;

// Parts the face tagging screens and pages share: their buttons, labels and boxes, coloured from the theme.
namespace zv::facetags {

enum class ButtonKind { filled, outlined, text, danger, dangerOutlined };

inline constexpr QRgb kRed = 0xFFEF4444;
inline constexpr QRgb kAmber = 0xFFF59E0B;
inline constexpr QRgb kGreen = 0xFF22C55E;

QPushButton* button(const QString& text, ButtonKind kind, QWidget* parent);
// Recolours every button and box made here under `root` for `theme` (the screen's).
void restyle(QWidget* root, const AppThemeData& theme);

// A plain-text label (never rich text) in the type scale, wrapped.
QLabel* label(const QString& text, int weight, double size, QWidget* parent);
// A box with a wrapped text on a tint of its tone ("error", "warning" or "info"), led by the tone's symbol unless
// the text brings its own.
QLabel* box(const QString& text, const char* tone, QWidget* parent, bool symbol = true);

// The text a failure is shown by: a face directory or engine failure's own message, else the failure's text
// without its first "Exception: ".
QString failureText(const std::exception& error);
QString failureText(std::exception_ptr failure);
QString withoutExceptionPrefix(QString text);


} // namespace zv::facetags
