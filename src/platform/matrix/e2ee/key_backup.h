#pragma once

#include "platform/matrix/e2ee/megolm_payload.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <vector>

namespace matrix::e2ee {

class BackupBoxOpener;
class Ed25519Signer;
class PkDecryption;

// Online key backup with m.megolm_backup.v1.curve25519-aes-sha2: each room key is sealed to the backup's
// Curve25519 public key (ECDH with an ephemeral key, HKDF-SHA-256, AES-256-CBC, and an 8-byte HMAC-SHA-256
// that every implementation computes over an empty message rather than the ciphertext). PkEncryption and
// PkDecryption implement exactly these steps, quirk included; BackupBoxOpener opens the same boxes with
// OpenSSL, much faster, for the restore of a whole backup.

inline constexpr std::string_view kMegolmBackupAlgorithm = "m.megolm_backup.v1.curve25519-aes-sha2";

// A room key as the backup stores it, before encryption (BackedUpSessionData). sessionKey is secret.
struct BackedUpRoomKey {
    QString algorithm = QString::fromLatin1(kMegolmAlgorithm);
    QStringList forwardingCurve25519KeyChain;
    QString senderKey;                // Curve25519 key of the device that created the session
    QString senderClaimedEd25519Key;  // sender_claimed_keys.ed25519
    QString sessionKey;               // the exported session, unpadded base64
    std::optional<bool> sharedHistory;

    nlohmann::json toJson() const;
    // nullopt unless algorithm, sender_key and session_key are strings, the key chain is an array of
    // strings and sender_claimed_keys an object (whose ed25519 member, when present, is a string).
    static std::optional<BackedUpRoomKey> fromJson(const nlohmann::json& object);
};

// Seals key to the backup's public key (unpadded base64): the session_data object {ephemeral, ciphertext,
// mac}. Throws E2eeError(BadKey) for a public key that is not a Curve25519 key.
nlohmann::json encryptBackupSession(const QString& backupPublicKey, const BackedUpRoomKey& key);

// Opens a session_data object with the backup's private key. Throws E2eeError: BadMessage when a field is
// missing or malformed or the plaintext is not a backed-up room key; BadMac when the key does not fit. The MAC
// covers no data and the padding check is loose: altered ciphertext is caught by the checks on the decrypted
// JSON (or, now and then, by the padding, then reported as BadMac).
BackedUpRoomKey decryptBackupSession(PkDecryption& backupKey, const nlohmann::json& sessionData);
// The same with the OpenSSL opener, which also refuses a padding that is not PKCS#7 (BadMac).
BackedUpRoomKey decryptBackupSession(const BackupBoxOpener& backupKey, const nlohmann::json& sessionData);

// One session in a backup (KeyBackupData): the metadata the server compares and the sealed session_data.
struct KeyBackupData {
    qint64 firstMessageIndex = 0;
    qint64 forwardedCount = 0;
    bool isVerified = false;
    nlohmann::json sessionData;

    nlohmann::json toJson() const;
    // nullopt unless the three metadata members have their types and session_data is an object.
    static std::optional<KeyBackupData> fromJson(const nlohmann::json& object);
};

// The auth_data of a backup version: {public_key, signatures}.
struct BackupAuthData {
    QString publicKey;
    nlohmann::json object; // as received or built, with its signatures

    static BackupAuthData create(const QString& publicKey);
    // nullopt unless object is an object with a non-empty string public_key.
    static std::optional<BackupAuthData> fromJson(const nlohmann::json& object);
    // Signed by signer as userId's key "ed25519:" + keyName (our master key, or our device).
    BackupAuthData signedBy(const QString& userId, const QString& keyName, Ed25519Signer& signer) const;
};

// What decides whether a backup version may receive our room keys and be believed when restoring.
struct BackupTrustInputs {
    struct Device {
        QString deviceId;
        QString ed25519Key;
    };

    QString userId;                        // our user
    QString algorithm;                     // the version's algorithm
    nlohmann::json authData;               // the version's auth_data as received
    std::optional<QString> trustedMasterKey; // our master public key, only when we trust it
    std::vector<Device> verifiedOwnDevices;  // our devices we have verified (this device included)
    // The public key of the backup private key we hold from a trusted source (typed by the user, read from
    // secret storage, or sent by a verified own device).
    std::optional<QString> heldPrivateKeyPublicKey;
};

enum class BackupTrust {
    Untrusted,
    PrivateKeyHeld,
    SignedByMasterKey,
    SignedByVerifiedDevice,
};

// A version is trusted only when it uses our algorithm and its auth_data public key is the one of the
// private key we hold, or auth_data carries a valid signature (under our user) by our trusted master key or
// by one of our verified devices. The first reason that holds is returned, in the order of the enum.
BackupTrust backupTrust(const BackupTrustInputs& inputs);

} // namespace matrix::e2ee
