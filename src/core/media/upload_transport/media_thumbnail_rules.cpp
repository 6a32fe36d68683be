#include "core/media/upload_transport/media_thumbnail_rules.h"

#include "platform/matrix/api/media_api.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace zv {

std::optional<MediaThumbnailReference> MediaThumbnailRules::referenceOf(const nlohmann::json& content)
{
    if (!content.is_object() || !content.contains("info") || !content["info"].is_object())
        return std::nullopt;
    const nlohmann::json& info = content["info"];
    MediaThumbnailReference reference;
    if (info.contains("thumbnail_info") && info["thumbnail_info"].is_object()) {
        const nlohmann::json& thumbnailInfo = info["thumbnail_info"];
        if (thumbnailInfo.contains("size") && thumbnailInfo["size"].is_number_integer())
            reference.declaredSize = thumbnailInfo["size"].get<qint64>();
    }
    if (reference.declaredSize && *reference.declaredSize > kMaxBytes)
        return std::nullopt;
    if (info.contains("thumbnail_file") && info["thumbnail_file"].is_object()) {
        try {
            reference.file = matrix::e2ee::parseEncryptedFile(info["thumbnail_file"]);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        reference.url = reference.file->url;
    } else if (info.contains("thumbnail_url") && info["thumbnail_url"].is_string()) {
        reference.url = QString::fromStdString(info["thumbnail_url"].get<std::string>());
    } else {
        return std::nullopt;
    }
    if (!matrix::MxcUri::parse(reference.url))
        return std::nullopt;
    return reference;
}

namespace {

// The picture's size by its header; an invalid size for bytes that are no picture.
QSize headerSize(const QByteArray& bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return {};
    return reader.size();
}

} // namespace

bool MediaThumbnailRules::isAcceptable(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxBytes)
        return false;
    const QSize size = headerSize(bytes);
    return size.isValid() && !size.isEmpty() && size.width() <= kMaxSide && size.height() <= kMaxSide;
}

int MediaThumbnailRules::longerSide(const QByteArray& bytes)
{
    const QSize size = headerSize(bytes);
    if (!size.isValid())
        return 0;
    return std::max(size.width(), size.height());
}

bool MediaThumbnailRules::covers(const QByteArray& bytes, const QSize& size)
{
    return 2 * longerSide(bytes) >= std::max(size.width(), size.height());
}

QString MediaThumbnailRules::cacheKeyOf(const QString& eventId)
{
    return QStringLiteral("thumb_") + eventId;
}

} // namespace zv
