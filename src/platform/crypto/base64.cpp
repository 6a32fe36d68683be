#include "platform/crypto/base64.h"

#include <array>
#include <cstdint>

namespace zv::platform::crypto {

namespace {

enum class Alphabet { Standard, UrlSafe };
enum class Padding { Omit, Emit };
enum class PaddingRule { Required, Optional };

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::int8_t kInvalid = -1;

constexpr std::array<std::int8_t, 256> reverseTable(const char (&alphabet)[65])
{
    std::array<std::int8_t, 256> table{};
    table.fill(kInvalid);
    for (int value = 0; value < 64; ++value)
        table[static_cast<unsigned char>(alphabet[value])] = static_cast<std::int8_t>(value);
    return table;
}

constexpr auto kStandardReverse = reverseTable(kStandard);
constexpr auto kUrlSafeReverse = reverseTable(kUrlSafe);

QByteArray encode(QByteArrayView data, Alphabet alphabet, Padding padding)
{
    const char* symbols = alphabet == Alphabet::Standard ? kStandard : kUrlSafe;
    QByteArray text;
    text.reserve((data.size() + 2) / 3 * 4);
    const auto byteAt = [&data](qsizetype i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])); };

    qsizetype i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t group = byteAt(i) << 16 | byteAt(i + 1) << 8 | byteAt(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6)
            text.append(symbols[(group >> shift) & 0x3f]);
    }
    const qsizetype rest = data.size() - i;
    if (rest > 0) {
        const std::uint32_t group = byteAt(i) << 16 | (rest == 2 ? byteAt(i + 1) << 8 : 0);
        text.append(symbols[(group >> 18) & 0x3f]);
        text.append(symbols[(group >> 12) & 0x3f]);
        if (rest == 2)
            text.append(symbols[(group >> 6) & 0x3f]);
        if (padding == Padding::Emit)
            text.append(rest == 1 ? "==" : "=");
    }
    return text;
}

std::optional<QByteArray> decode(QByteArrayView text, Alphabet alphabet, PaddingRule rule)
{
    qsizetype padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    if (padding > 2)
        return std::nullopt;
    if ((padding > 0 || rule == PaddingRule::Required) && text.size() % 4 != 0)
        return std::nullopt;

    const QByteArrayView body = text.first(text.size() - padding);
    const qsizetype rest = body.size() % 4;
    if (rest == 1)
        return std::nullopt;

    const auto& reverse = alphabet == Alphabet::Standard ? kStandardReverse : kUrlSafeReverse;
    QByteArray data;
    data.reserve(body.size() / 4 * 3 + 2);
    std::uint32_t group = 0;
    qsizetype symbols = 0;
    for (const char c : body) {
        const std::int8_t value = reverse[static_cast<unsigned char>(c)];
        if (value == kInvalid)
            return std::nullopt;
        group = group << 6 | static_cast<std::uint32_t>(value);
        if (++symbols == 4) {
            data.append(static_cast<char>(group >> 16));
            data.append(static_cast<char>(group >> 8));
            data.append(static_cast<char>(group));
            group = 0;
            symbols = 0;
        }
    }
    // Final partial group: 2 symbols carry 1 byte plus 4 unused bits, 3 symbols carry 2 bytes plus 2.
    if (rest == 2) {
        if (group & 0x0f)
            return std::nullopt;
        data.append(static_cast<char>(group >> 4));
    } else if (rest == 3) {
        if (group & 0x03)
            return std::nullopt;
        data.append(static_cast<char>(group >> 10));
        data.append(static_cast<char>(group >> 2));
    }
    return data;
}

} // namespace

QByteArray encodeBase64(QByteArrayView data)
{
    return encode(data, Alphabet::Standard, Padding::Emit);
}

std::optional<QByteArray> decodeBase64(QByteArrayView text)
{
    return decode(text, Alphabet::Standard, PaddingRule::Required);
}

QByteArray encodeUnpaddedBase64(QByteArrayView data)
{
    return encode(data, Alphabet::Standard, Padding::Omit);
}

std::optional<QByteArray> decodeUnpaddedBase64(QByteArrayView text)
{
    return decode(text, Alphabet::Standard, PaddingRule::Optional);
}

QByteArray encodeBase64Url(QByteArrayView data)
{
    return encode(data, Alphabet::UrlSafe, Padding::Omit);
}

QByteArray encodeBase64UrlPadded(QByteArrayView data)
{
    return encode(data, Alphabet::UrlSafe, Padding::Emit);
}

std::optional<QByteArray> decodeBase64Url(QByteArrayView text)
{
    return decode(text, Alphabet::UrlSafe, PaddingRule::Optional);
}

std::optional<QByteArray> decodeBase64UrlPadded(QByteArrayView text)
{
    return decode(text, Alphabet::UrlSafe, PaddingRule::Required);
}

} // namespace zv::platform::crypto
