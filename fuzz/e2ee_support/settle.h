#pragma once

// What every encryption target needs around the product's coroutines: one QCoreApplication for the whole run,
// Qt's warnings kept off the output (the product logs every refused item, millions of times in a run), and
// a way to finish a task that makes no real request.

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdlib>

namespace zv::fuzz {

inline void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "zv_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        qInstallMessageHandler(quietMessages);
        return new QCoreApplication(argc, argv);
    }();
    return *app;
}

// Runs the task to its end and gives its value; an exception it throws comes out here. Nothing a target
// starts waits on a network, so a task that is still pending after the queued events ran hangs: that is a
// finding.
template <class T>
T settle(QCoro::Task<T> task)
{
    for (int round = 0; round < 1000 && !task.isReady(); ++round)
        QCoreApplication::processEvents();
    if (!task.isReady())
        std::abort();
    return QCoro::waitFor(std::move(task));
}

} // namespace zv::fuzz
