#include "core/notifications/alerts/fallback_notification_factory.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool containsAny(const QString& text, std::initializer_list<QStringView> needles)
{
    for (const auto needle : needles) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

} // namespace

FallbackReason FallbackNotificationFactory::reasonFromError(const QString& errorText)
{
    const QString text = errorText.toLower();
    if (containsAny(text, {u"timeout", u"timed out"}))
        return FallbackReason::timedOut;
    if (containsAny(text, {u"m_not_found", u"not found", u"redact"}))
        return FallbackReason::eventGone;
    if (containsAny(text, {u"session key", u"unable to decrypt", u"bad.encrypted", u"megolm"}))
        return FallbackReason::missingKeys;
    if (containsAny(text, {u"socketexception", u"failed host lookup", u"connection", u"network", u"clientexception"}))
        return FallbackReason::networkFailure;
    return FallbackReason::unknown;
}

FallbackReason FallbackNotificationFactory::reasonFromError(const std::exception& error)
{
    return reasonFromError(QString::fromUtf8(error.what()));
}

FallbackNotification FallbackNotificationFactory::build(FallbackReason reason)
{
    const QString title = u"i-Zentrivo@QVR"_s;
    switch (reason) {
    case FallbackReason::unknown:
        return {title, u"Bạn có tin nhắn mới"_s, true};
    case FallbackReason::timedOut:
        return {title, u"Bạn có tin nhắn mới — mở ứng dụng để xem"_s, true};
    case FallbackReason::networkFailure:
        return {title, u"Bạn có tin nhắn mới — mở ứng dụng để xem"_s, false};
    case FallbackReason::eventGone:
        return {title, u"Một tin nhắn đã được thu hồi"_s, false};
    case FallbackReason::missingKeys:
        return {title, u"Bạn có tin nhắn mới"_s, true};
    }
    return {title, u"Bạn có tin nhắn mới"_s, true};
}

} // namespace zv
