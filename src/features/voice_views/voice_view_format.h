#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

namespace zv {

// The timer text of the voice views: minutes within the hour and seconds within the minute, two digits each
// ("00:07", "04:59"); nothing negative.
QString formatVoiceClock(qint64 ms);

// Runs an action of a voice view that nobody awaits (bound to a control); a failure it passes on is printed
// under `view`'s name.
QCoro::Task<void> runVoiceViewAction(QCoro::Task<void> action, QString view);

} // namespace zv
