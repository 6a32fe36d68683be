#include "features/voice_views/voice_view_format.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace zv {

QString formatVoiceClock(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2")
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QCoro::Task<void> runVoiceViewAction(QCoro::Task<void> action, QString view)
{
    try {
        co_await action;
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("⚠️ %1 action failed: %2").arg(view, QString::fromUtf8(error.what()));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("⚠️ %1 action failed").arg(view);
    }
}

} // namespace zv
