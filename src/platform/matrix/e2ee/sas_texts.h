#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <string_view>

namespace matrix::e2ee {

// The texts and values of SAS verification (m.sas.v1) around the key agreement that Sas performs: the names a
// start/accept negotiates, the HKDF info strings, the commitment, and the emoji and decimal forms of the
// shared bytes.

inline constexpr std::string_view kSasMethod = "m.sas.v1";
inline constexpr std::string_view kSasKeyAgreementProtocol = "curve25519-hkdf-sha256";
inline constexpr std::string_view kSasHash = "sha256";
inline constexpr std::string_view kSasMacMethod = "hkdf-hmac-sha256.v2";
inline constexpr std::string_view kSasEmojiMethod = "emoji";
inline constexpr std::string_view kSasDecimalMethod = "decimal";
// The name MAC-ed in place of a key id for the list of key ids.
inline constexpr std::string_view kSasKeyIdsName = "KEY_IDS";

// How many SAS bytes each display needs.
inline constexpr qsizetype kSasEmojiBytes = 6;
inline constexpr qsizetype kSasDecimalBytes = 5;

// One entry of the shared emoji table: the symbol (UTF-8) and its English name.
struct SasEmoji {
    std::string_view symbol;
    std::string_view name;
};

// The 64 emoji, indexed by the 6-bit group value.
const std::array<SasEmoji, 64>& sasEmojiTable();

// The seven emoji of the first 42 bits of sasBytes (big-endian 6-bit groups). Throws E2eeError
// (InvalidArgument) for fewer than kSasEmojiBytes bytes.
std::array<SasEmoji, 7> sasEmojis(QByteArrayView sasBytes);

// The three numbers (1000..9191) of the first 39 bits of sasBytes, in 13-bit groups. Throws E2eeError
// (InvalidArgument) for fewer than kSasDecimalBytes bytes.
std::array<int, 3> sasDecimals(QByteArrayView sasBytes);

// One side of the agreement as it enters the info strings.
struct SasParty {
    QString userId;
    QString deviceId;
    QString publicKey; // the unpadded base64 key of its m.key.verification.key
};

// The HKDF info for the SAS bytes with curve25519-hkdf-sha256:
// "MATRIX_KEY_VERIFICATION_SAS|" starter user|device|key| accepter user|device|key| transaction id.
QByteArray sasBytesInfo(const SasParty& starter, const SasParty& accepter, const QString& transactionId);

// The HKDF info for one MAC of hkdf-hmac-sha256.v2: "MATRIX_KEY_VERIFICATION_MAC" + sending user + sending
// device + receiving user + receiving device + transaction id + the key id MAC-ed (or KEY_IDS), unseparated.
QByteArray sasMacInfo(const QString& senderUserId, const QString& senderDeviceId, const QString& receiverUserId,
                      const QString& receiverDeviceId, const QString& transactionId, const QString& keyId);

// The MAC-ed list of key ids: sorted, comma-separated, no blanks.
QByteArray sasKeyIdList(const QStringList& keyIds);

// The commitment of m.key.verification.accept: unpadded base64 SHA-256 of the accepting side's public key
// (unpadded base64 text) followed by the canonical JSON of the start event's content. Throws E2eeError
// (InvalidArgument) when the content has no canonical form.
QString sasCommitment(const QString& publicKey, const nlohmann::json& startContent);

} // namespace matrix::e2ee
