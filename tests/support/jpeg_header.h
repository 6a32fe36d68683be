#pragma once

// Crafted JPEG headers for tests of what a decoder is allowed to believe.

#include <QByteArray>

#include <stdexcept>

namespace zv::test {

// The JPEG with the pixel size in its baseline frame header replaced: a decoder that believes the header would
// make a picture of that size from the (far too short) data.
inline QByteArray withClaimedJpegSize(QByteArray jpeg, int width, int height)
{
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0)
        throw std::runtime_error("no baseline frame header");
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xff);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xff);
    return jpeg;
}

} // namespace zv::test
