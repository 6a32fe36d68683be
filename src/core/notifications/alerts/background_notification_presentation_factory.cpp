#include "core/notifications/alerts/background_notification_presentation_factory.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {
const QString kAppName = u"i-Zentrivo@QVR"_s;
}

QString BackgroundNotificationPresentationFactory::titleFor(const SummaryRoomContext& context)
{
    const QString name = context.displayName.trimmed();
    if (name.isEmpty() || name.startsWith(u'!') || name.startsWith(u'@'))
        return kAppName;
    return name;
}

bool BackgroundNotificationPresentationFactory::isFresh(const SummaryRoomContext& context, const QDateTime& now)
{
    return now.toMSecsSinceEpoch() - context.updatedAtMs <= kFreshMs;
}

BackgroundNotificationPresentation BackgroundNotificationPresentationFactory::build(
    const QHash<QString, SummaryRoomContext>& contexts, const BackgroundSummaryCounts& summary, const QDateTime& now)
{
    if (summary.roomIds.size() == 1) {
        const auto found = contexts.constFind(summary.roomIds.first());
        if (found != contexts.constEnd() && isFresh(*found, now)) {
            const QString title = titleFor(*found);
            if (title != kAppName) {
                return {title, summary.eventCount > 1 ? QString::number(summary.eventCount) + u" tin nhắn mới"_s
                                                      : u"Tin nhắn mới"_s};
            }
        }
    }
    return {u"Tin nhắn mới"_s, summary.text};
}

} // namespace zv
