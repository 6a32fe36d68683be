#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

namespace zv {

// Wakes its listeners exactly when a relative time text for a start time ("3 phút trước") would change: each
// whole minute after the start during the first hour, each whole hour during the first day, then each whole
// day. One notifier per shown time; it holds at most one pending timer.
class ElapsedTimeNotifier : public QObject
{
    Q_OBJECT

public:
    explicit ElapsedTimeNotifier(QObject* parent = nullptr);

    // Arms the timer for the next boundary of `since`, replacing any pending one; after each tick it re-arms
    // itself for the following boundary. Does nothing once disposed.
    void subscribe(const QDateTime& since);

    // The next moment after now at which the elapsed time since `since` crosses a minute, hour or day step.
    static QDateTime nextBoundaryFor(const QDateTime& since);

    // Cancels the timer and disconnects every listener; no tick is delivered afterwards.
    void dispose();

signals:
    void ticked();

private:
    QTimer timer_;
    QDateTime since_;
    bool disposed_ = false;
};

} // namespace zv
