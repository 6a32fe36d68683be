#include "shared/widgets/first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace zv {

namespace {

// Watches the top-level window of one widget until a frame with the widget in it has been painted. A window is
// painted while it handles an expose (its first showing) or an update request (each repaint after; widgets post
// those to their top-level widget); the work runs at the next turn of the event loop, once that is over. A child
// of the context.
class FirstFrameWaiter : public QObject
{
public:
    FirstFrameWaiter(QWidget* widget, QObject* context, std::function<void()> work, std::chrono::milliseconds latest)
        : QObject(context), widget_(widget), work_(std::move(work))
    {
        QTimer::singleShot(0, this, &FirstFrameWaiter::watch);
        QTimer::singleShot(latest, this, &FirstFrameWaiter::finish);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool exposed = watched == window_ && event->type() == QEvent::Expose;
        const bool updated = watched == top_ && event->type() == QEvent::UpdateRequest;
        if ((exposed || updated) && !painting_ && widget_ && widget_->isVisible() && window_
            && window_->isExposed()) {
            painting_ = true;
            QTimer::singleShot(0, this, &FirstFrameWaiter::finish);
        }
        return false;
    }

private:
    void watch()
    {
        QWidget* top = widget_ ? widget_->window() : nullptr;
        QWindow* handle = top ? top->windowHandle() : nullptr;
        // No frame is coming for a widget that was hidden on purpose or whose window is not shown. One just added
        // to a shown window is shown at the next turn of the event loop: its frame is waited for.
        const bool hiddenOnPurpose = widget_ && widget_->isHidden()
                                     && widget_->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (!widget_ || hiddenOnPurpose || !top->isVisible() || !handle) {
            finish();
            return;
        }
        top_ = top;
        window_ = handle;
        top_->installEventFilter(this);
        window_->installEventFilter(this);
        // Shown into a window that is already on screen: the frame with the widget comes with the next update.
        if (window_->isExposed())
            widget_->update();
    }

    void finish()
    {
        if (done_)
            return;
        done_ = true;
        if (top_)
            top_->removeEventFilter(this);
        if (window_)
            window_->removeEventFilter(this);
        std::function<void()> work = std::move(work_);
        deleteLater();
        if (work)
            work();
    }

    QPointer<QWidget> widget_;
    QPointer<QWidget> top_;
    QPointer<QWindow> window_;
    std::function<void()> work_;
    bool painting_ = false;
    bool done_ = false;
};

} // namespace

void runAfterFirstFrame(QWidget* widget, QObject* context, std::function<void()> work,
                        std::chrono::milliseconds latest)
{
    new FirstFrameWaiter(widget, context, std::move(work), latest);
}

} // namespace zv
