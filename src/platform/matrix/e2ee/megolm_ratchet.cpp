#include "platform/matrix/e2ee/megolm_ratchet.h"

#include "platform/crypto/aes.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/constant_time.h"
#include "platform/crypto/kdf.h"
#include "platform/crypto/sha256.h"
#include "platform/matrix/e2ee/olm_support.h"

namespace matrix::e2ee {

namespace crypto = zv::platform::crypto;

namespace {

constexpr int kParts = 4;
constexpr qsizetype kPartLength = 32;
constexpr qsizetype kMegolmMacLength = 8;
constexpr qsizetype kSignatureLength = 64;
constexpr qsizetype kSigningKeyLength = 32;
constexpr char kMessageVersion = 3;
constexpr char kExportVersion = 1;
constexpr unsigned char kIndexTag = 0x08;
constexpr unsigned char kCiphertextTag = 0x12;

// Part `to` becomes HMAC-SHA256 keyed by part `from` over the single byte `to`.
void rehashPart(QByteArray& data, int from, int to)
{
    const char seed = static_cast<char>(to);
    QByteArray next = crypto::hmacSha256(QByteArrayView(data).sliced(from * kPartLength, kPartLength),
                                         QByteArrayView(&seed, 1));
    std::copy(next.cbegin(), next.cend(), data.begin() + to * kPartLength);
    detail::wipe(next);
}

// A protobuf-style base-128 integer of at most 32 bits.
std::optional<quint32> readVarint(QByteArrayView raw, qsizetype& at)
{
    quint64 value = 0;
    for (int shift = 0; shift < 35 && at < raw.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(raw[at++]);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value <= 0xffffffffu ? std::optional(static_cast<quint32>(value)) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

MegolmRatchet::MegolmRatchet(quint32 counter, QByteArrayView data)
    : counter_(counter)
    , data_(data.toByteArray())
{
}

MegolmRatchet::~MegolmRatchet()
{
    detail::wipe(data_);
}

void MegolmRatchet::advanceTo(quint32 index)
{
    data_.detach();
    // From the highest part down: bump each part as often as its byte of the index moves, and on the last bump
    // rebuild every lower part from it.
    for (int part = 0; part < kParts; ++part) {
        const int shift = (kParts - part - 1) * 8;
        const quint32 mask = ~quint32(0) << shift;
        quint32 steps = ((index >> shift) - (counter_ >> shift)) & 0xff;
        if (steps == 0) {
            // Only the highest part can wrap around: the index passed 2^32 and came round again.
            if (index < counter_)
                steps = 0x100;
            else
                continue;
        }
        for (; steps > 1; --steps)
            rehashPart(data_, part, part);
        for (int lower = kParts - 1; lower >= part; --lower)
            rehashPart(data_, part, lower);
        counter_ = index & mask;
    }
}

std::optional<MegolmExportedKey> readMegolmExportedKey(QByteArrayView base64Text)
{
    auto raw = crypto::decodeUnpaddedBase64(base64Text);
    if (!raw)
        return std::nullopt;
    std::optional<MegolmExportedKey> key;
    if (raw->size() == 1 + 4 + MegolmRatchet::kLength + kSigningKeyLength && raw->at(0) == kExportVersion) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(raw->constData());
        const quint32 index = quint32(bytes[1]) << 24 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 8 | bytes[4];
        key = MegolmExportedKey{MegolmRatchet(index, QByteArrayView(*raw).sliced(5, MegolmRatchet::kLength)),
                                raw->sliced(5 + MegolmRatchet::kLength, kSigningKeyLength)};
    }
    detail::wipe(*raw);
    return key;
}

std::optional<MegolmMessageParts> readMegolmMessage(QByteArrayView raw)
{
    if (raw.size() < 1 + kMegolmMacLength + kSignatureLength || raw[0] != kMessageVersion)
        return std::nullopt;
    MegolmMessageParts parts;
    parts.signedPart = raw.first(raw.size() - kSignatureLength);
    parts.signature = raw.last(kSignatureLength);
    parts.macedPart = parts.signedPart.first(parts.signedPart.size() - kMegolmMacLength);
    parts.mac = parts.signedPart.last(kMegolmMacLength);
    const QByteArrayView fields = parts.macedPart;
    bool haveIndex = false;
    bool haveCiphertext = false;
    qsizetype at = 1;
    while (at < fields.size()) {
        const auto tag = static_cast<unsigned char>(fields[at++]);
        if (tag == kIndexTag && !haveIndex) {
            const auto index = readVarint(fields, at);
            if (!index)
                return std::nullopt;
            parts.messageIndex = *index;
            haveIndex = true;
        } else if (tag == kCiphertextTag && !haveCiphertext) {
            const auto length = readVarint(fields, at);
            if (!length || *length > quint64(fields.size() - at))
                return std::nullopt;
            parts.ciphertext = fields.sliced(at, *length);
            at += *length;
            haveCiphertext = true;
        } else {
            return std::nullopt;
        }
    }
    if (!haveIndex || !haveCiphertext)
        return std::nullopt;
    return parts;
}

std::optional<QByteArray> openMegolmMessage(const MegolmMessageParts& message, const MegolmRatchet& ratchet)
{
    QByteArray keys = crypto::hkdfSha256(ratchet.data(), {}, "MEGOLM_KEYS", 2 * 32 + 16);
    const QByteArrayView aesKey = QByteArrayView(keys).first(32);
    const QByteArrayView macKey = QByteArrayView(keys).sliced(32, 32);
    const QByteArrayView iv = QByteArrayView(keys).sliced(64, 16);
    QByteArray mac = crypto::hmacSha256(macKey, message.macedPart);
    std::optional<QByteArray> plaintext;
    if (crypto::constantTimeEquals(QByteArrayView(mac).first(kMegolmMacLength), message.mac))
        plaintext = crypto::aes256CbcDecrypt(aesKey, iv, message.ciphertext);
    detail::wipe(mac);
    detail::wipe(keys);
    return plaintext;
}

} // namespace matrix::e2ee
