#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv::birthdays {

// A card picture as the composer shows and sends it: the bytes that go out, their file name, type and size, and the
// picture decoded for the screen.
struct BirthdayCardPicture
{
    QByteArray bytes;
    QString fileName;
    QString mimeType;
    QSize size;
    QImage shown;

    static constexpr int kMaxShownEdge = 2048;

    // The card drawn on this machine: a PNG of `side` pixels.
    static BirthdayCardPicture rendered(QByteArray png, int side);
};

// The picture an image service gave, read from its bytes: a JPEG goes out as it came ("thiep-sinh-nhat.jpg",
// "image/jpeg"), so does a PNG ("thiep-sinh-nhat.png", "image/png"), with the size their header gives; any other
// picture that decodes (a WebP, say) is sent re-encoded as a PNG of the decoded size. None when the bytes do not
// decode: they count as no picture. Decoded on the decoding threads, at most kMaxShownEdge on its longer side.
QCoro::Task<std::optional<BirthdayCardPicture>> readBirthdayCardPicture(QByteArray bytes);

} // namespace zv::birthdays
