#include "core/birthdays/birthday_card_picture.h"

#include "core/birthdays/birthday_card_face.h"
#include "core/media/image_decoding.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv::birthdays {

namespace {

bool startsWith(const QByteArray& bytes, const char* signature, qsizetype length)
{
    return bytes.size() >= length && bytes.startsWith(QByteArray::fromRawData(signature, length));
}

} // namespace

BirthdayCardPicture BirthdayCardPicture::rendered(QByteArray png, int side)
{
    return BirthdayCardPicture{std::move(png), u"thiep-sinh-nhat.png"_s, u"image/png"_s, QSize(side, side), {}};
}

namespace {

// What goes out for picture `bytes` that decoded to `shown`.
std::optional<BirthdayCardPicture> sentFormOf(QByteArray bytes, QImage shown)
{
    const bool jpeg = startsWith(bytes, "\xFF\xD8\xFF", 3);
    const bool png = startsWith(bytes, "\x89PNG\r\n\x1a\n", 8);
    BirthdayCardPicture picture;
    if (jpeg || png) {
        picture.size = ImageDecoding::probeSize(bytes).value_or(shown.size());
        picture.fileName = jpeg ? u"thiep-sinh-nhat.jpg"_s : u"thiep-sinh-nhat.png"_s;
        picture.mimeType = jpeg ? u"image/jpeg"_s : u"image/png"_s;
        picture.bytes = std::move(bytes);
    } else {
        picture = BirthdayCardPicture::rendered(encodeCardPng(shown), 0);
        picture.size = shown.size();
        if (picture.bytes.isEmpty())
            return std::nullopt;
    }
    picture.shown = std::move(shown);
    return picture;
}

} // namespace

QCoro::Task<std::optional<BirthdayCardPicture>> readBirthdayCardPicture(QByteArray bytes)
{
    QImage shown;
    try {
        QCoro::Task<QImage> decoding = decodeImageBounded(bytes, BirthdayCardPicture::kMaxShownEdge);
        shown = co_await std::move(decoding);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"the card picture does not decode: "_s + QString::fromUtf8(error.what());
        co_return std::nullopt;
    }
    if (shown.isNull())
        co_return std::nullopt;
    co_return sentFormOf(std::move(bytes), std::move(shown));
}

} // namespace zv::birthdays
