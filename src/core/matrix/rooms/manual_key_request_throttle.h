#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <utility>

namespace zv {

// At most one successful claim per key within the interval: the chat screen's manual key requests (by
// session) and room backup retries (by room) each go through one. Main thread only.
class ManualKeyRequestThrottle
{
public:
    using Now = std::function<QDateTime()>;

    ManualKeyRequestThrottle() = default;
    ManualKeyRequestThrottle(std::chrono::milliseconds interval, Now now)
        : interval_(interval)
        , now_(std::move(now))
    {
    }

    // False when the key was claimed less than the interval ago; otherwise records now and gives true.
    bool tryClaim(const QString& key)
    {
        const QDateTime now = now_ ? now_() : QDateTime::currentDateTime();
        const auto last = claims_.constFind(key);
        if (last != claims_.cend() && last->msecsTo(now) < interval_.count())
            return false;
        claims_.insert(key, now);
        return true;
    }

    void clear() { claims_.clear(); }

private:
    std::chrono::milliseconds interval_{60'000};
    Now now_;
    QHash<QString, QDateTime> claims_;
};

} // namespace zv
