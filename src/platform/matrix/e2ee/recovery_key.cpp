#include "platform/matrix/e2ee/recovery_key.h"

#include "platform/matrix/e2ee/olm_support.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace matrix::e2ee {

namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr std::array<std::uint8_t, 2> kHeader = {0x8B, 0x01};
constexpr qsizetype kDecodedLength = qsizetype(kHeader.size()) + kRecoveryKeyLength + 1;
// Every 35-byte value that starts with the header takes exactly 48 base58 characters.
constexpr qsizetype kEncodedLength = 48;

const char* describe(RecoveryKeyProblem problem)
{
    switch (problem) {
    case RecoveryKeyProblem::BadCharacter:
        return "recovery key: contains a character that is not part of a recovery key";
    case RecoveryKeyProblem::WrongLength:
        return "recovery key: wrong length";
    case RecoveryKeyProblem::BadPrefix:
        return "recovery key: not a recovery key (wrong header)";
    case RecoveryKeyProblem::BadParity:
        return "recovery key: parity check failed";
    }
    return "recovery key: invalid";
}

int alphabetIndex(char16_t c)
{
    for (int i = 0; i < 58; ++i) {
        if (kAlphabet[i] == c)
            return i;
    }
    return -1;
}

std::uint8_t parityOf(QByteArrayView bytes)
{
    std::uint8_t parity = 0;
    for (char byte : bytes)
        parity ^= static_cast<std::uint8_t>(byte);
    return parity;
}

// Base58 of big-endian bytes; each leading zero byte becomes a leading '1'.
QString base58Encode(QByteArrayView bytes)
{
    std::vector<std::uint8_t> digits; // base58 digits, least significant first
    for (char byte : bytes) {
        unsigned carry = static_cast<std::uint8_t>(byte);
        for (auto& digit : digits) {
            carry += unsigned(digit) << 8;
            digit = static_cast<std::uint8_t>(carry % 58);
            carry /= 58;
        }
        while (carry > 0) {
            digits.push_back(static_cast<std::uint8_t>(carry % 58));
            carry /= 58;
        }
    }
    QString text;
    for (qsizetype i = 0; i < bytes.size() && bytes[i] == 0; ++i)
        text.append(u'1');
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        text.append(QLatin1Char(kAlphabet[*it]));
    std::fill(digits.begin(), digits.end(), std::uint8_t(0));
    return text;
}

// Inverse of base58Encode over already-validated digit values.
QByteArray base58Decode(const std::vector<int>& values)
{
    std::vector<std::uint8_t> bytes; // least significant first
    for (int value : values) {
        unsigned carry = static_cast<unsigned>(value);
        for (auto& byte : bytes) {
            carry += unsigned(byte) * 58;
            byte = static_cast<std::uint8_t>(carry & 0xFF);
            carry >>= 8;
        }
        while (carry > 0) {
            bytes.push_back(static_cast<std::uint8_t>(carry & 0xFF));
            carry >>= 8;
        }
    }
    QByteArray result;
    for (std::size_t i = 0; i < values.size() && values[i] == 0; ++i)
        result.append('\0');
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
        result.append(static_cast<char>(*it));
    std::fill(bytes.begin(), bytes.end(), std::uint8_t(0));
    return result;
}

} // namespace

RecoveryKeyError::RecoveryKeyError(RecoveryKeyProblem problem)
    : E2eeError(E2eeErrorCode::InvalidArgument, describe(problem))
    , problem_(problem)
{
}

QString encodeRecoveryKey(QByteArrayView key)
{
    if (key.size() != kRecoveryKeyLength)
        detail::throwInvalid("encodeRecoveryKey", "the key is not 32 bytes long");
    QByteArray bytes;
    bytes.reserve(kDecodedLength);
    for (auto headerByte : kHeader)
        bytes.append(static_cast<char>(headerByte));
    bytes.append(key.data(), key.size());
    bytes.append(static_cast<char>(parityOf(bytes)));
    QString plain = base58Encode(bytes);
    detail::wipe(bytes);

    QString grouped;
    grouped.reserve(plain.size() + plain.size() / 4);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            grouped.append(u' ');
        grouped.append(plain[i]);
    }
    plain.fill(QChar(u'\0'));
    return grouped;
}

QByteArray decodeRecoveryKey(QStringView text)
{
    std::vector<int> values;
    values.reserve(kEncodedLength);
    bool tooLong = false;
    for (QChar c : text) {
        if (c.isSpace() || c == u'-')
            continue;
        const int value = alphabetIndex(c.unicode());
        if (value < 0) {
            std::fill(values.begin(), values.end(), 0);
            throw RecoveryKeyError(RecoveryKeyProblem::BadCharacter);
        }
        if (qsizetype(values.size()) < kEncodedLength)
            values.push_back(value);
        else
            tooLong = true; // keep reading: a bad character anywhere is reported as such
    }
    if (tooLong || qsizetype(values.size()) != kEncodedLength) {
        std::fill(values.begin(), values.end(), 0);
        throw RecoveryKeyError(RecoveryKeyProblem::WrongLength);
    }

    QByteArray bytes = base58Decode(values);
    std::fill(values.begin(), values.end(), 0);
    RecoveryKeyProblem problem;
    // 48 characters can also spell a 34- or 36-byte value: not a key of this format.
    if (bytes.size() != kDecodedLength || static_cast<std::uint8_t>(bytes[0]) != kHeader[0]
        || static_cast<std::uint8_t>(bytes[1]) != kHeader[1])
        problem = RecoveryKeyProblem::BadPrefix;
    else if (parityOf(bytes) != 0) // the XOR of all bytes, parity included, is zero for an intact key
        problem = RecoveryKeyProblem::BadParity;
    else {
        QByteArray key = bytes.mid(kHeader.size(), kRecoveryKeyLength);
        detail::wipe(bytes);
        return key;
    }
    detail::wipe(bytes);
    throw RecoveryKeyError(problem);
}

} // namespace matrix::e2ee
