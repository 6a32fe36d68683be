#pragma once

#include "core/notifications/previews/notification_image_cache.h"
#include "core/notifications/previews/notification_media_source.h"
#include "platform/matrix/model/event.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

// Small previews of pictures, stickers and thumbnailed media for notifications, per account and event: the
// homeserver's thumbnail of unencrypted media, else the (decrypted) download, shrunk to at most 512 KiB. Main
// thread only; nothing here throws.
class NotificationMediaPreviewService
{
public:
    static constexpr int kMaxPreviews = 20;
    static constexpr qsizetype kMaxDownloadBytes = 3 * 1024 * 1024;

    static NotificationMediaPreviewService& instance();

    explicit NotificationMediaPreviewService(
        NotificationMediaSource source = NotificationMediaSource::matrixSession(), NotificationImageCache::Clock clock = {});

    std::optional<QByteArray> peek(const QString& accountId, const QString& eventId) const;
    QCoro::Task<std::optional<QByteArray>> resolve(QString accountId, QString eventId, std::optional<matrix::Event> event);
    void clear(const QString& accountId = {});

private:
    QCoro::Task<NotificationImageFetch> fetch(QString accountId, QString eventId, matrix::Event event);

    NotificationMediaSource source_;
    NotificationImageCache previews_;
};

} // namespace zv
