#pragma once

#include "core/matrix/presence/presence_presentation.h"

#include <QDateTime>
#include <QString>

namespace zv {

// The colour family of a presence: dots are green, amber, grey or not drawn.
enum class PresenceVisualState { online, away, offline, unknown };

struct PresenceFormattedValue
{
    QString label;
    PresenceVisualState visualState = PresenceVisualState::unknown;

    friend bool operator==(const PresenceFormattedValue&, const PresenceFormattedValue&) = default;
};

// The Vietnamese label and visual state of a presence at a given time. An offline user with a last-active
// time gets "Hoạt động N phút/giờ/ngày trước" in whole units, rounded down; a time in the future counts as
// 0 minutes.
class PresenceFormatter
{
public:
    PresenceFormatter() = delete;

    static PresenceFormattedValue format(const PresencePresentation& presence, const QDateTime& now)
    {
        switch (presence.kind) {
        case PresenceKind::online:
            return {QStringLiteral("Trực tuyến"), PresenceVisualState::online};
        case PresenceKind::away:
            return {QStringLiteral("Đang vắng mặt"), PresenceVisualState::away};
        case PresenceKind::offline:
            return {offlineLabel(presence.lastActive, now), PresenceVisualState::offline};
        case PresenceKind::unknown:
        case PresenceKind::membershipOverride:
            break;
        }
        return {QStringLiteral("Không rõ trạng thái"), PresenceVisualState::unknown};
    }

private:
    static QString offlineLabel(const std::optional<QDateTime>& lastActive, const QDateTime& now)
    {
        if (!lastActive)
            return QStringLiteral("Không trực tuyến");
        const qint64 elapsedMs = lastActive->msecsTo(now);
        if (elapsedMs < 0)
            return QStringLiteral("Hoạt động 0 phút trước");
        constexpr qint64 minute = 60'000;
        constexpr qint64 hour = 60 * minute;
        constexpr qint64 day = 24 * hour;
        if (elapsedMs >= day)
            return QStringLiteral("Hoạt động %1 ngày trước").arg(elapsedMs / day);
        if (elapsedMs < hour)
            return QStringLiteral("Hoạt động %1 phút trước").arg(elapsedMs / minute);
        return QStringLiteral("Hoạt động %1 giờ trước").arg(elapsedMs / hour);
    }
};

} // namespace zv
