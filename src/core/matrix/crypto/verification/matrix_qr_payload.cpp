#include "core/matrix/crypto/verification/matrix_qr_payload.h"

#include <QStringDecoder>

#include <array>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr QByteArrayView kMagic = "MATRIX";
constexpr qsizetype kHeaderLength = 10; // magic, version, mode, id length
constexpr qsizetype kKeysAndSecretLength = 32 + 32 + 8;
constexpr qsizetype kMinimumLength = 82;
constexpr char kVersion = 2;
constexpr unsigned char kHighestMode = 2;

unsigned char byteAt(QByteArrayView bytes, qsizetype i)
{
    return static_cast<unsigned char>(bytes[i]);
}

qsizetype idLength(QByteArrayView bytes)
{
    return (qsizetype(byteAt(bytes, 8)) << 8) | byteAt(bytes, 9);
}

// Magic, version 2, a known mode and a non-empty id length; the caller has checked there are ten bytes.
bool hasValidHeader(QByteArrayView bytes)
{
    return bytes.startsWith(kMagic) && bytes[6] == kVersion && byteAt(bytes, 7) <= kHighestMode
        && idLength(bytes) != 0;
}

bool hasByteAbove127(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) > 127)
            return true;
    }
    return false;
}

// Bytes read back as Latin-1 text and then encoded as UTF-8 turn every byte above 127 after the header into two;
// this undoes that when the result is a valid payload, and otherwise accepts the bytes only when they are one.
std::optional<QByteArray> tryRepairUtf8ExpandedTail(QByteArrayView bytes)
{
    if (bytes.size() < kHeaderLength || !hasValidHeader(bytes))
        return std::nullopt;
    const qsizetype headerEnd = kHeaderLength + idLength(bytes);
    if (headerEnd >= bytes.size())
        return std::nullopt;
    const QByteArrayView tail = bytes.sliced(headerEnd);
    if (tail.size() >= 73 && hasByteAbove127(tail)) {
        // Strict: a malformed sequence abandons the repair; a leading byte-order mark stays a character.
        QStringDecoder decoder(QStringDecoder::Utf8,
            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder.decode(tail);
        bool latin1 = !decoder.hasError();
        for (qsizetype i = 0; latin1 && i < text.size(); ++i)
            latin1 = text[i].unicode() < 256;
        if (latin1 && text.size() >= 72 && text.size() < tail.size()) {
            QByteArray rebuilt = bytes.first(headerEnd).toByteArray();
            rebuilt += text.toLatin1();
            if (MatrixQrPayload::isValidMatrixQrBytes(rebuilt))
                return rebuilt;
        }
    }
    if (MatrixQrPayload::isValidMatrixQrBytes(bytes))
        return bytes.toByteArray();
    return std::nullopt;
}

// Base64 of "MATRIX" and the version byte: only such texts are decoded.
std::optional<QByteArray> tryDecodeBase64String(const QString& text)
{
    if (text.size() < 100 || !text.startsWith(u"TUFUUklYAg"_s))
        return std::nullopt;
    QByteArray normalised = text.toLatin1();
    normalised.replace('-', '+').replace('_', '/');
    while (normalised.size() % 4 != 0)
        normalised += '=';
    auto decoded = QByteArray::fromBase64Encoding(normalised, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return tryRepairUtf8ExpandedTail(*decoded);
}

std::optional<QByteArray> tryExtractFromRawValue(const QString& text)
{
    if (text.startsWith(u"MATRIX"_s) && text.size() >= kMinimumLength && text[6].unicode() == 2) {
        bool latin1 = true;
        for (qsizetype i = 0; latin1 && i < text.size(); ++i)
            latin1 = text[i].unicode() < 256;
        if (latin1)
            return tryRepairUtf8ExpandedTail(text.toLatin1());
    }
    return tryDecodeBase64String(text.trimmed());
}

// Reads a QR data bit stream most significant bit first.
class BitReader
{
public:
    explicit BitReader(QByteArrayView bytes) : bytes_(bytes) {}

    qsizetype remaining() const { return bytes_.size() * 8 - position_; }

    // The next `count` bits as a number, or nothing (and the position unchanged) when fewer remain.
    std::optional<quint32> read(int count)
    {
        if (remaining() < count)
            return std::nullopt;
        quint32 value = 0;
        for (int i = 0; i < count; ++i, ++position_) {
            const int bit = (byteAt(bytes_, position_ / 8) >> (7 - position_ % 8)) & 1;
            value = (value << 1) | quint32(bit);
        }
        return value;
    }

private:
    QByteArrayView bytes_;
    qsizetype position_ = 0;
};

// Reads one segment after its mode into `segment`; false when it is malformed or runs past the last bit.
bool readNumericSegment(BitReader& reader, int countBits, QByteArray& segment)
{
    auto count = reader.read(countBits);
    if (!count)
        return false;
    quint32 digits = *count;
    const auto appendDigits = [&](quint32 value, int width) {
        QByteArray text = QByteArray::number(value).rightJustified(width, '0');
        segment += text;
    };
    for (; digits >= 3; digits -= 3) {
        auto value = reader.read(10);
        if (!value || *value > 999)
            return false;
        appendDigits(*value, 3);
    }
    if (digits == 2) {
        auto value = reader.read(7);
        if (!value || *value >= 100)
            return false;
        appendDigits(*value, 2);
    } else if (digits == 1) {
        auto value = reader.read(4);
        if (!value || *value >= 10)
            return false;
        appendDigits(*value, 1);
    }
    return true;
}

bool readAlphanumericSegment(BitReader& reader, int countBits, QByteArray& segment)
{
    static constexpr QByteArrayView kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    auto count = reader.read(countBits);
    if (!count)
        return false;
    quint32 characters = *count;
    for (; characters >= 2; characters -= 2) {
        auto value = reader.read(11);
        if (!value || *value / 45 >= 45)
            return false;
        segment += kAlphabet[*value / 45];
        segment += kAlphabet[*value % 45];
    }
    if (characters == 1) {
        auto value = reader.read(6);
        if (!value || *value >= 45)
            return false;
        segment += kAlphabet[*value];
    }
    return true;
}

bool readByteSegment(BitReader& reader, int countBits, QByteArray& segment)
{
    auto count = reader.read(countBits);
    if (!count || *count == 0 || qsizetype(*count) * 8 > reader.remaining())
        return false;
    for (quint32 i = 0; i < *count; ++i)
        segment += char(*reader.read(8));
    return true;
}

// An ECI designator is one, two or three bytes, told apart by its leading bits.
bool skipEciDesignator(BitReader& reader)
{
    auto first = reader.read(8);
    if (!first)
        return false;
    if ((*first & 0x80) == 0)
        return true;
    if ((*first & 0xC0) == 0x80)
        return reader.read(8).has_value();
    if ((*first & 0xE0) == 0xC0)
        return reader.read(16).has_value();
    return false;
}

std::optional<QByteArray> tryDecodeQrBitstream(QByteArrayView bytes)
{
    if (bytes.size() < 20)
        return std::nullopt;
    // Character-count widths of numeric, alphanumeric and byte segments for QR versions 1-9, 10-26 and 27-40.
    struct CountBits
    {
        int numeric;
        int alphanumeric;
        int byte;
    };
    static constexpr std::array<CountBits, 3> kClasses{{{10, 9, 8}, {12, 11, 16}, {14, 13, 16}}};
    for (const CountBits& bits : kClasses) {
        BitReader reader(bytes);
        QByteArray output;
        while (reader.remaining() >= 4) {
            const quint32 mode = *reader.read(4);
            QByteArray segment;
            bool complete = false;
            switch (mode) {
            case 0b0001: complete = readNumericSegment(reader, bits.numeric, segment); break;
            case 0b0010: complete = readAlphanumericSegment(reader, bits.alphanumeric, segment); break;
            case 0b0100: complete = readByteSegment(reader, bits.byte, segment); break;
            case 0b0111: complete = skipEciDesignator(reader); break;
            default: break; // terminator, Kanji, structured append and the rest end the stream
            }
            if (!complete)
                break;
            output += segment;
            if (output.size() >= kMinimumLength && output.startsWith(kMagic)) {
                if (auto repaired = tryRepairUtf8ExpandedTail(output))
                    return repaired;
            }
        }
        if (!output.isEmpty() && output.startsWith(kMagic)) {
            if (auto repaired = tryRepairUtf8ExpandedTail(output))
                return repaired;
        }
    }
    return std::nullopt;
}

// Strict 7-bit text of the bytes, or nothing when one lies above 127.
std::optional<QString> asciiText(QByteArrayView bytes)
{
    if (hasByteAbove127(bytes))
        return std::nullopt;
    return QString::fromLatin1(bytes);
}

} // namespace

MatrixQrPayload::MatrixQrPayload(QByteArrayView bytes) : bytes_(bytes.toByteArray())
{
    quint32 hash = 1;
    for (const char c : bytes_)
        hash = (hash * 31 + static_cast<unsigned char>(c)) & 0x3fffffff;
    hash_ = int(hash);
}

std::optional<MatrixQrPayload> MatrixQrPayload::fromScannerBytes(QByteArrayView bytes,
    const std::optional<QString>& rawValue)
{
    if (!bytes.isEmpty())
        return MatrixQrPayload(normalizeScannerBytes(bytes, rawValue));
    if (!rawValue || rawValue->isEmpty())
        return std::nullopt;
    auto content = tryExtractFromRawValue(*rawValue);
    if (!content)
        return std::nullopt;
    return MatrixQrPayload(*content);
}

QByteArray MatrixQrPayload::normalizeScannerBytes(QByteArrayView bytes, const std::optional<QString>& rawValue)
{
    if (bytes.isEmpty())
        return {};
    if (bytes.size() >= kMagic.size() && bytes.startsWith(kMagic))
        return tryRepairUtf8ExpandedTail(bytes).value_or(bytes.toByteArray());
    if (auto decoded = tryDecodeQrBitstream(bytes))
        return *decoded;
    if (auto text = asciiText(bytes)) {
        if (auto decoded = tryDecodeBase64String(text->trimmed()))
            return *decoded;
    }
    if (rawValue && !rawValue->isEmpty()) {
        if (auto extracted = tryExtractFromRawValue(*rawValue))
            return *extracted;
    }
    return bytes.toByteArray();
}

bool MatrixQrPayload::isValidMatrixQrBytes(QByteArrayView bytes)
{
    return bytes.size() >= kMinimumLength && hasValidHeader(bytes)
        && bytes.size() >= kHeaderLength + idLength(bytes) + kKeysAndSecretLength;
}

bool MatrixQrPayload::equalsBytes(QByteArrayView other) const
{
    if (other.data() == bytes_.constData() && other.size() == bytes_.size())
        return true;
    if (other.size() != bytes_.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < other.size(); ++i)
        difference |= static_cast<unsigned char>(other[i] ^ bytes_[i]);
    return difference == 0;
}

QString MatrixQrPayload::toString() const
{
    return u"MatrixQrPayload(bytes: %1)"_s.arg(bytes_.size());
}

} // namespace zv
