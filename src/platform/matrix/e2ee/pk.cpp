#include "platform/matrix/e2ee/pk.h"

#include "platform/crypto/random.h"
#include "platform/matrix/e2ee/olm_support.h"

#include <olm/pk.h>

namespace matrix::e2ee {

using detail::failed;
using detail::OlmObject;

namespace {

std::unique_ptr<OlmObject> newEncryption()
{
    return std::make_unique<OlmObject>(olm_pk_encryption_size(), &olm_pk_encryption, &olm_clear_pk_encryption);
}

std::unique_ptr<OlmObject> newDecryption()
{
    return std::make_unique<OlmObject>(olm_pk_decryption_size(), &olm_pk_decryption, &olm_clear_pk_decryption);
}

std::unique_ptr<OlmObject> newSigning()
{
    return std::make_unique<OlmObject>(olm_pk_signing_size(), &olm_pk_signing, &olm_clear_pk_signing);
}

OlmPkEncryption* encryptionOf(const std::unique_ptr<OlmObject>& object)
{
    return object->as<OlmPkEncryption>();
}

OlmPkDecryption* decryptionOf(const std::unique_ptr<OlmObject>& object)
{
    return object->as<OlmPkDecryption>();
}

OlmPkSigning* signingOf(const std::unique_ptr<OlmObject>& object)
{
    return object->as<OlmPkSigning>();
}

} // namespace

// --- PkEncryption

PkEncryption::PkEncryption(const QString& recipientPublicKey)
    : object_(newEncryption())
{
    const QByteArray key = recipientPublicKey.toLatin1();
    if (!detail::isPublicKeyText(recipientPublicKey))
        throw E2eeError(E2eeErrorCode::BadKey, "PkEncryption: the recipient key is not a Curve25519 public key");
    if (failed(olm_pk_encryption_set_recipient_key(encryptionOf(object_), key.constData(), key.size())))
        throw E2eeError(E2eeErrorCode::BadKey, "PkEncryption: the recipient key is not a Curve25519 public key");
}

PkEncryption::~PkEncryption() = default;
PkEncryption::PkEncryption(PkEncryption&&) noexcept = default;
PkEncryption& PkEncryption::operator=(PkEncryption&&) noexcept = default;

PkMessage PkEncryption::encrypt(QByteArrayView plaintext)
{
    auto* encryption = encryptionOf(object_);
    QByteArray ciphertext(static_cast<qsizetype>(olm_pk_ciphertext_length(encryption, plaintext.size())),
                          Qt::Uninitialized);
    QByteArray mac(static_cast<qsizetype>(olm_pk_mac_length(encryption)), Qt::Uninitialized);
    QByteArray ephemeral(static_cast<qsizetype>(olm_pk_key_length()), Qt::Uninitialized);
    detail::RandomBuffer random(olm_pk_encrypt_random_length(encryption));
    if (failed(olm_pk_encrypt(encryption, plaintext.data(), plaintext.size(), ciphertext.data(), ciphertext.size(),
                              mac.data(), mac.size(), ephemeral.data(), ephemeral.size(), random.data(),
                              random.size())))
        detail::throwOlmError("olm_pk_encrypt", olm_pk_encryption_last_error(encryption));
    return {detail::asciiText(ciphertext), detail::asciiText(mac), detail::asciiText(ephemeral)};
}

// --- PkDecryption

PkDecryption::PkDecryption()
    : object_(newDecryption())
{
}

PkDecryption::~PkDecryption() = default;
PkDecryption::PkDecryption(PkDecryption&&) noexcept = default;
PkDecryption& PkDecryption::operator=(PkDecryption&&) noexcept = default;

qsizetype PkDecryption::privateKeyLength()
{
    return static_cast<qsizetype>(olm_pk_private_key_length());
}

PkDecryption PkDecryption::generate()
{
    QByteArray privateKey = zv::platform::crypto::randomBytes(privateKeyLength());
    PkDecryption decryption = fromPrivateKey(privateKey);
    detail::wipe(privateKey);
    return decryption;
}

PkDecryption PkDecryption::fromPrivateKey(QByteArrayView privateKey)
{
    if (privateKey.size() != privateKeyLength())
        detail::throwInvalid("PkDecryption", "the private key must be 32 bytes");
    PkDecryption decryption;
    auto* object = decryptionOf(decryption.object_);
    QByteArray publicKey(static_cast<qsizetype>(olm_pk_key_length()), Qt::Uninitialized);
    if (failed(olm_pk_key_from_private(object, publicKey.data(), publicKey.size(), privateKey.data(),
                                       privateKey.size())))
        detail::throwOlmError("olm_pk_key_from_private", olm_pk_decryption_last_error(object));
    decryption.publicKey_ = detail::asciiText(publicKey);
    return decryption;
}

PkDecryption PkDecryption::unpickle(QByteArrayView pickle, QByteArrayView pickleKey)
{
    if (pickleKey.isEmpty())
        detail::throwInvalid("PkDecryption::unpickle", "the pickle key is empty");
    PkDecryption decryption;
    auto* object = decryptionOf(decryption.object_);
    detail::ScratchCopy scratch(pickle);
    QByteArray publicKey(static_cast<qsizetype>(olm_pk_key_length()), Qt::Uninitialized);
    if (failed(olm_unpickle_pk_decryption(object, pickleKey.data(), pickleKey.size(), scratch.data(), scratch.size(),
                                          publicKey.data(), publicKey.size())))
        detail::throwPickleError("olm_unpickle_pk_decryption", olm_pk_decryption_last_error(object));
    decryption.publicKey_ = detail::asciiText(publicKey);
    return decryption;
}

QByteArray PkDecryption::privateKey() const
{
    auto* object = decryptionOf(object_);
    QByteArray key(privateKeyLength(), Qt::Uninitialized);
    if (failed(olm_pk_get_private_key(object, key.data(), key.size())))
        detail::throwOlmError("olm_pk_get_private_key", olm_pk_decryption_last_error(object));
    return key;
}

QByteArray PkDecryption::pickle(QByteArrayView pickleKey) const
{
    if (pickleKey.isEmpty())
        detail::throwInvalid("PkDecryption::pickle", "the pickle key is empty");
    auto* object = decryptionOf(object_);
    QByteArray pickled(static_cast<qsizetype>(olm_pickle_pk_decryption_length(object)), Qt::Uninitialized);
    if (failed(olm_pickle_pk_decryption(object, pickleKey.data(), pickleKey.size(), pickled.data(), pickled.size())))
        detail::throwOlmError("olm_pickle_pk_decryption", olm_pk_decryption_last_error(object));
    return pickled;
}

QByteArray PkDecryption::decrypt(const PkMessage& message)
{
    // The library decrypts whole AES blocks into a buffer sized from the base64 length, so a ciphertext that
    // is not a whole number of blocks would be written past the end of that buffer: refuse it first.
    const qsizetype encodedLength = message.ciphertext.size();
    const qsizetype decodedLength = encodedLength / 4 * 3 + (encodedLength % 4 == 2 ? 1 : encodedLength % 4 == 3 ? 2 : 0);
    if (encodedLength == 0 || encodedLength % 4 == 1 || decodedLength % 16 != 0)
        throw E2eeError(E2eeErrorCode::BadMessage, "olm_pk_decrypt: ciphertext is not a whole number of blocks");
    auto* object = decryptionOf(object_);
    const QByteArray ephemeral = message.ephemeral.toLatin1();
    const QByteArray mac = message.mac.toLatin1();
    detail::ScratchCopy ciphertext(message.ciphertext.toLatin1());
    QByteArray plaintext(static_cast<qsizetype>(olm_pk_max_plaintext_length(object, ciphertext.size())),
                         Qt::Uninitialized);
    const std::size_t length = olm_pk_decrypt(object, ephemeral.constData(), ephemeral.size(), mac.constData(),
                                              mac.size(), ciphertext.data(), ciphertext.size(), plaintext.data(),
                                              plaintext.size());
    if (failed(length)) {
        detail::wipe(plaintext);
        detail::throwOlmError("olm_pk_decrypt", olm_pk_decryption_last_error(object));
    }
    plaintext.truncate(static_cast<qsizetype>(length));
    return plaintext;
}

// --- PkSigning

PkSigning::PkSigning()
    : object_(newSigning())
{
}

PkSigning::~PkSigning()
{
    detail::wipe(seed_);
}

PkSigning::PkSigning(PkSigning&&) noexcept = default;
PkSigning& PkSigning::operator=(PkSigning&&) noexcept = default;

qsizetype PkSigning::seedLength()
{
    return static_cast<qsizetype>(olm_pk_signing_seed_length());
}

PkSigning PkSigning::generate()
{
    QByteArray seed = zv::platform::crypto::randomBytes(seedLength());
    PkSigning signing = fromSeed(seed);
    detail::wipe(seed);
    return signing;
}

PkSigning PkSigning::fromSeed(QByteArrayView seed)
{
    if (seed.size() != seedLength())
        detail::throwInvalid("PkSigning", "the seed must be 32 bytes");
    PkSigning signing;
    auto* object = signingOf(signing.object_);
    QByteArray publicKey(static_cast<qsizetype>(olm_pk_signing_public_key_length()), Qt::Uninitialized);
    if (failed(olm_pk_signing_key_from_seed(object, publicKey.data(), publicKey.size(), seed.data(), seed.size())))
        detail::throwOlmError("olm_pk_signing_key_from_seed", olm_pk_signing_last_error(object));
    signing.seed_ = QByteArray(seed.data(), seed.size());
    signing.publicKey_ = detail::asciiText(publicKey);
    return signing;
}

QString PkSigning::sign(QByteArrayView message)
{
    auto* object = signingOf(object_);
    QByteArray signature(static_cast<qsizetype>(olm_pk_signature_length()), Qt::Uninitialized);
    if (failed(olm_pk_sign(object, reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                           reinterpret_cast<uint8_t*>(signature.data()), signature.size())))
        detail::throwOlmError("olm_pk_sign", olm_pk_signing_last_error(object));
    return detail::asciiText(signature);
}

} // namespace matrix::e2ee
