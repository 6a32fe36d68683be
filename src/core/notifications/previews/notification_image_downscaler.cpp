#include "core/notifications/previews/notification_image_downscaler.h"

#include "core/notifications/background/notification_hashes.h"
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace zv {

std::optional<QByteArray> NotificationImageDownscaler::shrinkForNotification(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    if (bytes.size() <= kMaxResultBytes)
        return bytes;
    if (bytes.size() > kMaxInputBytes)
        return std::nullopt;
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.width() > kMaxDecodedSide || declared.height() > kMaxDecodedSide)
        return std::nullopt;
    QImage image = reader.read();
    if (image.isNull()) {
        notificationConsole(QStringLiteral("ℹ️ Notification image downscale failed: %1").arg(reader.errorString()));
        return std::nullopt;
    }
    if (std::max(image.width(), image.height()) > kMaxSide)
        image = image.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: transparent parts become white rather than black.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    for (const int quality : {80, 65, 50}) {
        QByteArray jpeg;
        QBuffer output(&jpeg);
        output.open(QIODevice::WriteOnly);
        if (!image.save(&output, "JPEG", quality))
            return std::nullopt;
        if (jpeg.size() <= kMaxResultBytes)
            return jpeg;
    }
    return std::nullopt;
}

} // namespace zv
