#pragma once

// The pictures the image services give in the card composer's tests.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QSize>

#include <algorithm>

namespace zv::test {

// A picture of `colour` with a little seeded grain, so that it is as large as a service's picture (a flat one
// compresses below the 2048 bytes a picture must have).
inline QByteArray grainyPicture(QSize size, QColor colour, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 state = 7;
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = static_cast<int>(state >> 28) - 8;
            line[x] = qRgb(std::clamp(colour.red() + grain, 0, 255), std::clamp(colour.green() + grain, 0, 255),
                           std::clamp(colour.blue() + grain, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

} // namespace zv::test
