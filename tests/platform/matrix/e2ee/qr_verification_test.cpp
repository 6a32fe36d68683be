#include "platform/matrix/e2ee/qr_verification.h"

#include "platform/matrix/e2ee/e2ee_error.h"

#include <gtest/gtest.h>

#include <ostream>

namespace matrix::e2ee {
namespace {

QByteArray run(int first, qsizetype count)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < count; ++i)
        bytes.append(char(first + i));
    return bytes;
}

QrVerificationData example()
{
    // The layout example: mode 0, first key 00 01 .., second key 10 11 .., secret 20..27.
    return {QrVerificationMode::VerifyingAnotherUser, QStringLiteral("$ABCD"), run(0x00, 32), run(0x10, 32),
            run(0x20, 8)};
}

TEST(QrVerification, BuildsTheDocumentedLayout)
{
    const QByteArray bytes = example().toBytes();
    EXPECT_EQ(bytes.left(10), QByteArray::fromHex("4d41545249580200" "0005"));
    EXPECT_EQ(bytes.mid(10, 5), QByteArray("$ABCD"));
    EXPECT_EQ(bytes.mid(15, 32), run(0x00, 32));
    EXPECT_EQ(bytes.mid(47, 32), run(0x10, 32));
    EXPECT_EQ(bytes.mid(79), QByteArray::fromHex("2021222324252627"));
}

TEST(QrVerification, RoundTripsEveryMode)
{
    for (auto mode : {QrVerificationMode::VerifyingAnotherUser, QrVerificationMode::SelfVerifyingMasterKeyTrusted,
                      QrVerificationMode::SelfVerifyingMasterKeyUntrusted}) {
        QrVerificationData data = example();
        data.mode = mode;
        data.transactionId = QStringLiteral("tx-ünicode-✓");
        data.sharedSecret = run(0x40, 16);
        const auto parsed = parseQrVerification(data.toBytes());
        ASSERT_TRUE(parsed.data) << int(mode);
        EXPECT_FALSE(parsed.error);
        EXPECT_EQ(parsed.data->mode, mode);
        EXPECT_EQ(parsed.data->transactionId, data.transactionId);
        EXPECT_EQ(parsed.data->firstKey, data.firstKey);
        EXPECT_EQ(parsed.data->secondKey, data.secondKey);
        EXPECT_EQ(parsed.data->sharedSecret, data.sharedSecret);
    }
}

TEST(QrVerification, LongTransactionIdUsesBothLengthBytes)
{
    QrVerificationData data = example();
    data.transactionId = QString(300, u'x');
    const QByteArray bytes = data.toBytes();
    EXPECT_EQ(bytes.mid(8, 2), QByteArray::fromHex("012c"));
    const auto parsed = parseQrVerification(bytes);
    ASSERT_TRUE(parsed.data);
    EXPECT_EQ(parsed.data->transactionId, data.transactionId);
    EXPECT_EQ(parsed.data->sharedSecret, data.sharedSecret);
}

TEST(QrVerification, RefusesToBuildInvalidCodes)
{
    auto shortKey = example();
    shortKey.firstKey.chop(1);
    auto shortSecond = example();
    shortSecond.secondKey.append('x');
    auto shortSecret = example();
    shortSecret.sharedSecret.chop(1);
    auto noId = example();
    noId.transactionId.clear();
    auto hugeId = example();
    hugeId.transactionId = QString(65536, u'x');
    for (const auto& data : {shortKey, shortSecond, shortSecret, noId, hugeId})
        EXPECT_THROW(data.toBytes(), E2eeError);
}

struct QrParseCase
{
    const char* name;
    QByteArray bytes;
    QrParseError error;
};

void PrintTo(const QrParseCase& c, std::ostream* os) { *os << c.name; }

QByteArray withByte(qsizetype index, char value)
{
    QByteArray bytes = example().toBytes();
    bytes[index] = value;
    return bytes;
}

class QrVerificationParse : public ::testing::TestWithParam<QrParseCase> {};

TEST_P(QrVerificationParse, ReportsWhyBytesAreRefused)
{
    const auto result = parseQrVerification(GetParam().bytes);
    EXPECT_FALSE(result.data);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, GetParam().error);
}

const QByteArray kValid = example().toBytes();

INSTANTIATE_TEST_SUITE_P(
    Table, QrVerificationParse,
    ::testing::Values(
        QrParseCase{"Empty", QByteArray(), QrParseError::Truncated},
        QrParseCase{"PrefixOnly", QByteArray("MATR"), QrParseError::Truncated},
        QrParseCase{"OtherText", QByteArray("https://example.org/verify"), QrParseError::BadHeader},
        QrParseCase{"LowercasePrefix", QByteArray("matrix") + kValid.mid(6), QrParseError::BadHeader},
        QrParseCase{"VersionOne", withByte(6, '\x01'), QrParseError::WrongVersion},
        QrParseCase{"VersionThree", withByte(6, '\x03'), QrParseError::WrongVersion},
        QrParseCase{"ModeThree", withByte(7, '\x03'), QrParseError::UnknownMode},
        QrParseCase{"HeaderWithoutLength", kValid.left(9), QrParseError::Truncated},
        QrParseCase{"EndsInsideId", kValid.left(12), QrParseError::Truncated},
        QrParseCase{"EndsInsideFirstKey", kValid.left(30), QrParseError::Truncated},
        QrParseCase{"EndsInsideSecondKey", kValid.left(78), QrParseError::Truncated},
        QrParseCase{"LengthClaimsMoreThanThereIs", withByte(8, '\x7f'), QrParseError::Truncated},
        QrParseCase{"NoSecret", kValid.left(79), QrParseError::ShortSecret},
        QrParseCase{"SevenByteSecret", kValid.left(86), QrParseError::ShortSecret},
        QrParseCase{"EmptyId", kValid.left(8) + QByteArray::fromHex("0000") + kValid.mid(15),
                  QrParseError::BadTransactionId},
        QrParseCase{"IdNotUtf8", withByte(11, '\xff'), QrParseError::BadTransactionId}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QrVerification, EightByteSecretIsEnough)
{
    const auto parsed = parseQrVerification(kValid);
    ASSERT_TRUE(parsed.data);
    EXPECT_EQ(parsed.data->sharedSecret.size(), 8);
}

} // namespace
} // namespace matrix::e2ee
