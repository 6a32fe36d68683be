#include "features/media_send/media_preview_item.h"

#include "core/utils/file_size_text.h"

using namespace Qt::StringLiterals;

namespace zv {

std::shared_ptr<MediaPreviewItem> MediaPreviewItem::make(QByteArray bytes, QString name, QString mimeType,
    bool isImage, bool isVideo)
{
    auto item = std::make_shared<MediaPreviewItem>();
    item->sizeBytes = bytes.size();
    item->bytes = std::move(bytes);
    item->name = std::move(name);
    item->mimeType = std::move(mimeType);
    item->isImage = isImage;
    item->isVideo = isVideo;
    return item;
}

QString MediaPreviewItem::formattedSizeOf(qint64 bytes)
{
    return formatFileSize(bytes);
}

QString MediaPixelSize::toString() const
{
    return u"MediaPixelSize(%1x%2)"_s.arg(width).arg(height);
}

} // namespace zv
