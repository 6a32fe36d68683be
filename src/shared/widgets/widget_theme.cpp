#include "shared/widgets/widget_theme.h"

#include "core/theme/app_typography.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QWidget>

namespace zv {

AppThemeData WidgetTheme::of(const QWidget* widget)
{
    const QPalette palette = widget ? widget->palette() : QGuiApplication::palette();
    AppThemeData theme;
    theme.brightness = palette.color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
    theme.accent = palette.color(QPalette::Active, QPalette::Highlight);
    theme.secondary = palette.color(QPalette::Active, QPalette::LinkVisited);
    theme.background = palette.color(QPalette::Window);
    theme.surface = palette.color(QPalette::Base);
    theme.text = palette.color(QPalette::WindowText);
    theme.mutedText = palette.color(QPalette::PlaceholderText);
    theme.border = palette.color(QPalette::Mid);
    theme.colorScheme.brightness = theme.brightness;
    theme.colorScheme.primary = theme.accent;
    theme.colorScheme.secondary = theme.secondary;
    theme.colorScheme.surface = theme.surface;
    theme.colorScheme.onSurface = theme.text;
    return theme;
}

bool WidgetTheme::isDark(const QWidget* widget)
{
    return of(widget).isDark();
}

AppTextScaler WidgetTheme::textScaler()
{
    const int pixels = QGuiApplication::font().pixelSize();
    const double factor = pixels > 0 ? pixels / 14.0 : 1.0;
    return AppTextScaler(TextScaler::noScaling(), factor);
}

QFont WidgetTheme::font(int weight, double size, double letterSpacing)
{
    return AppTypography::style(weight, size, 1.4, letterSpacing).toFont(textScaler());
}

QLabel* WidgetTheme::plainLabel(const QString& text, int weight, double size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(weight, size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void WidgetTheme::useThinScrollBar(QScrollBar* bar)
{
    bar->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(127,127,127,0.35); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

} // namespace zv
