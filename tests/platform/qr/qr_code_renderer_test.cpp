// Binary data drawn as a QR code by the renderer and read back by the camera scanner's decoder: the bytes
// come back exactly, whatever their values, at every error-correction level; data that fits no symbol fails
// with a readable reason.
#include "platform/qr/lazy_qr_scanner_service.h"
#include "platform/qr/qr_code_renderer.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::platform {
namespace {

LazyQrScannerService kScanner;

QByteArray everyByteValue()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

// The shape of a verification code: header, version, mode, a transaction id, two keys and a secret.
QByteArray verificationLikeCode()
{
    QByteArray bytes("MATRIX");
    bytes.append(char(0x02)).append(char(0x01));
    const QByteArray transaction("abcdefghijKLMNOPQR0123");
    bytes.append(char(0)).append(char(transaction.size())).append(transaction);
    for (int i = 0; i < 64; ++i)
        bytes.append(char((i * 37 + 11) & 0xFF));
    for (int i = 0; i < 16; ++i)
        bytes.append(char(0xF0 ^ i));
    return bytes;
}

struct RoundTripCase {
    const char* name;
    QByteArray bytes;
    QrErrorCorrection level;
};

class QrRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(QrRoundTrip, TheScannerReadsBackTheExactBytes)
{
    const QrSymbol symbol = QrCodeRenderer::encode(GetParam().bytes, GetParam().level);
    ASSERT_GT(symbol.width, 20);
    const QImage image = QrCodeRenderer::render(symbol, symbol.width * 6 + 2 * 24, Qt::white, 24);
    const QList<QrCodeContent> codes = kScanner.decodeCodes(image);
    ASSERT_EQ(codes.size(), 1) << kScanner.unavailableReason().toStdString();
    EXPECT_EQ(codes.front().bytes, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, QrRoundTrip, ::testing::Values(
    RoundTripCase{"VerificationCodeLevelL", verificationLikeCode(), QrErrorCorrection::low},
    RoundTripCase{"VerificationCodeLevelH", verificationLikeCode(), QrErrorCorrection::high},
    RoundTripCase{"EveryByteValue", everyByteValue(), QrErrorCorrection::low},
    RoundTripCase{"InvalidUtf8", QByteArray("\xC3\x28\xA0\xA1\xE2\x28\xA1\x00\xFF", 9), QrErrorCorrection::medium}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QrRenderer, DataBeyondTheLargestSymbolFailsWithItsSize)
{
    const QByteArray tooLong(3000, 'x');
    try {
        QrCodeRenderer::encode(tooLong, QrErrorCorrection::low);
        FAIL() << "3000 bytes fit no QR symbol";
    } catch (const QrEncodeError& error) {
        EXPECT_EQ(std::string(error.what()), "Data too long for a QR code (3000 bytes)");
    }
    EXPECT_THROW(QrCodeRenderer::encode(QByteArray(), QrErrorCorrection::low), QrEncodeError);
}

TEST(QrRenderer, ModulesStayWholePixelsAndTheQuietZoneStaysBlank)
{
    const QrSymbol symbol = QrCodeRenderer::encode(verificationLikeCode(), QrErrorCorrection::low);
    const int size = 220;
    const int padding = 16;
    const QImage image = QrCodeRenderer::render(symbol, size, Qt::white, padding);
    ASSERT_EQ(image.size(), QSize(size, size));
    for (int i = 0; i < size; ++i) {
        EXPECT_EQ(image.pixelColor(i, padding - 1), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(padding - 1, i), QColor(Qt::white));
    }
    // Only black and white: no blended edges between modules.
    for (int y = 0; y < size; y += 3)
        for (int x = 0; x < size; x += 3) {
            const QColor pixel = image.pixelColor(x, y);
            EXPECT_TRUE(pixel == QColor(Qt::white) || pixel == QColor(Qt::black)) << x << "," << y;
        }
}

} // namespace
} // namespace zv::platform
