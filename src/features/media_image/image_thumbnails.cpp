#include "features/media_image/image_thumbnails.h"

#include "core/media/cache/local_media_cache_service.h"

#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace zv {

ImageThumbnails::ImageThumbnails(LocalMediaCacheService& cache, int side, int parallel)
    : cache_(cache)
    , side_(side)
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
    return load(state_, &cache_, side_, std::move(eventId));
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

QCoro::Task<QImage> ImageThumbnails::load(std::shared_ptr<State> state, LocalMediaCacheService* cache, int side,
                                          QString eventId)
{
    co_await acquire(state);
    QImage image;
    if (state->closed) {
        release(state);
        co_return image;
    }
    try {
        auto reading = cache->readMediaBytes(eventId);
        std::optional<QByteArray> bytes = co_await std::move(reading);
        if (bytes && !bytes->isEmpty()) {
            auto decoding = ImageDecoding::decodeThumbnailAsync(std::move(*bytes), side);
            bytes.reset();
            image = co_await std::move(decoding);
        }
    } catch (...) {
        release(state);
        throw;
    }
    release(state);
    co_return image;
}

} // namespace zv
