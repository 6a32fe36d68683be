#pragma once

// Pictures for the upload preflight's tests, made at run time: JPEG with an orientation tag and a comment,
// HEIC through libheif's HEVC encoder, PNG.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include "tests/support/jpeg_header.h"

#include <libheif/heif.h>

#include <stdexcept>

namespace zv::test {

// A width × height picture whose top-left quarter is red and the rest blue, so turns and mirrors show.
inline QImage markedPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(255, 0, 0));
    return image;
}

inline QByteArray encodeWithQt(const QImage& image, const char* format, int quality = -1,
    const QString& comment = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!comment.isEmpty())
        writer.setText(QStringLiteral("Description"), comment);
    if (!writer.write(image))
        throw std::runtime_error("the test picture could not be written");
    return bytes;
}

// A JPEG with an EXIF segment holding only the orientation tag (1 to 8), right after its start marker.
inline QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2a\0\0\0\x08", 8);             // big-endian TIFF header, first IFD at 8
    exif += QByteArray("\0\x01", 2);                           // one entry
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);         // Orientation, SHORT, count 1
    exif += char(0) + QByteArray(1, char(orientation)) + QByteArray(2, '\0');
    exif += QByteArray(4, '\0');                               // no next IFD
    const int length = exif.size() + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

// The JPEG with the pixel size in its frame header replaced (the decoder believes the header).
inline QByteArray withClaimedSize(QByteArray jpeg, int width, int height)
{
    return withClaimedJpegSize(std::move(jpeg), width, height);
}

// The picture as HEIC, encoded by libheif (HEVC, fastest preset), with the orientation (as in EXIF, 1 to 8)
// written as the file's rotation and mirror boxes.
inline QByteArray encodeHeic(const QImage& source, heif_orientation orientation = heif_orientation_normal)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    QByteArray out;
    try {
        if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok)
            throw std::runtime_error("libheif has no HEVC encoder");
        heif_encoder_set_lossy_quality(encoder, 60);
        heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)
                .code != heif_error_Ok
            || heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code
                != heif_error_Ok)
            throw std::runtime_error("libheif could not make the image");
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->image_orientation = orientation;
        const heif_error encoded = heif_context_encode_image(context, image, encoder, options, nullptr);
        heif_encoding_options_free(options);
        if (encoded.code != heif_error_Ok)
            throw std::runtime_error("libheif could not encode the image");
        heif_writer writer{};
        writer.writer_api_version = 1;
        writer.write = [](heif_context*, const void* data, size_t size, void* target) {
            static_cast<QByteArray*>(target)->append(static_cast<const char*>(data), qsizetype(size));
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
        };
        if (heif_context_write(context, &writer, &out).code != heif_error_Ok)
            throw std::runtime_error("libheif could not write the file");
    } catch (...) {
        if (image)
            heif_image_release(image);
        if (encoder)
            heif_encoder_release(encoder);
        heif_context_free(context);
        throw;
    }
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

// The picture in the bytes exactly as stored (no orientation applied).
inline QImage decodeStored(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    return reader.read();
}

inline bool isReddish(QRgb pixel)
{
    return qRed(pixel) > 180 && qBlue(pixel) < 90;
}

} // namespace zv::test
