#include "platform/matrix/e2ee/recovery_key.h"

#include "platform/crypto/random.h"

#include <gtest/gtest.h>

#include <QList>

#include <ostream>

namespace matrix::e2ee {
namespace {

QByteArray countingKey()
{
    QByteArray key;
    for (int i = 0; i < 32; ++i)
        key.append(char(i));
    return key;
}

// Computed independently (Python: 0x8B 0x01 + key + XOR parity, bitcoin base58, groups of four).
constexpr auto kCountingKeyText = "EsSz ykH7 LCZx 7Cae cmKD wcmY JRXi Ybtu 8iQ3 t8Ez nRwK pUY1";
constexpr auto kAllOnesKeyText = "EsUK 2TRo ZKTB CKmv wEDA o6rq tTYu aKzp eJ9f 95nM 3VHk Xbnq";

TEST(RecoveryKey, EncodesKnownKeys)
{
    EXPECT_EQ(encodeRecoveryKey(countingKey()), QString::fromLatin1(kCountingKeyText));
    EXPECT_EQ(encodeRecoveryKey(QByteArray(32, '\xff')), QString::fromLatin1(kAllOnesKeyText));
}

TEST(RecoveryKey, DecodesKnownKeys)
{
    EXPECT_EQ(decodeRecoveryKey(QString::fromLatin1(kCountingKeyText)), countingKey());
    EXPECT_EQ(decodeRecoveryKey(QString::fromLatin1(kAllOnesKeyText)), QByteArray(32, '\xff'));
}

TEST(RecoveryKey, RoundTripsRandomKeysIncludingLeadingZeros)
{
    for (int i = 0; i < 50; ++i) {
        QByteArray key = zv::platform::crypto::randomBytes(kRecoveryKeyLength);
        if (i % 5 == 0)
            key[0] = '\0';
        const QString text = encodeRecoveryKey(key);
        EXPECT_EQ(decodeRecoveryKey(text), key);
        EXPECT_EQ(text.size(), 48 + 11) << "48 characters in 12 groups of four";
    }
}

TEST(RecoveryKey, IgnoresBlanksAndHyphensWhenReading)
{
    const QString typed = QStringLiteral("  EsSz-ykH7-LCZx-7Cae\ncmKD\twcmY JRXi  Ybtu-8iQ3 t8EznRwKpUY1 \u00a0");
    EXPECT_EQ(decodeRecoveryKey(typed), countingKey());
}

TEST(RecoveryKey, RefusesToEncodeKeysOfOtherLengths)
{
    EXPECT_THROW(encodeRecoveryKey(QByteArray(31, 'a')), E2eeError);
    EXPECT_THROW(encodeRecoveryKey(QByteArray(33, 'a')), E2eeError);
}

struct BadKeyCase
{
    const char* name;
    QString text;
    RecoveryKeyProblem problem;
};

void PrintTo(const BadKeyCase& c, std::ostream* os) { *os << c.name; }

// Base58 text of raw bytes (with a correct parity byte appended when asked): keys that are well formed
// except for their header or parity, which the real encoder cannot produce.
QString encodeRaw(QByteArray bytes, bool fixParity)
{
    static const char alphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    if (fixParity) {
        char parity = 0;
        for (char b : bytes)
            parity ^= b;
        bytes.append(parity);
    }
    QList<int> digits;
    for (char byte : bytes) {
        int carry = static_cast<unsigned char>(byte);
        for (int& d : digits) {
            carry += d * 256;
            d = carry % 58;
            carry /= 58;
        }
        while (carry) {
            digits.append(carry % 58);
            carry /= 58;
        }
    }
    QString text;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        text.append(QLatin1Char(alphabet[*it]));
    return text;
}

QByteArray withHeader(char first, char second)
{
    return QByteArray(1, first) + QByteArray(1, second) + countingKey();
}

class RecoveryKeyRejects : public ::testing::TestWithParam<BadKeyCase> {};

TEST_P(RecoveryKeyRejects, WithTypedProblemAndWithoutEchoingTheKey)
{
    const auto& c = GetParam();
    try {
        decodeRecoveryKey(c.text);
        FAIL() << "accepted";
    } catch (const RecoveryKeyError& error) {
        EXPECT_EQ(error.problem(), c.problem);
        EXPECT_EQ(error.code(), E2eeErrorCode::InvalidArgument);
        const QString message = QString::fromUtf8(error.what());
        QString compact = c.text;
        compact.remove(u' ');
        if (compact.size() >= 4) {
            for (qsizetype i = 0; i + 4 <= compact.size(); i += 4)
                EXPECT_FALSE(message.contains(compact.mid(i, 4))) << "message quotes the key: " << error.what();
        }
    }
}

QString swapLastTwoCharacters(QString text)
{
    const qsizetype n = text.size();
    std::swap(text[n - 1], text[n - 2]);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecoveryKeyRejects,
    ::testing::Values(
        BadKeyCase{"Empty", QString(), RecoveryKeyProblem::WrongLength},
        BadKeyCase{"OnlyBlanks", QStringLiteral(" - \n "), RecoveryKeyProblem::WrongLength},
        // 0, O, I and l are not in the alphabet.
        BadKeyCase{"ZeroDigit", QStringLiteral("EsSz ykH7 LCZx 7Cae cmKD wcmY JRXi Ybtu 8iQ3 t8Ez nRwK pUY0"),
                   RecoveryKeyProblem::BadCharacter},
        BadKeyCase{"LetterO", QStringLiteral("EsSz ykH7 LCZx 7Cae cmKD wcmY JRXi Ybtu 8iQ3 t8Ez nRwK pUYO"),
                   RecoveryKeyProblem::BadCharacter},
        BadKeyCase{"Underscore", QStringLiteral("EsSz_ykH7 LCZx 7Cae cmKD wcmY JRXi Ybtu 8iQ3 t8Ez nRwK pUY1"),
                   RecoveryKeyProblem::BadCharacter},
        BadKeyCase{"NonAscii", QStringLiteral("EsSz ykH7 LCZx 7Cae cmKD wcmY JRXi Ybtu 8iQ3 t8Ez nRwK pUYé"),
                   RecoveryKeyProblem::BadCharacter},
        BadKeyCase{"OneCharacterShort", QStringLiteral("EsSz ykH7 LCZx 7Cae cmKD wcmY JRXi Ybtu 8iQ3 t8Ez nRwK pUY"),
                   RecoveryKeyProblem::WrongLength},
        BadKeyCase{"OneCharacterLong", QStringLiteral("EsSz ykH7 LCZx 7Cae cmKD wcmY JRXi Ybtu 8iQ3 t8Ez nRwK pUY11"),
                   RecoveryKeyProblem::WrongLength},
        BadKeyCase{"HalfAKey", QStringLiteral("EsSz ykH7 LCZx 7Cae cmKD wcmY"), RecoveryKeyProblem::WrongLength},
        BadKeyCase{"FarTooLong", QString(200, u'z'), RecoveryKeyProblem::WrongLength},
        BadKeyCase{"TranspositionBreaksParity", swapLastTwoCharacters(QString::fromLatin1(kCountingKeyText)),
                   RecoveryKeyProblem::BadParity},
        BadKeyCase{"WrongParityByte", encodeRaw(withHeader('\x8b', '\x01') + QByteArray(1, '\x00'), false),
                   RecoveryKeyProblem::BadParity},
        BadKeyCase{"WrongFirstHeaderByte", encodeRaw(withHeader('\x8c', '\x01'), true),
                   RecoveryKeyProblem::BadPrefix},
        BadKeyCase{"WrongSecondHeaderByte", encodeRaw(withHeader('\x8b', '\x02'), true),
                   RecoveryKeyProblem::BadPrefix}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace matrix::e2ee
