#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

class QThreadPool;

namespace zv {

// Decoding of message pictures: never at full size, always with the picture's stored orientation applied, and
// with a bound on what one picture may allocate, so that a crafted header cannot exhaust memory. The header is
// read first; the decoder then scales while it decodes (a JPEG at an eighth, a quarter or a half of its size
// before the last smooth step), which is what keeps a twelve-megapixel photo cheap.
class ImageDecoding
{
public:
    ImageDecoding() = delete;

    // What one decoded picture may take, in MiB (a 1080-wide picture takes about 4).
    static constexpr int kAllocationLimitMiB = 128;
    // The side of a gallery cell's thumbnail in pixels: the narrowest width a picture is ever decoded at.
    static constexpr int kThumbnailSide = 360;

    // The picture's size as shown (its orientation applied), read from the header alone; none for bytes that
    // are not a picture or whose header claims no size.
    static std::optional<QSize> probeSize(const QByteArray& bytes);

    // The picture `width` pixels wide (never wider than it is), its height following; a null image when the
    // bytes do not decode.
    static QImage decode(const QByteArray& bytes, int width);
    // The picture with its shorter side `side` pixels long (never enlarged), for square cells that crop it.
    static QImage decodeThumbnail(const QByteArray& bytes, int side = kThumbnailSide);
    // The picture with its longer side at most `maxEdge` pixels long (never enlarged), for editing.
    static QImage decodeBounded(const QByteArray& bytes, int maxEdge);

    // decode on the decoding threads; the result comes back on the caller's thread.
    static QCoro::Task<QImage> decodeAsync(QByteArray bytes, int width);
    static QCoro::Task<QImage> decodeThumbnailAsync(QByteArray bytes, int side = kThumbnailSide);

    // The decoding threads: as many as the machine has cores, at most four, apart from the global pool so that
    // pictures never wait behind other background work.
    static QThreadPool& pool();
};

// The picture of `bytes`, upright, decoded straight at a size whose longer edge is at most `maxEdge` (the whole
// picture is never held), on the decoding threads. Fails with ImageDecodeError for bytes that do not decode.
QCoro::Task<QImage> decodeImageBounded(QByteArray bytes, int maxEdge = 2048);

class ImageDecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The decoded pictures views draw from, by "<bytes key>@<width>": a view made again paints its picture in its
// first frame. Bounded by the pixels held (96 MiB), the least recently used going first. Main thread only.
class DecodedImageCache
{
public:
    static constexpr qint64 kMaxBytes = 96LL * 1024 * 1024;

    static DecodedImageCache& instance();

    static QString keyOf(const QString& bytesKey, int width);

    std::optional<QImage> get(const QString& key) const;
    void insert(const QString& key, const QImage& image);
    void clear();
    int count() const;

private:
    DecodedImageCache();
    // Costs in KiB.
    mutable QCache<QString, QImage> images_;
};

} // namespace zv
