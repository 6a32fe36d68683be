#include "platform/qr/qr_code_renderer.h"

#include <QPainter>

#include <qrencode.h>

#include <cerrno>
#include <memory>

namespace zv::platform {

namespace {

QRecLevel levelOf(QrErrorCorrection level)
{
    switch (level) {
    case QrErrorCorrection::low:
        return QR_ECLEVEL_L;
    case QrErrorCorrection::medium:
        return QR_ECLEVEL_M;
    case QrErrorCorrection::quartile:
        return QR_ECLEVEL_Q;
    case QrErrorCorrection::high:
        return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_L;
}

} // namespace

QrSymbol QrCodeRenderer::encode(QByteArrayView bytes, QrErrorCorrection level)
{
    if (bytes.isEmpty())
        throw QrEncodeError("No data to encode");
    errno = 0;
    // Version 0: the smallest version that holds the data; QRcode_encodeData always uses byte mode.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()), 0,
            levelOf(level)),
        &QRcode_free);
    if (!code) {
        if (errno == ERANGE)
            throw QrEncodeError("Data too long for a QR code (" + std::to_string(bytes.size()) + " bytes)");
        throw QrEncodeError("QR encoding failed");
    }
    QrSymbol symbol;
    symbol.width = code->width;
    symbol.modules.resize(std::size_t(code->width) * std::size_t(code->width));
    for (std::size_t i = 0; i < symbol.modules.size(); ++i)
        symbol.modules[i] = (code->data[i] & 1) != 0;
    return symbol;
}

QImage QrCodeRenderer::render(const QrSymbol& symbol, int size, const QColor& background, int padding,
    const QColor& foreground)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(background);
    if (symbol.width <= 0 || size <= 2 * padding)
        return image;
    const int area = size - 2 * padding;
    QPainter painter(&image);
    const int whole = area / symbol.width;
    if (whole >= 1) {
        const int drawn = whole * symbol.width;
        const int origin = padding + (area - drawn) / 2;
        for (int y = 0; y < symbol.width; ++y)
            for (int x = 0; x < symbol.width; ++x)
                if (symbol.isDark(x, y))
                    painter.fillRect(origin + x * whole, origin + y * whole, whole, whole, foreground);
        return image;
    }
    const qreal module = qreal(area) / symbol.width;
    for (int y = 0; y < symbol.width; ++y)
        for (int x = 0; x < symbol.width; ++x)
            if (symbol.isDark(x, y))
                painter.fillRect(QRectF(padding + x * module, padding + y * module, module, module), foreground);
    return image;
}

} // namespace zv::platform
