#include "platform/qr/qr_decoder.h"

// text() answers UTF-8 rather than wide text.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace zv::platform {

QStringList decodeQrCodes(const QImage& image)
{
    QStringList texts;
    for (const QrCodeContent& code : decodeQrCodeContents(image))
        texts.append(code.text);
    return texts;
}

QList<QrCodeContent> decodeQrCodeContents(const QImage& image)
{
    QList<QrCodeContent> codes;
    if (image.isNull())
        return codes;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
        static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        const ZXing::ByteArray& bytes = result.bytes();
        codes.append(QrCodeContent{
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
            QString::fromStdString(result.text())});
    }
    return codes;
}

} // namespace zv::platform
