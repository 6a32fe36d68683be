#pragma once

#include "core/notifications/previews/notification_image_cache.h"
#include "core/notifications/previews/notification_media_source.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

// Sender pictures for notifications: the homeserver's 96 x 96 thumbnail of the sender's avatar, fetched ahead
// of time and read back without waiting, with initials pictures for senders without one. Caches are per
// account. Main thread only; nothing here throws.
class NotificationAvatarService
{
public:
    static constexpr int kMaxAvatars = 32;
    static constexpr int kMaxInitials = 32;
    static constexpr int kMaxFailures = 64;
    static constexpr qsizetype kMaxAvatarBytes = 256 * 1024;

    static NotificationAvatarService& instance();

    explicit NotificationAvatarService(NotificationMediaSource source = NotificationMediaSource::matrixSession(),
                                       NotificationImageCache::Clock clock = {});

    std::optional<QByteArray> peek(const QString& accountId, const QString& avatarUrl) const;
    // The cached bytes or a fetch of the mxc avatar; none for anything else or while a failure holds.
    QCoro::Task<std::optional<QByteArray>> resolve(QString accountId, QString avatarUrl);
    // The cached avatar, else the name's initials picture (made once and kept), else none for a blank name.
    // Never fetches.
    std::optional<QByteArray> getAvatarOrInitial(const QString& accountId, const QString& avatarUrl,
                                                 const QString& name);
    void clear(const QString& accountId = {});

private:
    QCoro::Task<NotificationImageFetch> fetch(QString accountId, QString avatarUrl);

    NotificationMediaSource source_;
    NotificationImageCache avatars_;
    NotificationImageCache initials_;
};

} // namespace zv
