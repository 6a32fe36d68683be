#include "core/matrix/crypto/verification/matrix_qr_payload.h"

#include <gtest/gtest.h>

#include <qrencode.h>

#include <QString>

#include <cstdlib>
#include <memory>

// libqrencode's data codewords before error correction: what a scanner that reports the raw bit stream hands over.
// Exported by the library and used by its own tests, though its public header leaves it out.
extern "C" unsigned char* QRinput_getByteStream(QRinput* input);

using namespace Qt::StringLiterals;

namespace zv {
namespace {

// "MATRIX", version 2, self-verification mode 1, an 8-byte id, two keys and a 16-byte secret; most key and secret
// bytes lie above 127, as real keys do.
QByteArray samplePayload(char version = 2, char mode = 1, QByteArray id = "txn-0042")
{
    QByteArray bytes = "MATRIX";
    bytes += version;
    bytes += mode;
    bytes += char(id.size() >> 8);
    bytes += char(id.size() & 0xff);
    bytes += id;
    for (int i = 0; i < 64 + 16; ++i)
        bytes += char(0x80 + (i * 37) % 128);
    return bytes;
}

// The payload as a scanner returns it when it read the content as Latin-1 text and encoded that as UTF-8.
QByteArray utf8Expanded(const QByteArray& payload, qsizetype headerEnd)
{
    return payload.first(headerEnd) + QString::fromLatin1(payload.sliced(headerEnd)).toUtf8();
}

// The data codewords of a QR symbol of at least `version` holding the payload in one byte segment, optionally
// after an ECI header; cut after the segment and a few padding codewords.
QByteArray qrDataCodewords(const QByteArray& payload, int version, bool eci)
{
    std::unique_ptr<QRinput, decltype(&QRinput_free)> input(QRinput_new2(version, QR_ECLEVEL_L), QRinput_free);
    if (eci)
        EXPECT_EQ(QRinput_appendECIheader(input.get(), 26), 0);
    EXPECT_EQ(QRinput_append(input.get(), QR_MODE_8, int(payload.size()),
                  reinterpret_cast<const unsigned char*>(payload.constData())),
        0);
    unsigned char* stream = QRinput_getByteStream(input.get());
    const int countBits = QRinput_getVersion(input.get()) <= 9 ? 8 : 16;
    const qsizetype bits = 4 + countBits + 8 * payload.size() + (eci ? 12 : 0);
    QByteArray codewords(reinterpret_cast<const char*>(stream), (bits + 7) / 8 + 3);
    std::free(stream);
    return codewords;
}

struct ShapeCase
{
    const char* name;
    QByteArray scannerBytes;
    std::optional<QString> rawValue;
};

QByteArray payloadBytes()
{
    return samplePayload();
}

std::vector<ShapeCase> scannerShapes()
{
    const QByteArray payload = payloadBytes();
    const QByteArray base64 = payload.toBase64();
    const QByteArray urlSafeUnpadded =
        payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return {
        {"ExactBytes", payload, std::nullopt},
        {"Utf8ExpandedTail", utf8Expanded(payload, 18), std::nullopt},
        {"Base64TextAsBytes", "  " + base64 + "\n", std::nullopt},
        {"UrlSafeBase64WithoutPadding", urlSafeUnpadded, std::nullopt},
        {"BitStreamSmallVersion", qrDataCodewords(payload, 5, false), std::nullopt},
        {"BitStreamSmallVersionAfterEci", qrDataCodewords(payload, 5, true), std::nullopt},
        {"BitStreamMiddleVersion", qrDataCodewords(payload, 12, false), std::nullopt},
        {"BitStreamLargeVersionAfterEci", qrDataCodewords(payload, 27, true), std::nullopt},
        {"EmptyBytesLatin1TextValue", {}, QString::fromLatin1(payload)},
        {"EmptyBytesBase64TextValue", {}, QString::fromLatin1(base64)},
        {"UnreadableBytesLatin1TextValue", QByteArray("\xff\xfe garbage", 10), QString::fromLatin1(payload)},
        {"UnreadableBytesExpandedTextValue", QByteArray("\xff\xfe garbage", 10),
            QString::fromLatin1(utf8Expanded(payload, 18))},
    };
}

class ScannerShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ScannerShape, GivesThePayloadBytes)
{
    const ShapeCase& shape = GetParam();
    auto payload = MatrixQrPayload::fromScannerBytes(shape.scannerBytes, shape.rawValue);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->bytes().toHex(), payloadBytes().toHex());
    EXPECT_TRUE(MatrixQrPayload::isValidMatrixQrBytes(payload->bytes()));
}

INSTANTIATE_TEST_SUITE_P(Table, ScannerShape, ::testing::ValuesIn(scannerShapes()),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes that are no verification code of this version come back as they were.
struct UnchangedCase
{
    const char* name;
    QByteArray bytes;
};

class UnusableBytes : public ::testing::TestWithParam<UnchangedCase> {};

TEST_P(UnusableBytes, AreReturnedAsTheyCame)
{
    const QByteArray& bytes = GetParam().bytes;
    EXPECT_EQ(MatrixQrPayload::normalizeScannerBytes(bytes).toHex(), bytes.toHex());
    EXPECT_EQ(MatrixQrPayload::fromScannerBytes(bytes)->bytes().toHex(), bytes.toHex());
}

INSTANTIATE_TEST_SUITE_P(Table, UnusableBytes,
    ::testing::Values(UnchangedCase{"VersionOne", utf8Expanded(samplePayload(1), 18)},
        UnchangedCase{"ModeThree", utf8Expanded(samplePayload(2, 3), 18)},
        UnchangedCase{"EmptyId", utf8Expanded(samplePayload(2, 1, {}), 10)},
        UnchangedCase{"ShortBase64", samplePayload().first(60).toBase64()},
        UnchangedCase{"Base64OfAnotherVersion", samplePayload(1).toBase64()},
        UnchangedCase{"NotAQrCodeAtAll", QByteArray("hello, this is no verification code at all")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MatrixQrPayload, ValidityFollowsTheHeaderAndLengths)
{
    const QByteArray valid = samplePayload();
    EXPECT_TRUE(MatrixQrPayload::isValidMatrixQrBytes(valid));
    EXPECT_FALSE(MatrixQrPayload::isValidMatrixQrBytes(valid.first(10 + 8 + 64 + 7))); // secret of 7 bytes
    EXPECT_TRUE(MatrixQrPayload::isValidMatrixQrBytes(valid.first(10 + 8 + 64 + 8)));
    QByteArray longId = valid;
    longId[9] = char(200); // the id would run through the keys
    EXPECT_FALSE(MatrixQrPayload::isValidMatrixQrBytes(longId));
    for (const QByteArray& bad : {samplePayload(1), samplePayload(2, 3), samplePayload(2, 0, {})})
        EXPECT_FALSE(MatrixQrPayload::isValidMatrixQrBytes(bad));
    EXPECT_TRUE(MatrixQrPayload::isValidMatrixQrBytes(samplePayload(2, 0)));
    EXPECT_TRUE(MatrixQrPayload::isValidMatrixQrBytes(samplePayload(2, 2)));
}

TEST(MatrixQrPayload, NothingWithoutBytesOrAUsableTextValue)
{
    EXPECT_FALSE(MatrixQrPayload::fromScannerBytes({}, std::nullopt).has_value());
    EXPECT_FALSE(MatrixQrPayload::fromScannerBytes({}, QString()).has_value());
    EXPECT_FALSE(MatrixQrPayload::fromScannerBytes({}, u"no code here"_s).has_value());
    EXPECT_TRUE(MatrixQrPayload::normalizeScannerBytes({}).isEmpty());
    // Any scanner output is a payload: the verification that uses it checks it.
    EXPECT_EQ(MatrixQrPayload::fromScannerBytes(QByteArray("xyz"))->bytes(), QByteArray("xyz"));
}

TEST(MatrixQrPayload, EqualityHashAndTextForm)
{
    const MatrixQrPayload a(samplePayload());
    const MatrixQrPayload b(samplePayload());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_GE(a.hash(), 0);
    EXPECT_LT(a.hash(), 1 << 30);
    EXPECT_EQ(MatrixQrPayload(QByteArray("\x01", 1)).hash(), 32); // 1 x 31 + 1
    EXPECT_EQ(MatrixQrPayload(QByteArray()).hash(), 1);

    QByteArray lastDiffers = samplePayload();
    lastDiffers[lastDiffers.size() - 1] = char(lastDiffers.back() ^ 1);
    EXPECT_FALSE(a == MatrixQrPayload(lastDiffers));
    EXPECT_FALSE(a.equalsBytes(lastDiffers));
    EXPECT_FALSE(a.equalsBytes(samplePayload().chopped(1)));
    EXPECT_TRUE(a.equalsBytes(samplePayload()));
    EXPECT_TRUE(a.equalsBytes(a.bytes()));

    const MatrixQrPayload ninety(QByteArray(90, 'M'));
    EXPECT_EQ(ninety.toString(), u"MatrixQrPayload(bytes: 90)"_s);
    EXPECT_FALSE(a.toString().contains(u"txn"_s));
}

TEST(MatrixQrPayload, KeepsItsOwnCopyOfTheBytes)
{
    QByteArray source = samplePayload();
    const MatrixQrPayload payload(source);
    source[0] = 'X';
    EXPECT_TRUE(payload.bytes().startsWith("MATRIX"));
}

} // namespace
} // namespace zv
