#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <string_view>

namespace matrix::e2ee {

// Secret storage ("4S") with m.secret_storage.v1.aes-hmac-sha2: secrets in account data, encrypted with
// AES-256-CTR and authenticated with HMAC-SHA-256 under keys derived (HKDF-SHA-256) from a 32-byte storage key.

inline constexpr std::string_view kSecretStorageAlgorithm = "m.secret_storage.v1.aes-hmac-sha2";
inline constexpr std::string_view kPbkdf2Algorithm = "m.pbkdf2";
inline constexpr std::string_view kDefaultKeyEventType = "m.secret_storage.default_key";
inline constexpr std::string_view kKeyEventTypePrefix = "m.secret_storage.key.";
inline constexpr qsizetype kSecretStorageKeyLength = 32;

// The names of the secrets this client stores; each is also the account data type that holds it.
inline constexpr std::string_view kSecretCrossSigningMaster = "m.cross_signing.master";
inline constexpr std::string_view kSecretCrossSigningSelfSigning = "m.cross_signing.self_signing";
inline constexpr std::string_view kSecretCrossSigningUserSigning = "m.cross_signing.user_signing";
inline constexpr std::string_view kSecretMegolmBackup = "m.megolm_backup.v1";

// How a storage key is derived from a passphrase (m.pbkdf2: PBKDF2-HMAC-SHA-512 over the UTF-8 passphrase).
struct PassphraseInfo {
    QString salt;
    int iterations = 0;
    int bits = 256;

    // Fresh parameters for a new key: a random 32-character salt and a work factor current clients use.
    static PassphraseInfo generate();

    nlohmann::json toJson() const;
    // nullopt unless algorithm is m.pbkdf2, salt is a string, iterations a positive integer of at most 10,000,000,
    // and bits (optional, 256 when absent) a positive multiple of 8 no larger than 512.
    static std::optional<PassphraseInfo> fromJson(const nlohmann::json& object);
};

// The content of m.secret_storage.key.<id> for the aes-hmac-sha2 algorithm. iv and mac are the key check
// (raw bytes); both empty when the description carries none.
struct SecretStorageKeyDescription {
    QString name;
    std::optional<PassphraseInfo> passphrase;
    QByteArray iv;
    QByteArray mac;

    bool hasKeyCheck() const { return !iv.isEmpty() && !mac.isEmpty(); }

    nlohmann::json toJson() const;
    // nullopt for another algorithm, a malformed passphrase, or an iv/mac that is not base64 (padded or not)
    // of 16 and 32 bytes. A description with neither iv nor mac is valid and has no key check.
    static std::optional<SecretStorageKeyDescription> fromJson(const nlohmann::json& object);
};

// A new description for key, with a fresh key check. Throws E2eeError(InvalidArgument) for a key that is not
// 32 bytes.
SecretStorageKeyDescription makeKeyDescription(QByteArrayView key, const QString& name,
                                               std::optional<PassphraseInfo> passphrase = std::nullopt);

// Whether key is the key the description was made for: the MAC of 32 zero bytes encrypted under it (secret
// name "") matches, compared in constant time. A description without a key check accepts any 32-byte key,
// as other clients do; a key of another length is never accepted.
bool checkKey(QByteArrayView key, const SecretStorageKeyDescription& description);

// A secret that holds a key (the cross-signing seeds, the backup's private key) as raw bytes: its text is base64,
// padded or not, of exactly length bytes; nullopt otherwise. The caller wipes the result after use.
std::optional<QByteArray> decodeKeySecret(const QByteArray& text, qsizetype length);

// One secret encrypted under one key: the object stored under "encrypted"/<key id>. Raw bytes.
struct EncryptedSecret {
    QByteArray iv;
    QByteArray ciphertext;
    QByteArray mac;

    // iv, ciphertext and mac as unpadded base64.
    nlohmann::json toJson() const;
    // nullopt unless all three are base64 strings (padded or not) and iv is 16 bytes and mac 32 bytes.
    static std::optional<EncryptedSecret> fromJson(const nlohmann::json& object);
};

// Encrypts a secret for storage under secretName (the HKDF info). The IV is random with bit 63 cleared.
// Throws E2eeError(InvalidArgument) for a key that is not 32 bytes.
EncryptedSecret encryptSecret(QByteArrayView key, std::string_view secretName, QByteArrayView plaintext);

// The plaintext, or nullopt when the MAC does not match (wrong key, wrong secret name, altered data). The MAC
// is compared in constant time before anything is decrypted. The caller wipes the plaintext after use.
std::optional<QByteArray> decryptSecret(QByteArrayView key, std::string_view secretName,
                                        const EncryptedSecret& secret);

// The storage key for a passphrase: PBKDF2-HMAC-SHA-512, bits / 8 bytes. Slow by design (hundreds of
// thousands of iterations): call it on a worker, or use the background form. Throws E2eeError
// (InvalidArgument) for parameters fromJson would refuse.
QByteArray deriveKeyFromPassphrase(const QString& passphrase, const PassphraseInfo& info);

// deriveKeyFromPassphrase on a thread of the pool, on copies of the inputs; the result arrives on the caller's
// thread.
QCoro::Task<QByteArray> deriveKeyFromPassphraseInBackground(QString passphrase, PassphraseInfo info);

} // namespace matrix::e2ee
