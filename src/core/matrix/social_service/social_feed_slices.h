#pragma once

#include <QElapsedTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>

namespace zv::socialservice {

// The feed pass's turns of the main event loop: it works in stretches of about kSliceMs, then lets the loop run
// what is queued before it goes on, so that no stretch of the pass holds the interface much longer than that.
class FeedSlices
{
public:
    static constexpr qint64 kSliceMs = 4;

    FeedSlices() { sinceTurn_.start(); }

    // Whether this stretch has run its time.
    bool due() const { return sinceTurn_.elapsed() >= kSliceMs; }

    // Gives the loop a turn when this stretch has run its time; otherwise goes on at once.
    QCoro::Task<void> breathe()
    {
        if (!due())
            co_return;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        sinceTurn_.restart();
    }

    // Gives the loop a turn now: before a stretch that may take a few milliseconds on its own.
    QCoro::Task<void> turn()
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        sinceTurn_.restart();
    }

private:
    QElapsedTimer sinceTurn_;
};

} // namespace zv::socialservice
