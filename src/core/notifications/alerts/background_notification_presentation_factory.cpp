#include "core/notifications/alerts/background_notification_presentation_factory.h"

using namespace Qt::StringLiterals;

namespace zv {

BackgroundNotificationPresentation BackgroundNotificationPresentationFactory::build(
    const QHash<QString, NotificationRoomContext>& contexts, const BackgroundPushSummary& summary, qint64 nowMs)
{
    if (summary.roomIds.size() == 1) {
        const auto found = contexts.constFind(summary.roomIds.first());
        if (found != contexts.constEnd() && NotificationRoomContextPolicy::isFresh(*found, nowMs)) {
            const QString title = NotificationRoomContextPolicy::titleFor(*found);
            if (title != u"i-Zentrivo@QVR") {
                return {title, summary.eventCount > 1 ? QString::number(summary.eventCount) + u" tin nhắn mới"_s
                                                      : u"Tin nhắn mới"_s};
            }
        }
    }
    return {u"Tin nhắn mới"_s, summary.text};
}

} // namespace zv
