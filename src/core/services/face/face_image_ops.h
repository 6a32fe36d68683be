#pragma once

#include <QByteArray>
#include <QImage>

namespace zv {

// Brightness flags of an aligned face crop.
struct FaceRoiQuality {
    bool tooDark = false;
    bool tooBright = false;
    bool backlit = false;

    // Nothing measured: all three false.
    static FaceRoiQuality none() { return {}; }

    friend bool operator==(const FaceRoiQuality&, const FaceRoiQuality&) = default;
};

// The brightness of a face crop given as raw RGBA bytes (8 bits a channel): mean luma below 55 is too dark,
// above 220 too bright, and below 75 with a luma range above 190 backlit. An empty buffer measures nothing.
FaceRoiQuality evaluateFaceBrightness(const QByteArray& rgba);
// The same for a picture (any format; converted to RGBA8888 first).
FaceRoiQuality evaluateFaceBrightness(const QImage& crop);

} // namespace zv
