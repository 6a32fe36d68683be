#include "shared/widgets/tooltip_delay.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Watches the pointer over one widget and wakes its tooltip after that widget's own wait. The platform's
// tooltip event for the widget is swallowed, so that only this wait counts.
class ToolTipWaker final : public QObject
{
public:
    explicit ToolTipWaker(QWidget* widget)
        : QObject(widget)
        , widget_(widget)
    {
        setObjectName(u"zv_tooltip_waker"_s);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &ToolTipWaker::wake);
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }

    static ToolTipWaker* of(QWidget* widget)
    {
        for (QObject* child : widget->children()) {
            if (auto* waker = dynamic_cast<ToolTipWaker*>(child))
                return waker;
        }
        return new ToolTipWaker(widget);
    }

    void setDelay(int delayMs)
    {
        delayMs_ = delayMs;
        spotAt_ = nullptr;
    }
    void setSpots(std::function<ToolTipSpot(QPoint)> spotAt) { spotAt_ = std::move(spotAt); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != widget_)
            return false;
        switch (event->type()) {
        case QEvent::ToolTip:
            // The platform's own wake-up; ours is sent while `waking_` is set.
            return !waking_;
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            if (move->buttons() != Qt::NoButton)
                sleep();
            else
                rest(move->position().toPoint(), move->globalPosition().toPoint());
            break;
        }
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::Hide:
            sleep();
            break;
        default:
            break;
        }
        return false;
    }

private:
    int platformWait() const
    {
        return widget_->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, widget_);
    }

    void rest(QPoint at, QPoint global)
    {
        at_ = at;
        global_ = global;
        if (!spotAt_) {
            // Like the platform: every move starts the wait again.
            timer_.start(delayMs_);
            return;
        }
        ToolTipSpot spot = spotAt_(at);
        if (spot.text.isEmpty()) {
            if (!spot_.text.isEmpty() && QToolTip::isVisible())
                QToolTip::hideText();
            sleep();
            return;
        }
        // Moving inside the spot being waited for (or shown) changes nothing.
        if (spot == spot_ && !spot.region.isEmpty())
            return;
        if (!spot_.text.isEmpty() && QToolTip::isVisible())
            QToolTip::hideText();
        spot_ = std::move(spot);
        timer_.start(spot_.wakeMs >= 0 ? spot_.wakeMs : platformWait());
    }

    void sleep()
    {
        timer_.stop();
        spot_ = {};
    }

    void wake()
    {
        if (!widget_->isVisible())
            return;
        if (!spotAt_) {
            waking_ = true;
            QHelpEvent help(QEvent::ToolTip, at_, global_);
            QCoreApplication::sendEvent(widget_, &help);
            waking_ = false;
            return;
        }
        QToolTip::showText(global_, plainToolTip(spot_.text), widget_, spot_.region, spot_.showMs);
        if (spot_.above && !spot_.region.isEmpty())
            liftOver(spot_.region);
    }

    // Moves the tip that just showed over the region, when the screen has room there.
    void liftOver(const QRect& region) const
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() != u"qtooltip_label"_s || !top->isVisible())
                continue;
            const int y = widget_->mapToGlobal(region.topLeft()).y() - 4 - top->height();
            const QScreen* screen = widget_->screen();
            if (!screen || y >= screen->geometry().top())
                top->move(top->x(), y);
            return;
        }
    }

    QWidget* widget_;
    QTimer timer_;
    int delayMs_ = 0;
    std::function<ToolTipSpot(QPoint)> spotAt_;
    // The spot waited for or shown.
    ToolTipSpot spot_;
    QPoint at_;
    QPoint global_;
    bool waking_ = false;
};

} // namespace

void setToolTipDelay(QWidget* widget, int delayMs)
{
    if (widget)
        ToolTipWaker::of(widget)->setDelay(delayMs);
}

void setToolTipSpots(QWidget* widget, std::function<ToolTipSpot(QPoint)> spotAt)
{
    if (widget)
        ToolTipWaker::of(widget)->setSpots(std::move(spotAt));
}

QString plainToolTip(const QString& text)
{
    // Text the tooltip would take for plain stays as it is; only what it would read as markup is escaped.
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

} // namespace zv
