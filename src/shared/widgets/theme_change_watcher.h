#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace zv {

// For a screen that pins its own colours: calls `apply` once after the application's theme changed, when the
// whole application has been re-dressed, so that the screen can redo its colours from the new theme. Changes
// that leave the theme's colours as they were call nothing.
class ThemeChangeWatcher : public QObject
{
public:
    ThemeChangeWatcher(QWidget* screen, std::function<void()> apply);

    // The theme in force now is the one the screen is drawn in (after building or applying).
    void markApplied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The application's theme colours; the screen's own palette is pinned, so the application is asked.
    static QString signature();

    std::function<void()> apply_;
    QString applied_;
    bool pending_ = false;
};

} // namespace zv
