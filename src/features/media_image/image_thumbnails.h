#pragma once

#include "core/media/image_decoding.h"

#include <QImage>
#include <QPromise>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

class LocalMediaCacheService;

// Square-cell thumbnails of pictures (a gallery's grid), decoded with their shorter side at the cell size, from the
// first of: a thumbnail kept in the media cache (MediaThumbnailRules::cacheKeyOf); the message's own thumbnail
// (the source, when given); the whole picture kept in the media cache. Cached entries are read from memory or the
// sealed file on disk without filling the cache's memory. A cell decoded from the whole picture is kept in the
// media cache, sealed like every entry, so that the next opening decodes no photo. A thumbnail beyond
// MediaThumbnailRules is passed over.
// At most `parallel` pictures are under way at once (by default twice the decoding threads: the next pictures are
// read and decrypted while the threads decode, so that no decoding thread waits for the disk between two
// pictures), started in the order asked, so the first cells fill first and a grid of a hundred photos never
// holds a hundred photos' bytes at once. Main thread only.
class ImageThumbnails
{
public:
    // The message's own thumbnail by its event id (the room service's thumbnails); none when it has none.
    using ThumbnailSource = std::function<QCoro::Task<std::optional<QByteArray>>(QString eventId)>;

    explicit ImageThumbnails(LocalMediaCacheService& cache, int side = ImageDecoding::kThumbnailSide,
                             int parallel = 0, ThumbnailSource source = {});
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
                                    ThumbnailSource source, QString eventId);
    // The cell from a thumbnail's bytes; a null image for bytes beyond the thumbnail rules or that do not decode.
    static QCoro::Task<QImage> decodeThumbnailBytes(std::optional<QByteArray> bytes, int side);
    static QCoro::Task<void> acquire(std::shared_ptr<State> state);
    static void release(const std::shared_ptr<State>& state);

    LocalMediaCacheService& cache_;
    int side_;
    ThumbnailSource source_;
    std::shared_ptr<State> state_;
};

} // namespace zv
