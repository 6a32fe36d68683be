#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace zv {

// Runs a callback once on the next event-loop turn, however often it is asked for before then: a queue fed
// by a burst of calls decides what to start only once the whole burst is in. Nothing runs once the context
// object is gone.
class NextTurnOnce
{
public:
    NextTurnOnce(QObject* context, std::function<void()> callback)
        : context_(context), callback_(std::move(callback))
    {
    }

    void request()
    {
        if (scheduled_)
            return;
        scheduled_ = true;
        QTimer::singleShot(0, context_, [this] {
            scheduled_ = false;
            callback_();
        });
    }

private:
    QObject* context_;
    std::function<void()> callback_;
    bool scheduled_ = false;
};

} // namespace zv
