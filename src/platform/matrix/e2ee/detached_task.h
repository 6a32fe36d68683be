#pragma once

#include "platform/matrix/client/matrix_log.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

namespace matrix::e2ee {

// Lets work started from a signal run on by itself: its failure is logged with failureMessage, never lost.
// The work must guard whatever it touches after a suspension (an alive token, a QPointer).
inline QCoro::Task<void> runDetached(QCoro::Task<void> work, QString failureMessage)
{
    try {
        co_await work;
    } catch (const std::exception& error) {
        Logs::instance().w(failureMessage, QString::fromUtf8(error.what()));
    }
}

} // namespace matrix::e2ee
