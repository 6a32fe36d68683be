#include "shared/widgets/first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace zv {

namespace {

// Watches the top-level window of one widget until a frame with the widget in it has been painted. The frame is
// painted while the window handles an expose or an update request; the work runs at the next turn of the event
// loop, once that handling is over. A child of the context.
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
        if (watched == window_ && (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest)
            && widget_ && widget_->isVisible() && window_->isExposed() && !painting_) {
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
        if (!widget_ || !widget_->isVisible() || !handle) {
            finish();
            return;
        }
        window_ = handle;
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
        if (window_)
            window_->removeEventFilter(this);
        std::function<void()> work = std::move(work_);
        deleteLater();
        if (work)
            work();
    }

    QPointer<QWidget> widget_;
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
