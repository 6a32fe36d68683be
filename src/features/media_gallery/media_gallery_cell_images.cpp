#include "features/media_gallery/media_gallery_cell_images.h"

#include "core/media/cache/local_media_cache_service.h"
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
    load(address, *mxc, pixelSize);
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

QCoro::Task<void> MediaGalleryCellImages::load(QString address, QString mxc, QSize pixelSize)
{
    std::shared_ptr<bool> alive = alive_;
    auto fetch = environment_.fetch;
    std::optional<QByteArray> bytes;
    try {
        // Only bytes that decode as a picture are kept: ciphertext of an encrypted room's file is dropped.
        LocalMediaCacheService::Loader loader = [fetch, mxc] { return fetchPicture(fetch, mxc); };
        if (environment_.cache) {
            auto loading = environment_.cache->loadWithDeduplication(u"gallery_"_s + mxc.mid(6), loader);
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
    QImage decoded;
    if (bytes && !bytes->isEmpty()) {
        auto decoding = platform::async::runInBackground(&MediaGalleryCellImages::decodeCovering, *bytes, pixelSize);
        decoded = co_await std::move(decoding);
        if (!*alive)
            co_return;
    }
    if (decoded.isNull()) {
        states_.insert(address, State::failed);
    } else {
        images_.insert(address, decoded);
        states_.insert(address, State::ready);
    }
    emit imageChanged(address);
}

} // namespace zv
