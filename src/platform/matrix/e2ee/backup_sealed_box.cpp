#include "platform/matrix/e2ee/backup_sealed_box.h"

#include "platform/crypto/aes.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/constant_time.h"
#include "platform/crypto/kdf.h"
#include "platform/crypto/sha256.h"
#include "platform/matrix/e2ee/e2ee_error.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <string>

namespace matrix::e2ee {

namespace crypto = zv::platform::crypto;

namespace {

constexpr qsizetype kBoxKeyLength = 32;
constexpr qsizetype kBoxMacLength = 8;
constexpr qsizetype kBoxBlockLength = 16;
// HKDF output: AES key, MAC key, IV.
constexpr qsizetype kBoxAesKeyLength = 32;
constexpr qsizetype kBoxMacKeyLength = 32;
constexpr qsizetype kBoxIvLength = 16;

[[noreturn]] void throwBadBox(const char* what)
{
    throw E2eeError(E2eeErrorCode::BadMessage, std::string("BackupBoxOpener: ") + what);
}

[[noreturn]] void throwBoxMacError(const char* what)
{
    ERR_clear_error();
    throw E2eeError(E2eeErrorCode::BadMac, std::string("BackupBoxOpener: ") + what);
}

// Unpadded base64 only: the sealing side writes no "=", and a field of a fixed size must decode to exactly it.
QByteArray decodeBoxField(const QString& text, qsizetype expectedLength, const char* what)
{
    if (text.isEmpty() || text.contains(u'='))
        throwBadBox(what);
    auto raw = crypto::decodeUnpaddedBase64(text.toLatin1());
    if (!raw || (expectedLength > 0 && raw->size() != expectedLength))
        throwBadBox(what);
    return std::move(*raw);
}

void wipeBox(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
}

struct BoxContextDeleter
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

// The raw X25519 shared secret of our key and theirs; empty when OpenSSL refuses it (a small-order point).
QByteArray boxSharedSecret(EVP_PKEY* ours, const QByteArray& theirRaw)
{
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> theirs(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(theirRaw.constData()),
                                    static_cast<size_t>(theirRaw.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_PKEY_CTX, BoxContextDeleter> context(EVP_PKEY_CTX_new(ours, nullptr));
    QByteArray secret(kBoxKeyLength, '\0');
    size_t length = static_cast<size_t>(secret.size());
    if (!theirs || !context || EVP_PKEY_derive_init(context.get()) != 1
        || EVP_PKEY_derive_set_peer(context.get(), theirs.get()) != 1
        || EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(secret.data()), &length) != 1
        || length != static_cast<size_t>(kBoxKeyLength)) {
        wipeBox(secret);
        ERR_clear_error();
        return {};
    }
    return secret;
}

} // namespace

void BackupBoxOpener::KeyDeleter::operator()(evp_pkey_st* key) const
{
    EVP_PKEY_free(key);
}

BackupBoxOpener::BackupBoxOpener(QByteArrayView privateKey)
{
    if (privateKey.size() != kBoxKeyLength)
        throw E2eeError(E2eeErrorCode::InvalidArgument, "BackupBoxOpener: the private key must be 32 bytes");
    key_.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(privateKey.data()),
                                            static_cast<size_t>(privateKey.size())));
    if (!key_) {
        ERR_clear_error();
        throw E2eeError(E2eeErrorCode::BadKey, "BackupBoxOpener: the private key was refused");
    }
}

BackupBoxOpener::~BackupBoxOpener() = default;
BackupBoxOpener::BackupBoxOpener(BackupBoxOpener&&) noexcept = default;
BackupBoxOpener& BackupBoxOpener::operator=(BackupBoxOpener&&) noexcept = default;

QByteArray BackupBoxOpener::open(const PkMessage& message) const
{
    const QByteArray ephemeral = decodeBoxField(message.ephemeral, kBoxKeyLength, "the ephemeral key is malformed");
    const QByteArray mac = decodeBoxField(message.mac, kBoxMacLength, "the MAC is malformed");
    const QByteArray ciphertext = decodeBoxField(message.ciphertext, 0, "the ciphertext is malformed");
    if (ciphertext.size() % kBoxBlockLength != 0)
        throwBadBox("the ciphertext is not a whole number of blocks");

    QByteArray secret = boxSharedSecret(key_.get(), ephemeral);
    if (secret.isEmpty())
        throwBoxMacError("the ephemeral key gives no usable shared secret");
    QByteArray keys = crypto::hkdfSha256(secret, {}, {}, kBoxAesKeyLength + kBoxMacKeyLength + kBoxIvLength);
    wipeBox(secret);
    const QByteArrayView aesKey(keys.constData(), kBoxAesKeyLength);
    const QByteArrayView macKey(keys.constData() + kBoxAesKeyLength, kBoxMacKeyLength);
    const QByteArrayView iv(keys.constData() + kBoxAesKeyLength + kBoxMacKeyLength, kBoxIvLength);

    // Every implementation MACs an empty message here rather than the ciphertext: the MAC proves the key only.
    QByteArray expected = crypto::hmacSha256(macKey, {});
    const bool macMatches = crypto::constantTimeEquals(QByteArrayView(expected.constData(), kBoxMacLength), mac);
    wipeBox(expected);
    if (!macMatches) {
        wipeBox(keys);
        throwBoxMacError("the box was not sealed to this key");
    }
    std::optional<QByteArray> plaintext = crypto::aes256CbcDecrypt(aesKey, iv, ciphertext);
    wipeBox(keys);
    if (!plaintext)
        throwBoxMacError("the padding is wrong");
    return std::move(*plaintext);
}

} // namespace matrix::e2ee
