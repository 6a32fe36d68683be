#include "platform/matrix/e2ee/qr_verification.h"

#include "platform/matrix/e2ee/olm_support.h"

#include <QStringDecoder>

namespace matrix::e2ee {

namespace {

constexpr QByteArrayView kQrPrefix("MATRIX");
constexpr std::uint8_t kVersion = 0x02;
constexpr qsizetype kHeaderLength = 6 + 1 + 1 + 2; // prefix, version, mode, id length
constexpr qsizetype kMaxIdLength = 0xFFFF;

QrParseResult failure(QrParseError error)
{
    return {std::nullopt, error};
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QByteArray QrVerificationData::toBytes() const
{
    const QByteArray id = transactionId.toUtf8();
    if (id.isEmpty() || id.size() > kMaxIdLength)
        detail::throwInvalid("QrVerificationData::toBytes", "the transaction id is empty or too long");
    if (firstKey.size() != kQrKeyLength || secondKey.size() != kQrKeyLength)
        detail::throwInvalid("QrVerificationData::toBytes", "a key is not 32 bytes long");
    if (sharedSecret.size() < kQrMinSharedSecretLength)
        detail::throwInvalid("QrVerificationData::toBytes", "the shared secret is shorter than 8 bytes");

    QByteArray bytes;
    bytes.reserve(kHeaderLength + id.size() + 2 * kQrKeyLength + sharedSecret.size());
    bytes.append(kQrPrefix);
    bytes.append(static_cast<char>(kVersion));
    bytes.append(static_cast<char>(mode));
    bytes.append(static_cast<char>((id.size() >> 8) & 0xFF));
    bytes.append(static_cast<char>(id.size() & 0xFF));
    bytes.append(id);
    bytes.append(firstKey);
    bytes.append(secondKey);
    bytes.append(sharedSecret);
    return bytes;
}

QrParseResult parseQrVerification(QByteArrayView bytes)
{
    if (!bytes.startsWith(kQrPrefix))
        return failure(bytes.size() < kQrPrefix.size() && kQrPrefix.startsWith(bytes) ? QrParseError::Truncated
                                                                                   : QrParseError::BadHeader);
    if (bytes.size() < kHeaderLength)
        return failure(QrParseError::Truncated);
    if (static_cast<std::uint8_t>(bytes[6]) != kVersion)
        return failure(QrParseError::WrongVersion);
    const auto mode = static_cast<std::uint8_t>(bytes[7]);
    if (mode > static_cast<std::uint8_t>(QrVerificationMode::SelfVerifyingMasterKeyUntrusted))
        return failure(QrParseError::UnknownMode);
    const qsizetype idLength = (qsizetype(static_cast<std::uint8_t>(bytes[8])) << 8) | static_cast<std::uint8_t>(bytes[9]);
    if (bytes.size() < kHeaderLength + idLength + 2 * kQrKeyLength)
        return failure(QrParseError::Truncated);
    const auto id = strictUtf8(bytes.sliced(kHeaderLength, idLength));
    if (idLength == 0 || !id)
        return failure(QrParseError::BadTransactionId);

    const qsizetype keysAt = kHeaderLength + idLength;
    const qsizetype secretAt = keysAt + 2 * kQrKeyLength;
    if (bytes.size() - secretAt < kQrMinSharedSecretLength)
        return failure(QrParseError::ShortSecret);

    QrVerificationData data;
    data.mode = static_cast<QrVerificationMode>(mode);
    data.transactionId = *id;
    data.firstKey = bytes.sliced(keysAt, kQrKeyLength).toByteArray();
    data.secondKey = bytes.sliced(keysAt + kQrKeyLength, kQrKeyLength).toByteArray();
    data.sharedSecret = bytes.sliced(secretAt).toByteArray();
    return {std::move(data), std::nullopt};
}

} // namespace matrix::e2ee
