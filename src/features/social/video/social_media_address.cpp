#include "features/social/video/social_media_address.h"

#include "features/social/video/social_video_services.h"
#include "platform/async/background.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace zv {

SocialMediaAddress SocialMediaAddress::of(const QString& reference, bool pickedHere)
{
    SocialMediaAddress result;
    const qsizetype hash = reference.indexOf(u'#');
    result.address = (hash < 0 ? reference : reference.left(hash)).trimmed();
    const QString lower = result.address.toLower();
    if (lower.startsWith(u"mxc://"_s) || lower.startsWith(u"http://"_s) || lower.startsWith(u"https://"_s))
        result.kind = Kind::network;
    else if (pickedHere && !result.address.isEmpty())
        result.kind = Kind::localFile;
    else
        result.kind = Kind::refused;
    return result;
}

namespace {

std::optional<QByteArray> readLocalFile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QImage decodePicture(QByteArray bytes, QSize box, bool crop)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && !box.isEmpty()) {
        const QSize target = size.scaled(box, crop ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        // Decoded at the size it is drawn at, never larger than the picture itself.
        if (target.width() < size.width())
            reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull() || box.isEmpty())
        return image;
    if (image.size() != image.size().scaled(box, crop ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio))
        image = image.scaled(box, crop ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (crop && (image.width() > box.width() || image.height() > box.height())) {
        const int x = (image.width() - box.width()) / 2;
        const int y = (image.height() - box.height()) / 2;
        image = image.copy(QRect(QPoint(qMax(0, x), qMax(0, y)), box.boundedTo(image.size())));
    }
    return image;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> loadSocialMedia(SocialVideoServices* services, SocialMediaAddress address)
{
    switch (address.kind) {
    case SocialMediaAddress::Kind::network: {
        if (!services)
            co_return std::nullopt;
        auto fetching = services->fetchMedia(address.address);
        std::optional<QByteArray> bytes = co_await std::move(fetching);
        if (bytes && bytes->isEmpty())
            bytes.reset();
        co_return bytes;
    }
    case SocialMediaAddress::Kind::localFile: {
        auto reading = platform::async::runInBackground(&readLocalFile, address.address);
        std::optional<QByteArray> bytes = co_await std::move(reading);
        co_return bytes;
    }
    case SocialMediaAddress::Kind::refused:
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<QImage> decodeSocialPicture(QByteArray bytes, QSize box, bool crop)
{
    auto decoding = platform::async::runInBackground(&decodePicture, std::move(bytes), box, crop);
    QImage image = co_await std::move(decoding);
    co_return image;
}

} // namespace zv
