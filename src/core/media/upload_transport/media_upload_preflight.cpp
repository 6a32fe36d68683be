#include "core/media/upload_transport/media_upload_preflight.h"

#include "core/media/upload_transport/media_upload_thumbnail.h"
#include "core/storage/storage_text.h"
#include "platform/async/background.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <libheif/heif.h>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool isHeif(const QString& mimeType)
{
    const QString type = mimeType.toLower();
    return type == u"image/heic"_s || type == u"image/heif"_s;
}

bool fitsAllocationLimit(qint64 width, qint64 height)
{
    constexpr qint64 limit = qint64(MediaUploadPreflight::kAllocationLimitMb) * 1024 * 1024;
    return width > 0 && height > 0 && width * height * 4 <= limit;
}

// The primary picture of a HEIC/HEIF file as RGB, with the file's rotation and mirroring applied; a null image
// when it cannot be read or is too large to decode.
QImage decodeHeif(const QByteArray& bytes)
{
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    if (!context)
        return {};
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
        static_cast<size_t>(bytes.size()), nullptr);
    if (error.code != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    if (error.code != heif_error_Ok || !rawHandle)
        return {};
    const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(rawHandle,
        heif_image_handle_release);
    if (!fitsAllocationLimit(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())))
        return {};
    heif_image* rawImage = nullptr;
    error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    if (error.code != heif_error_Ok || !rawImage)
        return {};
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif_image_release);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || width <= 0 || height <= 0)
        return {};
    // The plane belongs to the decoded image: copy it out before that is released.
    return QImage(pixels, width, height, stride, QImage::Format_RGB888).copy();
}

QImage decodeWithQt(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

// The picture brought down so that its shorter side is at most the minimum side, never enlarged.
QImage fitted(const QImage& image)
{
    const int shorter = std::min(image.width(), image.height());
    if (shorter <= MediaUploadPreflight::kMinimumSide)
        return image;
    const double scale = double(MediaUploadPreflight::kMinimumSide) / shorter;
    QSize target(qRound(image.width() * scale), qRound(image.height() * scale));
    if (image.width() <= image.height())
        target.setWidth(MediaUploadPreflight::kMinimumSide);
    else
        target.setHeight(MediaUploadPreflight::kMinimumSide);
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

MediaImageOptimization MediaImageOptimization::optimized(QByteArray bytes)
{
    return MediaImageOptimization{std::move(bytes), {}};
}

MediaImageOptimization MediaImageOptimization::skipped(QString reason)
{
    return MediaImageOptimization{std::nullopt, std::move(reason)};
}

MediaUploadPreflight::MediaUploadPreflight()
    : MediaUploadPreflight(&MediaUploadPreflight::compressImage)
{
}

MediaUploadPreflight::MediaUploadPreflight(Compressor compressor)
    : compressor_(std::move(compressor))
{
    // Qt's limit is process-wide: set on the thread that makes preflights, before any recompression runs.
    static std::once_flag limitSet;
    std::call_once(limitSet, [] { QImageReader::setAllocationLimit(kAllocationLimitMb); });
}

bool MediaUploadPreflight::recompresses(const MediaUploadJob& job)
{
    if (job.uploadMode == MediaUploadMode::original || job.kind != MediaUploadKind::image)
        return false;
    const QString type = job.mimeType.toLower();
    return type == u"image/jpeg"_s || type == u"image/jpg"_s || isHeif(type);
}

QString MediaUploadPreflight::jpegFileName(const QString& fileName)
{
    if (fileName.endsWith(u".jpg"_s, Qt::CaseInsensitive))
        return fileName;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A leading dot names a hidden file, not an extension.
    const QString stem = dot > 0 ? fileName.left(dot) : fileName;
    return stem + u".jpg"_s;
}

QCoro::Task<MediaPreflightResult> MediaUploadPreflight::prepare(MediaUploadJob job, QByteArray bytes) const
{
    MediaPreflightResult result{{}, MediaPreflightMetadata{job.mimeType, bytes.size(), job.width, job.height, {}}};
    if (!recompresses(job) || !compressor_) {
        // Handed on, not shared: the transport may encrypt the one buffer where it lies.
        result.bytes = std::move(bytes);
        co_return result;
    }
    result.bytes = bytes;
    try {
        auto compressing = platform::async::runInBackground(compressor_, bytes, job.mimeType);
        MediaImageOptimization optimization = co_await std::move(compressing);
        if (!optimization.isOptimized()) {
            qDebug().noquote() << u"ℹ️ [MediaUploadPreflight] "_s + job.id + u" giữ nguyên ảnh: "_s
                    + optimization.skipReason;
            co_return result;
        }
        // The re-encoded bytes replace the original ones even when larger: they carry no metadata.
        result.bytes = std::move(*optimization.bytes);
        result.metadata = MediaPreflightMetadata{u"image/jpeg"_s, result.bytes.size(), job.width, job.height,
            jpegFileName(job.fileName)};
        qDebug().noquote() << u"🗜️ [MediaUploadPreflight] "_s + job.id + u": "_s + QString::number(bytes.size())
                + u" → "_s + QString::number(result.bytes.size()) + u" byte JPEG"_s;
    } catch (...) {
        qDebug().noquote() << u"⚠️ [MediaUploadPreflight] Không nén được ảnh "_s + job.id + u": "_s
                + exceptionTypeName(std::current_exception());
    }
    co_return result;
}

MediaImageOptimization MediaUploadPreflight::compressImage(QByteArray bytes, QString mimeType)
{
    QImage image;
    if (isHeif(mimeType))
        image = decodeHeif(bytes);
    else
        image = decodeWithQt(std::move(bytes));
    if (image.isNull())
        return MediaImageOptimization::skipped(u"decodeFailed"_s);
    const QImage clean = MediaUploadThumbnails::opaqueCopy(fitted(image));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(kJpegQuality);
        if (!writer.write(clean))
            return MediaImageOptimization::skipped(u"encoderFailed"_s);
    }
    if (jpeg.isEmpty())
        return MediaImageOptimization::skipped(u"encoderReturnedEmpty"_s);
    return MediaImageOptimization::optimized(std::move(jpeg));
}

} // namespace zv
