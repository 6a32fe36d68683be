#include "core/theme/app_style_sheet.h"

#include "core/theme/app_theme.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// A colour as the style sheet writes it, alpha included.
QString css(const QColor& color)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QString alpha(const QColor& color, double opacity)
{
    QColor result = color;
    result.setAlphaF(static_cast<float>(opacity));
    return css(result);
}

int px(const AppTextScaler& scaler, double size)
{
    return std::max(1, static_cast<int>(std::lround(scaler.scale(size))));
}

} // namespace

QString AppStyleSheet::build(const AppThemeData& t, const AppTextScaler& scaler)
{
    const QString accent = css(t.accent);
    const QString hover = css(t.colorScheme.secondary);
    const QString surface = css(t.surface);
    const QString border = css(t.border);
    const QString text = css(t.text);
    const QString muted = css(t.mutedText);
    const QString white = css(t.colorScheme.onPrimary);

    // Buttons are pills: the radius is half the height the padding and the label's line give them.
    const int labelSize = px(scaler, 14);
    const int buttonHeight = 16 * 2 + static_cast<int>(std::lround(labelSize * 1.4));
    const int pill = buttonHeight / 2;

    QString sheet;
    sheet += uR"(
QScrollArea, QScrollArea > QWidget > QWidget[zvRole="scrollContent"] { background: transparent; border: none; }
QWidget[zvRole="appBar"] { background: %1; }
QWidget[zvRole="appBar"] QLabel, QWidget[zvRole="appBar"] QToolButton { color: %2; }
QLabel[zvRole="appBarTitle"] { color: %2; font-size: %3px; font-weight: 700; }
)"_s.arg(css(t.appBar.background), css(t.appBar.foreground)).arg(px(scaler, 18));

    sheet += uR"(
QFrame[zvRole="card"] { background: %1; border: none; border-radius: 16px; }
QFrame[zvRole="divider"] { background: %2; border: none; min-height: 1px; max-height: 1px; }
QDialog { background: %1; }
QToolTip { background: %1; color: %3; border: 1px solid %2; padding: 6px 8px; border-radius: 8px; }
QMenu { background: %1; color: %3; border: 1px solid %2; border-radius: 12px; padding: 6px; }
QMenu::item { padding: 8px 16px; border-radius: 8px; }
QMenu::item:selected { background: %4; }
)"_s.arg(surface, border, text, alpha(t.accent, 0.12));

    sheet += uR"(
QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {
    background: %1; color: %2; border: 1px solid %3; border-radius: 16px; padding: 16px;
    selection-background-color: %4; selection-color: %5;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus {
    border: 2px solid %4; padding: 15px;
}
QPlainTextEdit#composer_text_field, QPlainTextEdit#composer_text_field:focus {
    background: transparent; border: none; padding: 0px;
}
)"_s.arg(surface, text, border, accent, white);

    sheet += uR"(
QPushButton {
    background: %1; color: %2; border: none; border-radius: %3px; padding: 16px 24px;
    font-size: %4px; font-weight: 500; min-height: %5px;
}
QPushButton:hover { background: %6; }
QPushButton:pressed { background: %6; }
QPushButton:disabled { background: %7; color: %8; }
QPushButton[variant="outlined"] { background: transparent; color: %1; border: 1px solid %1; padding: 15px 23px; }
QPushButton[variant="outlined"]:hover, QPushButton[variant="text"]:hover { background: %9; }
QPushButton[variant="text"] { background: transparent; color: %1; border: none; padding: 8px 12px; min-height: 0px; }
QPushButton[variant="outlined"]:disabled, QPushButton[variant="text"]:disabled { background: transparent; color: %8; border-color: %7; }
QToolButton { color: %10; background: transparent; border: none; border-radius: 8px; padding: 4px; }
QToolButton:hover { background: %9; }
)"_s.arg(accent, white)
                 .arg(pill)
                 .arg(labelSize)
                 .arg(static_cast<int>(std::lround(labelSize * 1.4)))
                 .arg(hover, border, muted, alpha(t.accent, 0.1), text);

    sheet += uR"(
QWidget[zvRole="snackBar"] { background: %1; border-radius: 12px; }
QWidget[zvRole="snackBar"] QLabel { color: %2; font-size: %3px; font-weight: 500; }
QWidget[zvRole="chip"] { background: %4; border: 1px solid %5; border-radius: 20px; color: %6; }
QWidget[zvRole="chip"][selected="true"] { background: %7; }
)"_s.arg(css(t.snackBar.background), css(t.snackBar.content.color.value_or(Qt::white)))
                 .arg(px(scaler, 13))
                 .arg(surface, border, text, alpha(t.accent, 0.2));

    sheet += uR"(
QCheckBox, QRadioButton { color: %1; spacing: 8px; }
QCheckBox::indicator { width: 16px; height: 16px; border: 2px solid %2; border-radius: 4px; background: transparent; }
QCheckBox::indicator:checked { background: %3; border-color: %3; }
QRadioButton::indicator { width: 16px; height: 16px; border: 2px solid %4; border-radius: 10px; background: transparent; }
QRadioButton::indicator:checked { border: 2px solid %3; background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 %3, stop:0.55 %3, stop:0.6 transparent, stop:1 transparent); }
QSlider::groove:horizontal { height: 4px; background: %2; border-radius: 2px; }
QSlider::sub-page:horizontal { background: %3; border-radius: 2px; }
QSlider::add-page:horizontal { background: %2; border-radius: 2px; }
QSlider::handle:horizontal { background: %3; width: 18px; height: 18px; margin: -7px 0; border-radius: 9px; }
QSlider::handle:horizontal:hover { border: 4px solid %5; margin: -11px -4px; }
QProgressBar { background: %2; border: none; border-radius: 2px; max-height: 4px; color: transparent; }
QProgressBar::chunk { background: %3; border-radius: 2px; }
QTabBar::tab { background: transparent; color: %4; padding: 10px 16px; border: none; border-bottom: 2px solid transparent; }
QTabBar::tab:selected { color: %3; border-bottom: 2px solid %3; }
)"_s.arg(text, border, accent, muted, alpha(t.accent, 0.2));

    sheet += uR"(
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: %2; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 32px; }
QScrollBar::handle:horizontal:hover { background: %2; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)"_s.arg(border, muted);
    return sheet;
}

} // namespace zv
