#include "core/notifications/previews/notification_media_preview_service.h"

#include "core/media/upload_transport/media_thumbnail_rules.h"

#include "core/notifications/background/notification_hashes.h"
#include "core/notifications/previews/notification_image_downscaler.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/media_api.h"
#include "platform/matrix/e2ee/attachment_crypto.h"

#include <chrono>
#include <typeinfo>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace jsonutil = platform::json;

namespace {

QString errorType(const std::exception& error)
{
    return QString::fromLatin1(typeid(error).name());
}

bool isObject(const nlohmann::json* value)
{
    return value && value->is_object();
}

// The encrypted file to download: the thumbnail's when the event has a thumbnail, else the attachment's;
// null when that one is not encrypted.
const nlohmann::json* downloadSource(bool hasThumbnail, const nlohmann::json* thumbnailFile, bool encrypted,
                                     const nlohmann::json* file)
{
    if (hasThumbnail)
        return isObject(thumbnailFile) ? thumbnailFile : nullptr;
    return encrypted ? file : nullptr;
}

} // namespace

NotificationMediaPreviewService& NotificationMediaPreviewService::instance()
{
    static NotificationMediaPreviewService service;
    return service;
}

NotificationMediaPreviewService::NotificationMediaPreviewService(NotificationMediaSource source,
                                                                 NotificationImageCache::Clock clock)
    : source_(std::move(source)), previews_(kMaxPreviews, std::nullopt, std::move(clock))
{
}

std::optional<QByteArray> NotificationMediaPreviewService::peek(const QString& accountId, const QString& eventId) const
{
    if (accountId.isEmpty() || eventId.isEmpty())
        return std::nullopt;
    return previews_.peek(NotificationImageCache::keyOf(accountId, eventId));
}

QCoro::Task<std::optional<QByteArray>> NotificationMediaPreviewService::resolve(QString accountId, QString eventId,
                                                                                std::optional<matrix::Event> event)
{
    if (accountId.isEmpty() || eventId.isEmpty() || !event)
        co_return std::nullopt;
    const QString key = NotificationImageCache::keyOf(accountId, eventId);
    matrix::Event message = *event;
    // Made into a task before it is awaited: GCC 12 destroys a capturing lambda inside a co_await expression twice.
    auto resolving = previews_.resolve(key, [this, accountId, eventId, message] {
        return fetch(accountId, eventId, message);
    });
    std::optional<QByteArray> bytes = co_await std::move(resolving);
    co_return bytes;
}

QCoro::Task<NotificationImageFetch> NotificationMediaPreviewService::fetch(QString accountId, QString eventId,
                                                                           matrix::Event event)
{
    if (!source_.currentUserId || source_.currentUserId() != std::optional<QString>(accountId))
        co_return NotificationImageFetch{};
    matrix::Api* api = source_.api ? source_.api() : nullptr;
    if (!api)
        co_return NotificationImageFetch{};
    try {
        const nlohmann::json& content = event.content();
        const QString msgtype = jsonutil::readString(content, "msgtype");
        const nlohmann::json& info = jsonutil::memberOrNull(content, "info");
        const auto* thumbnailFile = jsonutil::findMember(info, "thumbnail_file");
        const QString thumbnailUrl = jsonutil::readString(info, "thumbnail_url");
        const bool hasThumbnail = isObject(thumbnailFile) || !thumbnailUrl.isEmpty();
        const bool sticker = msgtype == u"m.sticker" || event.type() == u"m.sticker";
        if (msgtype != u"m.image" && !sticker && !hasThumbnail)
            co_return NotificationImageFetch::failure();
        const auto* file = jsonutil::findMember(content, "file");
        const bool encrypted = isObject(file);

        std::optional<QByteArray> bytes;
        // The server's thumbnail, only of media the server can read.
        if (!encrypted && !isObject(thumbnailFile)) {
            QString source = thumbnailUrl;
            if (source.isEmpty())
                source = jsonutil::readString(content, "url");
            if (const auto mxc = matrix::MxcUri::parse(source)) {
                try {
                    matrix::RequestOptions options;
                    options.timeout = 6s;
                    matrix::MediaContent thumbnail = co_await matrix::downloadThumbnail(*api, *mxc, 512, 512,
                        matrix::ThumbnailMethod::Scale, options);
                    if (!thumbnail.data.isEmpty() && thumbnail.data.size() <= kMaxDownloadBytes)
                        bytes = thumbnail.data;
                } catch (const std::exception& error) {
                    notificationConsole(u"ℹ️ Server thumbnail unavailable, falling back to download: %1"_s.arg(errorType(error)));
                }
            }
        }
        // The download: the event's thumbnail when there is one, then (for a picture) the attachment, decrypted
        // when encrypted. A thumbnail that fails or is beyond the thumbnail limits leaves the attachment next.
        const bool picture = msgtype == u"m.image" || sticker;
        for (const bool fromThumbnail : {true, false}) {
            if (bytes || (fromThumbnail && !hasThumbnail) || (!fromThumbnail && !picture))
                continue;
            const nlohmann::json* encryptedSource = downloadSource(fromThumbnail, thumbnailFile, encrypted, file);
            QString url = thumbnailUrl;
            if (!fromThumbnail)
                url = jsonutil::readString(content, "url");
            try {
                std::optional<matrix::e2ee::EncryptedFile> sealed;
                if (encryptedSource) {
                    sealed = matrix::e2ee::parseEncryptedFile(*encryptedSource);
                    url = sealed->url;
                }
                const auto mxc = matrix::MxcUri::parse(url);
                if (mxc) {
                    matrix::RequestOptions options;
                    options.timeout = 8s;
                    matrix::MediaContent download = co_await matrix::downloadMedia(*api, *mxc, options);
                    QByteArray data = download.data;
                    if (!data.isEmpty() && data.size() <= kMaxDownloadBytes) {
                        if (sealed)
                            data = matrix::e2ee::decryptAttachment(data, sealed->key);
                        if (fromThumbnail && !MediaThumbnailRules::isAcceptable(data)) {
                            notificationConsole(u"ℹ️ Notification thumbnail beyond the limits, using the attachment"_s);
                            data.clear();
                        }
                        if (!data.isEmpty())
                            bytes = data;
                    }
                }
            } catch (const std::exception& error) {
                notificationConsole(u"ℹ️ Notification media download failed: %1"_s.arg(errorType(error)));
            }
        }
        if (!bytes)
            co_return NotificationImageFetch::failure();
        auto shrunk = NotificationImageDownscaler::shrinkForNotification(*bytes);
        if (!shrunk || shrunk->isEmpty())
            co_return NotificationImageFetch::failure();
        if (source_.currentUserId() != std::optional<QString>(accountId))
            co_return NotificationImageFetch{};
        co_return NotificationImageFetch{*shrunk, false};
    } catch (const std::exception& error) {
        notificationConsole(u"ℹ️ Notification media preview unavailable for %1: %2"_s.arg(eventId, errorType(error)));
        co_return NotificationImageFetch::failure();
    }
}

void NotificationMediaPreviewService::clear(const QString& accountId)
{
    previews_.clear(accountId);
}

} // namespace zv
