#include "core/notifications/alerts/app_badge_service.h"

#include <algorithm>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

AppBadgeService::AppBadgeService(Apply apply, Warn warn)
    : apply_(std::move(apply))
    , warn_(std::move(warn))
{
}

QString AppBadgeService::labelFor(int count)
{
    const QString app = u"i-Zentrivo@QVR"_s;
    if (count <= 0)
        return app;
    const QString number = count >= 100 ? u"99+"_s : QString::number(count);
    return u"("_s + number + u") "_s + app;
}

QCoro::Task<void> AppBadgeService::updateBadgeCount(int count, bool enabled, bool force)
{
    lastRequested_ = std::clamp(count, 0, kMaxCount);
    pending_ = enabled ? lastRequested_ : 0;
    const bool draining = running_.isValid() && !running_.isFinished();
    if (!force && !draining && lastApplied_ == pending_)
        co_return;
    ++generation_;
    if (!draining)
        running_ = platform::async::SharedTask<void>(drain());
    auto running = running_;
    co_await running;
}

QCoro::Task<void> AppBadgeService::drain()
{
    quint64 seen = 0;
    do {
        seen = generation_;
        const int count = pending_;
        try {
            co_await apply_(count);
            lastApplied_ = count;
        } catch (const std::exception& error) {
            if (warn_)
                warn_(u"PWA Badging API từ chối: "_s + QString::fromUtf8(typeid(error).name()) + u" (count="_s
                      + QString::number(count) + u')');
            lastApplied_.reset();
        }
    } while (seen != generation_);
}

} // namespace zv
