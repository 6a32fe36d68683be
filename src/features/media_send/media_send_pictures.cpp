#include "features/media_send/media_send_pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace zv {

DecodedPicture decodePicture(const QByteArray& bytes, std::optional<QSize> box, Qt::AspectRatioMode mode)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (box) {
        QSize size = reader.size();
        // The reader scales before it turns the picture.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        if (turned)
            size.transpose();
        if (size.isValid() && (size.width() > box->width() || size.height() > box->height())) {
            QSize scaled = size.scaled(*box, mode).expandedTo(QSize(1, 1));
            if (turned)
                scaled.transpose();
            reader.setScaledSize(scaled);
        }
    }
    DecodedPicture decoded;
    decoded.image = reader.read();
    if (decoded.image.isNull())
        decoded.error = reader.errorString();
    return decoded;
}

void drawPictureCropped(QPainter& painter, const QRectF& box, const QImage& picture)
{
    const QSizeF fill = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(box.center().x() - fill.width() / 2, box.center().y() - fill.height() / 2, fill.width(),
                          fill.height()),
        picture);
}

} // namespace zv
