#pragma once

// QR code images made with libqrencode, as a screen or a printed card shows them: black modules on white,
// with the quiet zone around them.

#include <QImage>
#include <QPainter>
#include <QString>

#include <qrencode.h>

#include <memory>

namespace zv::test {

// The code of `text` (UTF-8, byte mode), `scale` pixels per module, in an image of at least `canvas` pixels
// (the code centred on white); a null image when the text does not fit a QR code.
inline QImage qrImage(const QString& text, int scale = 6, QSize canvas = {})
{
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
            QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return {};
    const int quiet = 4;
    const int side = (code->width + 2 * quiet) * scale;
    const QSize size = canvas.expandedTo(QSize(side, side));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QPoint origin((size.width() - side) / 2 + quiet * scale, (size.height() - side) / 2 + quiet * scale);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect(origin.x() + x * scale, origin.y() + y * scale, scale, scale, Qt::black);
    return image;
}

} // namespace zv::test
