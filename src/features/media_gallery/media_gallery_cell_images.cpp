#include "features/media_gallery/media_gallery_cell_images.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/media/upload_transport/media_thumbnail_rules.h"
#include "core/media/upload_transport/media_upload_thumbnail.h"
#include "platform/async/background.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// A cell picture never needs more than this to decode (a 12-megapixel photo is about 48 MiB as pixels).
constexpr int kAllocationLimitMiB = 128;

bool decodesAsPicture(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead();
}

// The arguments are the coroutine's own copies: the loader that starts it may be gone before it ends.
QCoro::Task<std::optional<QByteArray>> fetchPicture(
    std::function<QCoro::Task<std::optional<QByteArray>>(QString)> fetch, QString mxc)
{
    auto fetching = fetch(mxc);
    std::optional<QByteArray> fetched = co_await std::move(fetching);
    if (!fetched || fetched->isEmpty() || !decodesAsPicture(*fetched))
        co_return std::nullopt;
    co_return fetched;
}

} // namespace

MediaGalleryCellImages::MediaGalleryCellImages(Environment environment, QObject* parent)
    : QObject(parent)
    , environment_(std::move(environment))
{
}

MediaGalleryCellImages::~MediaGalleryCellImages()
{
    *alive_ = false;
}

std::optional<QString> MediaGalleryCellImages::fetchableMxc(const QString& address) const
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.startsWith(u"mxc://"_s))
        return text;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https"_s && url.scheme() != u"http"_s))
        return std::nullopt;
    if (!environment_.homeserverMediaMxc)
        return std::nullopt;
    return environment_.homeserverMediaMxc(url);
}

MediaGalleryCellImages::State MediaGalleryCellImages::state(const QString& address) const
{
    return states_.value(address, State::none);
}

QImage MediaGalleryCellImages::image(const QString& address) const
{
    return images_.value(address);
}

void MediaGalleryCellImages::request(const QString& address, const QSize& pixelSize)
{
    if (states_.contains(address))
        return;
    const std::optional<QString> mxc = fetchableMxc(address);
    if (!mxc || !environment_.fetch) {
        states_.insert(address, State::failed);
        return;
    }
    states_.insert(address, State::loading);
    load(address, *mxc, std::nullopt, pixelSize);
}

void MediaGalleryCellImages::request(const TimelineMessage& message, const QString& key, const QSize& pixelSize)
{
    if (states_.contains(key))
        return;
    const bool byThumbnail = environment_.thumbnail && !message.eventId.isEmpty();
    std::optional<QString> mxc = fetchableMxc(key);
    if (!environment_.fetch)
        mxc.reset();
    if (!byThumbnail && !mxc) {
        states_.insert(key, State::failed);
        return;
    }
    states_.insert(key, State::loading);
    std::optional<TimelineMessage> asked;
    if (byThumbnail)
        asked = message;
    load(key, mxc, asked, pixelSize);
}

QImage MediaGalleryCellImages::decodeCovering(const QByteArray& bytes, const QSize& pixelSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMiB);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty() && pixelSize.isValid()
        && (full.width() > pixelSize.width() || full.height() > pixelSize.height())) {
        // Scaled so that the shorter side covers the cell; the painter crops the rest.
        reader.setScaledSize(full.scaled(pixelSize, Qt::KeepAspectRatioByExpanding));
    }
    return reader.read();
}

QCoro::Task<void> MediaGalleryCellImages::load(QString key, std::optional<QString> mxc,
    std::optional<TimelineMessage> message, QSize pixelSize)
{
    std::shared_ptr<bool> alive = alive_;
    auto fetch = environment_.fetch;
    auto thumbnail = environment_.thumbnail;
    LocalMediaCacheService* cache = environment_.cache;
    QImage decoded;
    if (message && thumbnail) {
        std::optional<QByteArray> small;
        try {
            auto asking = thumbnail(environment_.roomId, *message, pixelSize);
            small = co_await std::move(asking);
        } catch (const std::exception& error) {
            qDebug().noquote() << u"⚠️ [MediaGallery] cell thumbnail not loaded: "_s + QString::fromUtf8(error.what());
        }
        if (!*alive)
            co_return;
        if (small && MediaThumbnailRules::isAcceptable(*small)) {
            auto decoding = platform::async::runInBackground(&MediaGalleryCellImages::decodeCovering, *small, pixelSize);
            decoded = co_await std::move(decoding);
            if (!*alive)
                co_return;
        }
    }
    std::optional<QByteArray> bytes;
    if (decoded.isNull() && mxc) {
        try {
            // Only bytes that decode as a picture are kept: ciphertext of an encrypted room's file is dropped.
            const QString address = *mxc;
            LocalMediaCacheService::Loader loader = [fetch, address] { return fetchPicture(fetch, address); };
            if (cache) {
                auto loading = cache->loadWithDeduplication(u"gallery_"_s + address.mid(6), loader);
                bytes = co_await std::move(loading);
            } else {
                auto loading = loader();
                bytes = co_await std::move(loading);
            }
        } catch (const std::exception& error) {
            qDebug().noquote() << u"⚠️ [MediaGallery] cell picture not loaded: "_s + QString::fromUtf8(error.what());
        }
        if (!*alive)
            co_return;
    }
    if (bytes && !bytes->isEmpty()) {
        auto decoding = platform::async::runInBackground(&MediaGalleryCellImages::decodeCovering, *bytes, pixelSize);
        decoded = co_await std::move(decoding);
        if (!*alive)
            co_return;
        if (!decoded.isNull() && message && cache) {
            // The decoded cell, for the next opening: the room service finds it under the thumbnail key.
            auto encoding = platform::async::runInBackground(&MediaUploadThumbnails::fromFrame, decoded);
            std::optional<MediaUploadThumbnail> cell = co_await std::move(encoding);
            if (cell) {
                auto saving = cache->saveMediaBytes(MediaThumbnailRules::cacheKeyOf(message->eventId),
                    std::move(cell->bytes));
                co_await std::move(saving);
            }
            if (!*alive)
                co_return;
        }
    }
    if (decoded.isNull()) {
        states_.insert(key, State::failed);
    } else {
        images_.insert(key, decoded);
        states_.insert(key, State::ready);
    }
    emit imageChanged(key);
}

} // namespace zv
