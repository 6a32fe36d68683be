#pragma once

#include <QString>

#include <exception>

namespace zv {

// Why the background push handler could not build the real notification. eventGone stays fourth.
enum class FallbackReason { unknown, timedOut, networkFailure, eventGone, missingKeys };

// The plain notification shown instead; alert: play sound and vibrate.
struct FallbackNotification
{
    QString title;
    QString body;
    bool alert = true;

    bool operator==(const FallbackNotification&) const = default;
};

class FallbackNotificationFactory
{
public:
    FallbackNotificationFactory() = delete;

    // From the error's text, case ignored: time-outs, then a vanished event, then missing keys, then the
    // network.
    static FallbackReason reasonFromError(const QString& errorText);
    static FallbackReason reasonFromError(const std::exception& error);
    static FallbackNotification build(FallbackReason reason);
};

} // namespace zv
