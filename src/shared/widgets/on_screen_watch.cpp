#include "shared/widgets/on_screen_watch.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QTimer>

namespace zv {

OnScreenWatch::OnScreenWatch(QWidget* widget, std::function<void(bool onScreen)> changed)
    : QObject(widget)
    , widget_(widget)
    , changed_(std::move(changed))
{
    widget->installEventFilter(this);
    followWindow();
    refresh();
}

void OnScreenWatch::refresh()
{
    followWindow();
    const bool now = computeOnScreen();
    if (now == onScreen_)
        return;
    onScreen_ = now;
    if (changed_)
        changed_(now);
}

bool OnScreenWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
    case QEvent::WindowStateChange:
        refresh();
        // Once more when the change has settled: a page over the window reports its hiding before it is gone.
        scheduleRefresh();
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        // A page laid over the window is watched from its adding on: it shows right after it is added, and hides
        // or goes away when it closes.
        if (watched == window_) {
            if (event->type() == QEvent::ChildAdded) {
                if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
                    child->installEventFilter(this);
            }
            scheduleRefresh();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void OnScreenWatch::scheduleRefresh()
{
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

bool OnScreenWatch::computeOnScreen() const
{
    if (!widget_ || !window_ || !widget_->isVisible())
        return false;
    if (!windowInFront() || window_->isMinimized())
        return false;
    return !coveredByPage();
}

bool OnScreenWatch::windowInFront() const
{
    // A dialog or a menu of the window leaves the window in front: the conversation is still before the user.
    for (QWidget* active : {QApplication::activePopupWidget(), QApplication::activeWindow()}) {
        for (QWidget* at = active; at; at = at->parentWidget()) {
            if (at == window_)
                return true;
        }
    }
    return false;
}

bool OnScreenWatch::coveredByPage() const
{
    // The widget's ancestor right below the window, and the window's children stacked above it.
    QWidget* under = widget_;
    while (under->parentWidget() && under->parentWidget() != window_)
        under = under->parentWidget();
    const QObjectList& children = window_->children();
    const qsizetype at = children.indexOf(under);
    for (qsizetype i = at + 1; i < children.size(); ++i) {
        auto* page = qobject_cast<QWidget*>(children.at(i));
        if (page && !page->isWindow() && page->isVisible() && page->property(kCoversWindowProperty).toBool())
            return true;
    }
    return false;
}

void OnScreenWatch::followWindow()
{
    QWidget* window = widget_ ? widget_->window() : nullptr;
    if (window == window_)
        return;
    const auto watchWindow = [this](QWidget* target, bool watch) {
        if (!target || target == widget_)
            return;
        if (watch)
            target->installEventFilter(this);
        else
            target->removeEventFilter(this);
        // The window's own children: a covering page among them shows and hides there.
        for (QObject* child : target->children()) {
            if (child->isWidgetType() && child != widget_) {
                if (watch)
                    child->installEventFilter(this);
                else
                    child->removeEventFilter(this);
            }
        }
    };
    watchWindow(window_, false);
    window_ = window;
    watchWindow(window_, true);
}

} // namespace zv
