#include "core/media/upload_transport/media_upload_thumbnail.h"

#include "platform/async/background.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/video_player/video_player_service.h"

#include <QDebug>

#include <QBuffer>
#include <QFuture>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPromise>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <memory>

namespace zv {

namespace {

QSize fittedSize(const QSize& size)
{
    const int longest = MediaUploadThumbnails::kLongestSide;
    if (size.width() <= longest && size.height() <= longest)
        return size;
    return size.scaled(QSize(longest, longest), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool hasTransparentPixels(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return true;
        }
    }
    return false;
}

platform::VideoPlayerService* registeredVideoPlayers()
{
    try {
        return platform::registry().service<platform::VideoPlayerService>(platform::names::videoPlayer).get();
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("ℹ️ [MediaUploadThumbnails] Không có trình phát video để tạo ảnh thu nhỏ: ")
                + QString::fromUtf8(error.what());
    }
    return nullptr;
}

} // namespace

QCoro::Task<std::optional<MediaUploadThumbnail>> MediaUploadThumbnails::make(MediaUploadKind kind, QByteArray bytes,
    QString fileName, platform::VideoPlayerService* players)
{
    std::optional<MediaUploadThumbnail> thumbnail;
    if (kind == MediaUploadKind::image) {
        auto making = platform::async::runInBackground(&MediaUploadThumbnails::fromPicture, std::move(bytes));
        thumbnail = co_await std::move(making);
    } else if (kind == MediaUploadKind::video) {
        if (!players)
            players = registeredVideoPlayers();
        auto grabbing = firstVideoFrame(players, std::move(bytes), fileName);
        QImage frame = co_await std::move(grabbing);
        auto making = platform::async::runInBackground(&MediaUploadThumbnails::fromFrame, std::move(frame));
        thumbnail = co_await std::move(making);
    }
    co_return thumbnail;
}

QImage MediaUploadThumbnails::opaqueCopy(const QImage& image)
{
    QImage clean(image.size(), QImage::Format_RGB32);
    clean.fill(Qt::white);
    QPainter painter(&clean);
    painter.drawImage(0, 0, image);
    painter.end();
    return clean;
}

std::optional<MediaUploadThumbnail> MediaUploadThumbnails::fromPicture(const QByteArray& bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMiB);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return std::nullopt;
    if (stored.width() <= kLongestSide && stored.height() <= kLongestSide)
        return std::nullopt;
    // The decoder scales while it decodes (a JPEG by a power of two first): the whole photo is never held.
    // The box is square, so the stored orientation gives the same size as the shown one.
    reader.setScaledSize(fittedSize(stored));
    const QImage image = reader.read();
    std::optional<MediaUploadThumbnail> thumbnail = encode(image);
    if (thumbnail && thumbnail->bytes.size() >= bytes.size())
        return std::nullopt;
    return thumbnail;
}

std::optional<MediaUploadThumbnail> MediaUploadThumbnails::fromFrame(const QImage& frame)
{
    if (frame.isNull())
        return std::nullopt;
    const QSize target = fittedSize(frame.size());
    if (target == frame.size())
        return encode(frame);
    return encode(frame.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

std::optional<MediaUploadThumbnail> MediaUploadThumbnails::encode(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const bool transparent = hasTransparentPixels(image);
    MediaUploadThumbnail thumbnail;
    thumbnail.w = image.width();
    thumbnail.h = image.height();
    QBuffer out(&thumbnail.bytes);
    out.open(QIODevice::WriteOnly);
    // A fresh image carries only the pixels: no text keys of the source reach the thumbnail.
    if (transparent) {
        QImageWriter writer(&out, "png");
        if (!writer.write(image.convertToFormat(QImage::Format_ARGB32)))
            return std::nullopt;
        thumbnail.mimetype = QStringLiteral("image/png");
    } else {
        QImageWriter writer(&out, "jpeg");
        writer.setQuality(kJpegQuality);
        if (!writer.write(opaqueCopy(image)))
            return std::nullopt;
        thumbnail.mimetype = QStringLiteral("image/jpeg");
    }
    if (thumbnail.bytes.isEmpty())
        return std::nullopt;
    return thumbnail;
}

QCoro::Task<QImage> MediaUploadThumbnails::firstVideoFrame(platform::VideoPlayerService* players, QByteArray bytes,
    QString fileName, std::chrono::milliseconds timeout)
{
    if (!players || bytes.isEmpty())
        co_return QImage();
    QString error;
    std::unique_ptr<platform::VideoPlayer> player = players->open(std::move(bytes), fileName, &error);
    if (!player)
        co_return QImage();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    auto settle = [done] {
        if (!done->future().isFinished())
            done->finish();
    };
    platform::VideoPlayer* raw = player.get();
    const int listener = raw->addListener([raw, settle] {
        if (!raw->currentFrame().isNull() || raw->value().error)
            settle();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, settle);
    timer.start(timeout);
    raw->setVolume(0);
    raw->play();
    QFuture<void> finished = done->future();
    co_await finished;
    timer.stop();
    raw->removeListener(listener);
    raw->pause();
    QImage frame = raw->currentFrame();
    player.reset();
    co_return frame;
}

} // namespace zv
