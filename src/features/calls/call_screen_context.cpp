#include "features/calls/call_screen_context.h"

#include <QTimer>

namespace zv {

CallScheduler eventLoopScheduler()
{
    return [](std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
        QTimer::singleShot(delay, context, std::move(action));
    };
}

} // namespace zv
