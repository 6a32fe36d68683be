#pragma once

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

namespace zv {

// Runs one step of a verification for a screen or dialog without holding it up: `done` gets the step's
// failure (null after a success), and only while `owner` still exists, so that a closed view is never
// touched. The step holds what it needs (the coordinator) for as long as it runs.
QCoro::Task<void> runVerificationStep(std::function<QCoro::Task<void>()> step, QPointer<QObject> owner,
    std::function<void(std::exception_ptr)> done);

} // namespace zv
