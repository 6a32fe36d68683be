#include "core/media/image_decoding.h"

#include <QBuffer>
#include <QImageReader>
#include <QThread>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>
#include <functional>

namespace zv {

namespace {

// The bound is shared by every reader of the process: set once, before the first picture is read.
void boundAllocations()
{
    static const bool bounded = [] {
        QImageReader::setAllocationLimit(ImageDecoding::kAllocationLimitMiB);
        return true;
    }();
    Q_UNUSED(bounded);
}

// A reader over the bytes with the orientation applied and the allocation bound set; `buffer` must outlive it.
void prepare(QImageReader& reader, QBuffer& buffer)
{
    boundAllocations();
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
}

bool swapsSides(const QImageReader& reader)
{
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

// Decodes the stored picture scaled by `factor`. A JPEG is decoded by its own scaled transform at the smallest of
// 1/8, 1/4, 1/2 or 1 that is still at least the size wanted, with the fast transform (its loss is far below what
// the reduction after it smooths away), and then reduced smoothly: that is nearly twice as fast as a full-quality
// decode reduced by the reader. Other formats are read at the size wanted.
// With `lineByLine`, a JPEG that no eighth, quarter or half fits is handed to the reader at the wanted size, which
// scales it line by line: the whole picture is never held (a 4000 x 3000 photo bounded to 2048 would take 48 MB).
QImage readScaled(QImageReader& reader, const QSize& stored, double factor, bool lineByLine = false)
{
    const QSize wanted(std::max(1, int(std::lround(stored.width() * factor))),
                       std::max(1, int(std::lround(stored.height() * factor))));
    QSize reading = wanted;
    if (reader.format() == "jpeg" && wanted != stored) {
        int denominator = 1;
        while (denominator < 8 && stored.width() / (denominator * 2) >= wanted.width()
               && stored.height() / (denominator * 2) >= wanted.height())
            denominator *= 2;
        reading = QSize(stored.width() / denominator, stored.height() / denominator);
        if (lineByLine && denominator == 1)
            reading = wanted;
        else
            reader.setQuality(49);
    }
    if (reading != stored)
        reader.setScaledSize(reading);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // The reader turns the picture after scaling it: the shown size is the wanted one, turned.
    QSize target = wanted;
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        target.transpose();
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Drawing is fastest from the premultiplied form the painter blends in.
    if (image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.format() != QImage::Format_RGB32)
        return image.convertToFormat(QImage::Format_RGB32);
    return image;
}

// The scale that makes the shown picture's `side` (its width, or its shorter side) `target` long; 1 when it is
// already no longer.
double scaleFor(double side, int target)
{
    return side > target ? double(target) / side : 1.0;
}

} // namespace

std::optional<QSize> ImageDecoding::probeSize(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader;
    prepare(reader, buffer);
    QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    if (swapsSides(reader))
        size.transpose();
    return size;
}

namespace {

// Decodes with one side of the shown picture at most `target` long: `sideOf` picks that side from a shown size.
QImage decodeWithin(const QByteArray& bytes, int target, const std::function<int(const QSize&)>& sideOf,
    bool lineByLine = false)
{
    if (bytes.isEmpty() || target <= 0)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader;
    prepare(reader, buffer);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) {
        // A format whose header gives no size: decoded whole (within the allocation bound), then reduced.
        const QImage whole = reader.read();
        const int side = whole.isNull() ? 0 : sideOf(whole.size());
        if (side <= target)
            return whole;
        return whole.scaled(whole.size() * (double(target) / side), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QSize shown = stored;
    if (swapsSides(reader))
        shown.transpose();
    return readScaled(reader, stored, scaleFor(sideOf(shown), target), lineByLine);
}

} // namespace

QImage ImageDecoding::decode(const QByteArray& bytes, int width)
{
    return decodeWithin(bytes, width, [](const QSize& size) { return size.width(); });
}

QImage ImageDecoding::decodeThumbnail(const QByteArray& bytes, int side)
{
    return decodeWithin(bytes, side, [](const QSize& size) { return std::min(size.width(), size.height()); });
}

QImage ImageDecoding::decodeBounded(const QByteArray& bytes, int maxEdge)
{
    return decodeWithin(
        bytes, maxEdge, [](const QSize& size) { return std::max(size.width(), size.height()); }, true);
}

QCoro::Task<QImage> decodeImageBounded(QByteArray bytes, int maxEdge)
{
    QString why;
    auto future = QtConcurrent::run(&ImageDecoding::pool(), [bytes = std::move(bytes), maxEdge, &why] {
        QImage image = ImageDecoding::decodeBounded(bytes, maxEdge);
        if (image.isNull()) {
            QBuffer buffer;
            buffer.setData(bytes);
            QImageReader reader;
            prepare(reader, buffer);
            reader.read();
            why = reader.errorString();
        }
        return image;
    });
    QImage image = co_await future;
    if (image.isNull())
        throw ImageDecodeError((why.isEmpty() ? QStringLiteral("Unknown error") : why).toStdString());
    co_return image;
}

QThreadPool& ImageDecoding::pool()
{
    static QThreadPool* threads = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
        return created;
    }();
    // A decode still running when the application goes would read the image plugins while they are torn down:
    // the application waits for the decoders as it closes (once per application object, as tests make several).
    static QPointer<QCoreApplication> waitingApplication;
    if (QCoreApplication* application = QCoreApplication::instance(); application && waitingApplication != application) {
        waitingApplication = application;
        qAddPostRoutine([] {
            threads->clear();
            threads->waitForDone();
        });
    }
    return *threads;
}

QCoro::Task<QImage> ImageDecoding::decodeAsync(QByteArray bytes, int width)
{
    auto future = QtConcurrent::run(&pool(), [bytes = std::move(bytes), width] { return decode(bytes, width); });
    QImage image = co_await future;
    co_return image;
}

QCoro::Task<QImage> ImageDecoding::decodeThumbnailAsync(QByteArray bytes, int side)
{
    auto future = QtConcurrent::run(&pool(), [bytes = std::move(bytes), side] { return decodeThumbnail(bytes, side); });
    QImage image = co_await future;
    co_return image;
}

DecodedImageCache::DecodedImageCache() : images_(int(kMaxBytes / 1024)) {}

DecodedImageCache& DecodedImageCache::instance()
{
    static DecodedImageCache cache;
    return cache;
}

QString DecodedImageCache::keyOf(const QString& bytesKey, int width)
{
    return bytesKey + u'@' + QString::number(width);
}

std::optional<QImage> DecodedImageCache::get(const QString& key) const
{
    if (const QImage* image = images_.object(key))
        return *image;
    return std::nullopt;
}

void DecodedImageCache::insert(const QString& key, const QImage& image)
{
    if (key.isEmpty() || image.isNull())
        return;
    images_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

void DecodedImageCache::clear()
{
    images_.clear();
}

int DecodedImageCache::count() const
{
    return int(images_.count());
}

} // namespace zv
