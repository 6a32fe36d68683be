#include "shared/widgets/theme_change_watcher.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace zv {

ThemeChangeWatcher::ThemeChangeWatcher(QWidget* screen, std::function<void()> apply)
    : QObject(screen)
    , apply_(std::move(apply))
    , applied_(signature())
{
    screen->installEventFilter(this);
}

void ThemeChangeWatcher::markApplied()
{
    applied_ = signature();
}

bool ThemeChangeWatcher::eventFilter(QObject* watched, QEvent* event)
{
    const bool themeEvent = event->type() == QEvent::PaletteChange
                            || event->type() == QEvent::ApplicationPaletteChange
                            || event->type() == QEvent::StyleChange;
    if (themeEvent && !pending_ && signature() != applied_) {
        // After the event: the whole application is re-dressed at once, and the screen reads the result.
        pending_ = true;
        QMetaObject::invokeMethod(this, [this] {
            pending_ = false;
            if (signature() == applied_)
                return;
            applied_ = signature();
            apply_();
        }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

QString ThemeChangeWatcher::signature()
{
    const QPalette palette = QGuiApplication::palette();
    QString text;
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                           QPalette::Highlight, QPalette::LinkVisited, QPalette::Mid,
                                           QPalette::PlaceholderText})
        text += palette.color(QPalette::Active, role).name(QColor::HexArgb);
    return text;
}

} // namespace zv
