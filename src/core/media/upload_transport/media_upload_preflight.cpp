#include "core/media/upload_transport/media_upload_preflight.h"

#include "core/media/upload_transport/media_upload_thumbnail.h"
#include "core/storage/storage_text.h"
#include "platform/async/background.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLibrary>

#include <libheif/heif.h>

#include <memory>
#include <mutex>
#include <type_traits>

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

// libheif and the codecs it links (x265, libde265, dav1d, aom) are megabytes of code that only a HEIC or HEIF
// picture being sent needs, so the library is opened on the first such picture and not linked: a start maps
// none of it. Opened once and kept for the rest of the process; all its functions or none.
class HeifLibrary
{
public:
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) readFromMemory = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryImageHandle = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_image_handle_get_width) handleWidth = nullptr;
    decltype(&heif_image_handle_get_height) handleHeight = nullptr;
    decltype(&heif_decode_image) decodeImage = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;
    decltype(&heif_image_get_plane_readonly) planeReadonly = nullptr;

    // The loaded library, or null when it is missing or lacks a function (logged once).
    static const HeifLibrary* get()
    {
        static std::once_flag opened;
        static HeifLibrary library;
        static bool usable = false;
        std::call_once(opened, [] { usable = library.open(); });
        return usable ? &library : nullptr;
    }

private:
    bool open()
    {
        QLibrary file(u"heif"_s, 1);
        if (!file.load()) {
            qWarning().noquote() << u"[Upload] HEIF pictures cannot be read: "_s + file.errorString();
            return false;
        }
        bool complete = true;
        const auto resolve = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(file.resolve(name));
            complete = complete && function;
        };
        resolve(contextAlloc, "heif_context_alloc");
        resolve(contextFree, "heif_context_free");
        resolve(readFromMemory, "heif_context_read_from_memory_without_copy");
        resolve(primaryImageHandle, "heif_context_get_primary_image_handle");
        resolve(handleRelease, "heif_image_handle_release");
        resolve(handleWidth, "heif_image_handle_get_width");
        resolve(handleHeight, "heif_image_handle_get_height");
        resolve(decodeImage, "heif_decode_image");
        resolve(imageRelease, "heif_image_release");
        resolve(imageWidth, "heif_image_get_width");
        resolve(imageHeight, "heif_image_get_height");
        resolve(planeReadonly, "heif_image_get_plane_readonly");
        if (!complete)
            qWarning().noquote() << u"[Upload] HEIF pictures cannot be read: "_s + file.fileName()
                    + u" lacks a function"_s;
        // QLibrary leaves the library loaded when `file` goes.
        return complete;
    }
};

// The primary picture of a HEIC/HEIF file as RGB, with the file's rotation and mirroring applied; a null image
// when it cannot be read, is too large to decode or libheif is not there.
QImage decodeHeif(const QByteArray& bytes)
{
    const HeifLibrary* heif = HeifLibrary::get();
    if (!heif)
        return {};
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif->contextAlloc(), heif->contextFree);
    if (!context)
        return {};
    heif_error error = heif->readFromMemory(context.get(), bytes.constData(), static_cast<size_t>(bytes.size()),
                                            nullptr);
    if (error.code != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    error = heif->primaryImageHandle(context.get(), &rawHandle);
    if (error.code != heif_error_Ok || !rawHandle)
        return {};
    const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(rawHandle,
        heif->handleRelease);
    if (!fitsAllocationLimit(heif->handleWidth(handle.get()), heif->handleHeight(handle.get())))
        return {};
    heif_image* rawImage = nullptr;
    error = heif->decodeImage(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    if (error.code != heif_error_Ok || !rawImage)
        return {};
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif->imageRelease);
    const int width = heif->imageWidth(image.get(), heif_channel_interleaved);
    const int height = heif->imageHeight(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif->planeReadonly(image.get(), heif_channel_interleaved, &stride);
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
