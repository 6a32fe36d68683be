#include "features/media_image/image_thumbnails.h"

#include "core/media/cache/local_media_cache_service.h"
#include "core/media/upload_transport/media_thumbnail_rules.h"
#include "core/media/upload_transport/media_upload_thumbnail.h"
#include "platform/async/background.h"

#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace zv {

ImageThumbnails::ImageThumbnails(LocalMediaCacheService& cache, int side, int parallel, ThumbnailSource source)
    : cache_(cache)
    , side_(side)
    , source_(std::move(source))
    , state_(std::make_shared<State>())
{
    state_->parallel = std::max(1, parallel > 0 ? parallel : 2 * ImageDecoding::pool().maxThreadCount());
}

ImageThumbnails::~ImageThumbnails()
{
    // Requests still waiting for a slot give up: they end with no thumbnail.
    state_->closed = true;
    for (const auto& waiter : state_->waiting)
        waiter->finish();
    state_->waiting.clear();
}

QCoro::Task<QImage> ImageThumbnails::thumbnail(QString eventId)
{
    return load(state_, &cache_, side_, source_, std::move(eventId));
}

QCoro::Task<void> ImageThumbnails::acquire(std::shared_ptr<State> state)
{
    if (state->running < state->parallel) {
        ++state->running;
        co_return;
    }
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    state->waiting.push_back(waiter);
    QFuture<void> turn = waiter->future();
    // release() hands its slot straight to the first waiter, so running stays counted.
    co_await turn;
}

void ImageThumbnails::release(const std::shared_ptr<State>& state)
{
    if (!state->waiting.empty()) {
        auto next = state->waiting.front();
        state->waiting.pop_front();
        next->finish();
        return;
    }
    --state->running;
}

QCoro::Task<QImage> ImageThumbnails::decodeThumbnailBytes(std::optional<QByteArray> bytes, int side)
{
    if (!bytes || !MediaThumbnailRules::isAcceptable(*bytes))
        co_return QImage();
    auto decoding = ImageDecoding::decodeThumbnailAsync(std::move(*bytes), side);
    QImage image = co_await std::move(decoding);
    co_return image;
}

QCoro::Task<QImage> ImageThumbnails::load(std::shared_ptr<State> state, LocalMediaCacheService* cache, int side,
                                          ThumbnailSource source, QString eventId)
{
    co_await acquire(state);
    QImage image;
    if (state->closed) {
        release(state);
        co_return image;
    }
    const QString thumbnailKey = MediaThumbnailRules::cacheKeyOf(eventId);
    try {
        {
            auto reading = cache->readMediaBytes(thumbnailKey);
            std::optional<QByteArray> cached = co_await std::move(reading);
            auto decoding = decodeThumbnailBytes(std::move(cached), side);
            image = co_await std::move(decoding);
        }
        if (image.isNull() && source && !state->closed) {
            // The source keeps what it fetched in the cache itself.
            auto fetching = source(eventId);
            std::optional<QByteArray> own = co_await std::move(fetching);
            auto decoding = decodeThumbnailBytes(std::move(own), side);
            image = co_await std::move(decoding);
        }
        if (image.isNull() && !state->closed) {
            auto reading = cache->readMediaBytes(eventId);
            std::optional<QByteArray> bytes = co_await std::move(reading);
            if (bytes && !bytes->isEmpty()) {
                auto decoding = ImageDecoding::decodeThumbnailAsync(std::move(*bytes), side);
                bytes.reset();
                image = co_await std::move(decoding);
            }
            if (!image.isNull()) {
                // Kept for the next opening, sealed like everything in the cache.
                auto encoding = platform::async::runInBackground(&MediaUploadThumbnails::fromFrame, image);
                std::optional<MediaUploadThumbnail> cell = co_await std::move(encoding);
                if (cell) {
                    auto saving = cache->saveMediaBytes(thumbnailKey, std::move(cell->bytes));
                    co_await std::move(saving);
                }
            }
        }
    } catch (...) {
        release(state);
        throw;
    }
    release(state);
    co_return image;
}

} // namespace zv
