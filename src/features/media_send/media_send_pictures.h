#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

namespace zv {

// A picture decoded from its bytes, or why it could not be.
struct DecodedPicture
{
    QImage image;
    QString error; // the decoder's text; empty when the picture decoded
};

// Decodes the first frame with the camera's orientation applied. With a box, a picture larger than the box is
// decoded scaled down to it (fitted, or covering it with KeepAspectRatioByExpanding), never at full size first.
DecodedPicture decodePicture(const QByteArray& bytes, std::optional<QSize> box = std::nullopt,
    Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

// Draws the picture scaled to fill the box, centred, cut at the box's edges by the painter's clip.
void drawPictureCropped(QPainter& painter, const QRectF& box, const QImage& picture);

} // namespace zv
