#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

struct evp_cipher_ctx_st;

namespace zv::platform::crypto {

inline constexpr qsizetype kAes256KeySize = 32;
inline constexpr qsizetype kGcmIvSize = 12;
inline constexpr qsizetype kGcmTagSize = 16;
inline constexpr qsizetype kCtrIvSize = 16;
inline constexpr qsizetype kCbcIvSize = 16;

// AES-256-GCM with a 96-bit IV and a 128-bit tag. The sealed form is the ciphertext followed by the tag, so
// aes256GcmEncrypt returns plaintext.size() + kGcmTagSize bytes. Never seal twice under the same key and IV:
// take the IV from randomBytes(kGcmIvSize).
// A key that is not kAes256KeySize bytes or an IV that is not kGcmIvSize bytes throws CryptoError; callers
// opening stored data check the sizes first when a bad size is an expected outcome for them.
QByteArray aes256GcmEncrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView plaintext,
                            QByteArrayView associatedData = {});

// Opens what aes256GcmEncrypt sealed. Returns nothing, and no partial plaintext, when the tag does not
// verify (wrong key, IV, associated data, or altered bytes) or when sealed is shorter than the tag.
std::optional<QByteArray> aes256GcmDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView sealed,
                                           QByteArrayView associatedData = {});

// AES-256-CTR with a 16-byte initial counter block; the whole block counts up as a 128-bit big-endian number.
// Encryption and decryption are the same operation. No integrity: pair it with a MAC.
// Key or IV of the wrong size throws CryptoError.
QByteArray aes256Ctr(QByteArrayView key, QByteArrayView iv, QByteArrayView data);
// The same over `data` itself, which is detached first when shared: no second buffer of its size.
void aes256CtrInPlace(QByteArrayView key, QByteArrayView iv, QByteArray& data);

// AES-256-CBC decryption with PKCS#7 padding. Returns nothing, and no partial plaintext, when the data is not
// whole blocks or the padding is wrong. No integrity: check a MAC first. Key or IV of the wrong size throws
// CryptoError.
std::optional<QByteArray> aes256CbcDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView data);

// AES-256-GCM over data that arrives in chunks, for sealed files too large to hold twice in memory. The sealed
// form is aes256GcmEncrypt's (ciphertext, then the tag). Opening hands out plaintext before the tag is checked:
// a caller keeps none of it unless finishOpen() answers true.
class Aes256GcmStream
{
public:
    enum class Mode { Seal, Open };

    // A key that is not kAes256KeySize bytes or an IV that is not kGcmIvSize bytes throws CryptoError.
    Aes256GcmStream(Mode mode, QByteArrayView key, QByteArrayView iv);
    ~Aes256GcmStream();
    Aes256GcmStream(const Aes256GcmStream&) = delete;
    Aes256GcmStream& operator=(const Aes256GcmStream&) = delete;

    // Encrypts or decrypts the next chunk into output, which has room for input.size() bytes.
    void update(QByteArrayView input, char* output);
    // Sealing: the kGcmTagSize-byte tag over everything given to update().
    QByteArray finishSeal();
    // Opening: whether the tag authenticates everything given to update().
    bool finishOpen(QByteArrayView tag);

private:
    struct ContextDeleter
    {
        void operator()(evp_cipher_ctx_st* context) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, ContextDeleter> context_;
    Mode mode_;
};

} // namespace zv::platform::crypto
