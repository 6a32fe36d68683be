#include "platform/crypto/aes.h"

#include "platform/crypto/crypto_error.h"
#include "platform/crypto/openssl_support.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <string>

namespace zv::platform::crypto {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

enum class Direction { Decrypt = 0, Encrypt = 1 };

void requireSize(QByteArrayView value, qsizetype expected, const char* what)
{
    if (value.size() != expected)
        throw CryptoError(std::string(what) + " must be " + std::to_string(expected) + " bytes, got "
                          + std::to_string(value.size()));
}

CipherContext startCipher(const EVP_CIPHER* cipher, QByteArrayView key, QByteArrayView iv, Direction direction)
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        detail::throwOpenSslError("EVP_CIPHER_CTX_new");
    if (EVP_CipherInit_ex(context.get(), cipher, nullptr, detail::bytes(key), detail::bytes(iv),
                          static_cast<int>(direction)) != 1)
        detail::throwOpenSslError("EVP_CipherInit_ex");
    return context;
}

// Feeds input in chunks that fit OpenSSL's int lengths; with output == nullptr the input is associated data.
void update(EVP_CIPHER_CTX* context, QByteArrayView input, unsigned char* output)
{
    constexpr qsizetype kChunk = qsizetype(1) << 30;
    for (qsizetype offset = 0; offset < input.size(); offset += kChunk) {
        const int length = static_cast<int>(std::min(kChunk, input.size() - offset));
        int written = 0;
        if (EVP_CipherUpdate(context, output ? output + offset : nullptr, &written,
                             detail::bytes(input.sliced(offset)), length) != 1)
            detail::throwOpenSslError("EVP_CipherUpdate");
    }
}

} // namespace

QByteArray aes256GcmEncrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView plaintext,
                            QByteArrayView associatedData)
{
    requireSize(key, kAes256KeySize, "AES-256-GCM key");
    requireSize(iv, kGcmIvSize, "AES-256-GCM IV");
    const auto context = startCipher(EVP_aes_256_gcm(), key, iv, Direction::Encrypt);

    QByteArray sealed(plaintext.size() + kGcmTagSize, Qt::Uninitialized);
    update(context.get(), associatedData, nullptr);
    update(context.get(), plaintext, detail::bytes(sealed));
    int written = 0;
    if (EVP_CipherFinal_ex(context.get(), detail::bytes(sealed) + plaintext.size(), &written) != 1)
        detail::throwOpenSslError("EVP_CipherFinal_ex");
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize,
                            detail::bytes(sealed) + plaintext.size()) != 1)
        detail::throwOpenSslError("EVP_CTRL_GCM_GET_TAG");
    return sealed;
}

std::optional<QByteArray> aes256GcmDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView sealed,
                                           QByteArrayView associatedData)
{
    requireSize(key, kAes256KeySize, "AES-256-GCM key");
    requireSize(iv, kGcmIvSize, "AES-256-GCM IV");
    if (sealed.size() < kGcmTagSize)
        return std::nullopt;

    const QByteArrayView ciphertext = sealed.first(sealed.size() - kGcmTagSize);
    unsigned char tag[kGcmTagSize];
    std::copy_n(detail::bytes(sealed.last(kGcmTagSize)), kGcmTagSize, tag);

    const auto context = startCipher(EVP_aes_256_gcm(), key, iv, Direction::Decrypt);
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    update(context.get(), associatedData, nullptr);
    update(context.get(), ciphertext, detail::bytes(plaintext));
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, tag) != 1)
        detail::throwOpenSslError("EVP_CTRL_GCM_SET_TAG");
    int written = 0;
    if (EVP_CipherFinal_ex(context.get(), detail::bytes(plaintext) + plaintext.size(), &written) != 1) {
        // Authentication failed: the decrypted bytes are not to be trusted or kept.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        ERR_clear_error();
        return std::nullopt;
    }
    return plaintext;
}

QByteArray aes256Ctr(QByteArrayView key, QByteArrayView iv, QByteArrayView data)
{
    requireSize(key, kAes256KeySize, "AES-256-CTR key");
    requireSize(iv, kCtrIvSize, "AES-256-CTR IV");
    const auto context = startCipher(EVP_aes_256_ctr(), key, iv, Direction::Encrypt);

    QByteArray output(data.size(), Qt::Uninitialized);
    update(context.get(), data, detail::bytes(output));
    int written = 0;
    if (EVP_CipherFinal_ex(context.get(), detail::bytes(output) + data.size(), &written) != 1)
        detail::throwOpenSslError("EVP_CipherFinal_ex");
    return output;
}

void aes256CtrInPlace(QByteArrayView key, QByteArrayView iv, QByteArray& data)
{
    requireSize(key, kAes256KeySize, "AES-256-CTR key");
    requireSize(iv, kCtrIvSize, "AES-256-CTR IV");
    const auto context = startCipher(EVP_aes_256_ctr(), key, iv, Direction::Encrypt);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(data.data());
    update(context.get(), data, bytes);
    int written = 0;
    if (EVP_CipherFinal_ex(context.get(), bytes + data.size(), &written) != 1)
        detail::throwOpenSslError("EVP_CipherFinal_ex");
}

std::optional<QByteArray> aes256CbcDecrypt(QByteArrayView key, QByteArrayView iv, QByteArrayView data)
{
    requireSize(key, kAes256KeySize, "AES-256-CBC key");
    requireSize(iv, kCbcIvSize, "AES-256-CBC IV");
    constexpr qsizetype kBlock = 16;
    if (data.isEmpty() || data.size() % kBlock != 0)
        return std::nullopt;
    const auto context = startCipher(EVP_aes_256_cbc(), key, iv, Direction::Decrypt);
    // OpenSSL may write one block more than the input before it strips the padding.
    QByteArray plaintext(data.size() + kBlock, Qt::Uninitialized);
    int written = 0;
    if (EVP_CipherUpdate(context.get(), detail::bytes(plaintext), &written, detail::bytes(data),
                         static_cast<int>(data.size()))
        != 1)
        detail::throwOpenSslError("EVP_CipherUpdate");
    int last = 0;
    if (EVP_CipherFinal_ex(context.get(), detail::bytes(plaintext) + written, &last) != 1) {
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        ERR_clear_error();
        return std::nullopt;
    }
    plaintext.truncate(written + last);
    return plaintext;
}

void Aes256GcmStream::ContextDeleter::operator()(evp_cipher_ctx_st* context) const
{
    EVP_CIPHER_CTX_free(context);
}

Aes256GcmStream::Aes256GcmStream(Mode mode, QByteArrayView key, QByteArrayView iv)
    : mode_(mode)
{
    requireSize(key, kAes256KeySize, "AES-256-GCM key");
    requireSize(iv, kGcmIvSize, "AES-256-GCM IV");
    CipherContext started =
        startCipher(EVP_aes_256_gcm(), key, iv, mode == Mode::Seal ? Direction::Encrypt : Direction::Decrypt);
    context_.reset(started.release());
}

Aes256GcmStream::~Aes256GcmStream() = default;

void Aes256GcmStream::update(QByteArrayView input, char* output)
{
    crypto::update(context_.get(), input, reinterpret_cast<unsigned char*>(output));
}

QByteArray Aes256GcmStream::finishSeal()
{
    unsigned char rest[16];
    int written = 0;
    if (EVP_CipherFinal_ex(context_.get(), rest, &written) != 1)
        detail::throwOpenSslError("EVP_CipherFinal_ex");
    QByteArray tag(kGcmTagSize, Qt::Uninitialized);
    if (EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, detail::bytes(tag)) != 1)
        detail::throwOpenSslError("EVP_CTRL_GCM_GET_TAG");
    return tag;
}

bool Aes256GcmStream::finishOpen(QByteArrayView tag)
{
    if (mode_ != Mode::Open || tag.size() != kGcmTagSize)
        return false;
    unsigned char expected[kGcmTagSize];
    std::copy_n(detail::bytes(tag), kGcmTagSize, expected);
    if (EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, expected) != 1)
        detail::throwOpenSslError("EVP_CTRL_GCM_SET_TAG");
    unsigned char rest[16];
    int written = 0;
    if (EVP_CipherFinal_ex(context_.get(), rest, &written) != 1) {
        ERR_clear_error();
        return false;
    }
    return true;
}

} // namespace zv::platform::crypto
