#include "features/media_send/media_selection_measurer.h"

#include "platform/async/background.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString errorTypeName(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError:
        return u"FileNotFoundError"_s;
    case QImageReader::DeviceError:
        return u"DeviceError"_s;
    case QImageReader::UnsupportedFormatError:
        return u"UnsupportedFormatError"_s;
    case QImageReader::InvalidDataError:
        return u"InvalidDataError"_s;
    case QImageReader::UnknownError:
        break;
    }
    return u"UnknownError"_s;
}

struct Probe
{
    std::optional<MediaPixelSize> size;
    QString error; // the failure's type name; empty when the bytes were read
};

// Runs on a worker: the decoder and any decoded frame live and die inside.
Probe probe(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    if (!size.isValid()) {
        const QImage frame = reader.read();
        if (frame.isNull())
            return {std::nullopt, errorTypeName(reader.error())};
        // The decoded frame already has the orientation applied.
        size = frame.size();
    } else if (turned) {
        size.transpose();
    }
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    return {MediaPixelSize{size.width(), size.height()}, {}};
}

} // namespace

QCoro::Task<std::optional<MediaPixelSize>> MediaSelectionMeasurer::probeImage(QByteArray bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxProbeBytes)
        co_return std::nullopt;
    Probe result = co_await platform::async::runInBackground(&probe, std::move(bytes));
    if (!result.error.isEmpty())
        qDebug().noquote() << u"⚠️ [MediaSelectionMeasurer] Không đo được kích thước ảnh: "_s + result.error;
    co_return result.size;
}

QCoro::Task<MediaPreviewItems> MediaSelectionMeasurer::measureAll(MediaPreviewItems items)
{
    MediaPreviewItems measured;
    measured.reserve(items.size());
    for (const std::shared_ptr<MediaPreviewItem>& item : items) {
        if (!item || !item->isImage || item->width) {
            measured.push_back(item);
            continue;
        }
        std::optional<MediaPixelSize> size = co_await probeImage(item->bytes);
        if (!size) {
            measured.push_back(item);
            continue;
        }
        auto copy = std::make_shared<MediaPreviewItem>(*item);
        copy->width = size->width;
        copy->height = size->height;
        measured.push_back(std::move(copy));
    }
    co_return measured;
}

} // namespace zv
