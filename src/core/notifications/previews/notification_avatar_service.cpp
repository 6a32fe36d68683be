#include "core/notifications/previews/notification_avatar_service.h"

#include "core/matrix/session/matrix_service.h"
#include "core/notifications/background/notification_hashes.h"
#include "core/notifications/previews/initial_avatar_generator.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/client/client.h"

#include <chrono>
#include <typeinfo>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

NotificationMediaSource NotificationMediaSource::matrixSession()
{
    NotificationMediaSource source;
    source.currentUserId = []() -> std::optional<QString> {
        matrix::Client* client = MatrixService::instance().currentClient();
        if (!client || client->userId().isEmpty())
            return std::nullopt;
        return client->userId();
    };
    source.api = []() -> matrix::Api* {
        matrix::Client* client = MatrixService::instance().currentClient();
        return client ? &client->api() : nullptr;
    };
    return source;
}

NotificationAvatarService& NotificationAvatarService::instance()
{
    static NotificationAvatarService service;
    return service;
}

NotificationAvatarService::NotificationAvatarService(NotificationMediaSource source, NotificationImageCache::Clock clock)
    : source_(std::move(source)), avatars_(kMaxAvatars, kMaxFailures, clock), initials_(kMaxInitials, std::nullopt, clock)
{
}

std::optional<QByteArray> NotificationAvatarService::peek(const QString& accountId, const QString& avatarUrl) const
{
    if (avatarUrl.isEmpty())
        return std::nullopt;
    return avatars_.peek(NotificationImageCache::keyOf(accountId, avatarUrl));
}

QCoro::Task<std::optional<QByteArray>> NotificationAvatarService::resolve(QString accountId, QString avatarUrl)
{
    if (accountId.isEmpty() || avatarUrl.isEmpty() || !avatarUrl.startsWith(u"mxc://"_s))
        co_return std::nullopt;
    const QString key = NotificationImageCache::keyOf(accountId, avatarUrl);
    // Made into a task before it is awaited: GCC 12 destroys a capturing lambda inside a co_await expression twice.
    auto resolving = avatars_.resolve(key, [this, accountId, avatarUrl] { return fetch(accountId, avatarUrl); });
    std::optional<QByteArray> bytes = co_await std::move(resolving);
    co_return bytes;
}

QCoro::Task<NotificationImageFetch> NotificationAvatarService::fetch(QString accountId, QString avatarUrl)
{
    if (!source_.currentUserId || source_.currentUserId() != std::optional<QString>(accountId))
        co_return NotificationImageFetch{};
    matrix::Api* api = source_.api ? source_.api() : nullptr;
    if (!api)
        co_return NotificationImageFetch{};
    const auto mxc = matrix::MxcUri::parse(avatarUrl);
    if (!mxc)
        co_return NotificationImageFetch::failure();
    try {
        matrix::RequestOptions options;
        options.timeout = 5s;
        matrix::MediaContent content = co_await matrix::downloadThumbnail(*api, *mxc, 96, 96,
                                                                          matrix::ThumbnailMethod::Scale, options);
        if (content.data.isEmpty() || content.data.size() > kMaxAvatarBytes)
            co_return NotificationImageFetch::failure();
        if (source_.currentUserId() != std::optional<QString>(accountId))
            co_return NotificationImageFetch{};
        co_return NotificationImageFetch{content.data, false};
    } catch (const std::exception& error) {
        notificationConsole(u"ℹ️ Notification avatar unavailable: %1"_s.arg(QString::fromLatin1(typeid(error).name())));
        co_return NotificationImageFetch::failure();
    }
}

std::optional<QByteArray> NotificationAvatarService::getAvatarOrInitial(const QString& accountId,
                                                                        const QString& avatarUrl, const QString& name)
{
    if (!avatarUrl.isEmpty()) {
        if (auto cached = peek(accountId, avatarUrl))
            return cached;
    }
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString key = NotificationImageCache::keyOf(accountId, trimmed);
    if (auto cached = initials_.peek(key))
        return cached;
    auto png = InitialAvatarGenerator::generatePngBytes(trimmed);
    if (png)
        initials_.store(key, *png);
    return png;
}

void NotificationAvatarService::clear(const QString& accountId)
{
    avatars_.clear(accountId);
    initials_.clear(accountId);
}

} // namespace zv
