#include "core/time/elapsed_time_notifier.h"

#include <algorithm>

namespace zv {

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

} // namespace

ElapsedTimeNotifier::ElapsedTimeNotifier(QObject* parent)
    : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        emit ticked();
        subscribe(since_);
    });
}

void ElapsedTimeNotifier::subscribe(const QDateTime& since)
{
    timer_.stop();
    if (disposed_)
        return;
    since_ = since;
    const qint64 wait = QDateTime::currentDateTime().msecsTo(nextBoundaryFor(since));
    timer_.start(std::chrono::milliseconds(std::max<qint64>(wait, 0)));
}

QDateTime ElapsedTimeNotifier::nextBoundaryFor(const QDateTime& since)
{
    const qint64 elapsed = since.msecsTo(QDateTime::currentDateTime());
    // Integer division truncates toward zero, so a start time up to a minute ahead gives the start itself.
    if (elapsed < kHourMs)
        return since.addMSecs((elapsed / kMinuteMs + 1) * kMinuteMs);
    if (elapsed >= kDayMs)
        return since.addMSecs((elapsed / kDayMs + 1) * kDayMs);
    return since.addMSecs((elapsed / kHourMs + 1) * kHourMs);
}

void ElapsedTimeNotifier::dispose()
{
    disposed_ = true;
    timer_.stop();
    disconnect(this, &ElapsedTimeNotifier::ticked, nullptr, nullptr);
}

} // namespace zv
