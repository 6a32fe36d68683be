#pragma once

#include "core/notifications/background/background_push_digest.h"
#include "core/notifications/background/notification_context_store.h"

#include <QHash>
#include <QString>

namespace zv {

struct BackgroundNotificationPresentation
{
    QString title;
    QString body;

    bool operator==(const BackgroundNotificationPresentation&) const = default;
};

// Title and body of the background summary card: the room's name when every pending message comes from one
// room whose stored context is fresh and safely named, else "Tin nhắn mới" over the digest's own text.
class BackgroundNotificationPresentationFactory
{
public:
    BackgroundNotificationPresentationFactory() = delete;

    static BackgroundNotificationPresentation build(const QHash<QString, NotificationRoomContext>& contexts,
                                                    const BackgroundPushSummary& summary, qint64 nowMs);
};

} // namespace zv
