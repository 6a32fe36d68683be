#pragma once

#include "core/theme/app_theme.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace zv {

class ThemeChangeWatcher;

// The colours a contacts screen pins on its own widgets, redone after every theme change: the page background,
// text colours of labels and style sheets built from the theme.
class ContactsThemeColours
{
public:
    enum class Tone { primaryText, secondaryText, accent };

    // `background` picks the page colour; the theme's background without one.
    explicit ContactsThemeColours(QWidget* screen, std::function<QColor(const AppThemeData&)> background = {});

    void text(QWidget* widget, Tone tone);
    void styled(QWidget* widget, std::function<QString(const AppThemeData&)> sheet);
    // Any other recolouring (icons drawn into buttons).
    void also(std::function<void(const AppThemeData&)> apply);
    void apply();

private:
    struct Text
    {
        QPointer<QWidget> widget;
        Tone tone;
    };
    struct Sheet
    {
        QPointer<QWidget> widget;
        std::function<QString(const AppThemeData&)> sheet;
    };

    QWidget* screen_;
    std::function<QColor(const AppThemeData&)> background_;
    QList<Text> texts_;
    QList<Sheet> sheets_;
    QList<std::function<void(const AppThemeData&)>> extras_;
    ThemeChangeWatcher* watcher_;
};

} // namespace zv
