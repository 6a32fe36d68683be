#include "shared/widgets/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace zv {

namespace {

// Waits for the first paint of the widget or of anything inside it (a container covered by its children is not
// painted itself). Paint events go out while the window paints a frame; the work runs at the next turn of the
// event loop, once the frame is done. The application's events pass a type check while it waits, which lasts one
// frame. A child of the context.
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
        if (event->type() != QEvent::Paint || painting_ || !widget_ || !watched->isWidgetType())
            return false;
        auto* painted = static_cast<QWidget*>(watched);
        if (painted == widget_ || widget_->isAncestorOf(painted)) {
            painting_ = true;
            QTimer::singleShot(0, this, &FirstFrameWaiter::finish);
        }
        return false;
    }

private:
    void watch()
    {
        QWidget* top = widget_ ? widget_->window() : nullptr;
        // No frame is coming for a widget that was hidden on purpose or whose window is not shown. One just added
        // to a shown window is shown at the next turn of the event loop: its frame is waited for.
        const bool hiddenOnPurpose = widget_ && widget_->isHidden()
                                     && widget_->testAttribute(Qt::WA_WState_ExplicitShowHide);
        if (!widget_ || hiddenOnPurpose || !top->isVisible() || !top->windowHandle()) {
            finish();
            return;
        }
        QCoreApplication::instance()->installEventFilter(this);
        filtering_ = true;
    }

    void finish()
    {
        if (done_)
            return;
        done_ = true;
        if (filtering_)
            QCoreApplication::instance()->removeEventFilter(this);
        std::function<void()> work = std::move(work_);
        deleteLater();
        if (work)
            work();
    }

    QPointer<QWidget> widget_;
    std::function<void()> work_;
    bool filtering_ = false;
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
