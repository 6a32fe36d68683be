#pragma once

#include <QByteArrayView>
#include <QColor>
#include <QImage>

#include <stdexcept>
#include <vector>

namespace zv::platform {

// How much of a QR symbol may be lost and still be read: about 7, 15, 25 and 30 %.
enum class QrErrorCorrection { low, medium, quartile, high };

// One QR symbol: width × width modules, row by row, true for a dark module.
struct QrSymbol {
    int width = 0;
    std::vector<bool> modules;

    bool isDark(int x, int y) const { return modules[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The data did not fit in any QR symbol at the level asked for, or the encoder failed.
class QrEncodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// QR codes of binary data (libqrencode): the bytes are encoded as they are, in byte mode, in the smallest
// symbol version that holds them.
class QrCodeRenderer
{
public:
    QrCodeRenderer() = delete;

    // Throws QrEncodeError.
    static QrSymbol encode(QByteArrayView bytes, QrErrorCorrection level);
    // The symbol in dark modules on `background`, filling size × size pixels less `padding` on every side
    // (the quiet zone); whole pixels per module where they fit, so that the modules stay sharp.
    static QImage render(const QrSymbol& symbol, int size, const QColor& background, int padding,
        const QColor& foreground = QColor(Qt::black));
};

} // namespace zv::platform
