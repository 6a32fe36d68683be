#pragma once

#include "features/media_image/image_decoding.h"

#include <QImage>
#include <QPromise>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>

namespace zv {

class LocalMediaCacheService;

// Square-cell thumbnails of pictures kept in the media cache (a gallery's grid): the cached bytes, memory or the
// sealed file on disk (read without filling the cache's memory), decoded with their shorter side at the cell size.
// At most `parallel` pictures are under way at once (by default twice the decoding threads: the next pictures are
// read and decrypted while the threads decode, so that no decoding thread waits for the disk between two
// pictures), started in the order asked, so the first cells fill first and a grid of a hundred photos never
// holds a hundred photos' bytes at once. Main thread only.
class ImageThumbnails
{
public:
    explicit ImageThumbnails(LocalMediaCacheService& cache, int side = ImageDecoding::kThumbnailSide,
                             int parallel = 0);
    ~ImageThumbnails();

    // The thumbnail of the picture cached under the event id; null when the cache has no picture for it.
    QCoro::Task<QImage> thumbnail(QString eventId);

    int running() const { return state_->running; }

private:
    struct State
    {
        int running = 0;
        int parallel = 1;
        bool closed = false;
        std::deque<std::shared_ptr<QPromise<void>>> waiting;
    };

    static QCoro::Task<QImage> load(std::shared_ptr<State> state, LocalMediaCacheService* cache, int side,
                                    QString eventId);
    static QCoro::Task<void> acquire(std::shared_ptr<State> state);
    static void release(const std::shared_ptr<State>& state);

    LocalMediaCacheService& cache_;
    int side_;
    std::shared_ptr<State> state_;
};

} // namespace zv
