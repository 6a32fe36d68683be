#include "platform/crypto/sha256.h"

#include "platform/crypto/openssl_support.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace zv::platform::crypto {

namespace {

// SHA-256 fetched once for the process. A digest named by EVP_sha256() is looked up in the provider's tables on
// every use, under a lock the threads decrypting messages side by side would all take; a fetched one is not.
const EVP_MD* fetchedSha256()
{
    static EVP_MD* const digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!digest)
        detail::throwOpenSslError("EVP_MD_fetch");
    return digest;
}

struct DigestContext
{
    DigestContext()
        : context(EVP_MD_CTX_new())
    {
        if (!context)
            detail::throwOpenSslError("EVP_MD_CTX_new");
    }
    ~DigestContext() { EVP_MD_CTX_free(context); }
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;

    // The digest of `first` followed by `second`, written to `out` (kSha256Size bytes).
    void digest(QByteArrayView first, QByteArrayView second, unsigned char* out)
    {
        if (EVP_DigestInit_ex2(context, fetchedSha256(), nullptr) != 1
            || EVP_DigestUpdate(context, detail::bytes(first), static_cast<size_t>(first.size())) != 1
            || EVP_DigestUpdate(context, detail::bytes(second), static_cast<size_t>(second.size())) != 1
            || EVP_DigestFinal_ex(context, out, nullptr) != 1)
            detail::throwOpenSslError("SHA-256");
    }

    EVP_MD_CTX* context;
};

constexpr qsizetype kSha256BlockSize = 64;

} // namespace

QByteArray sha256(QByteArrayView data)
{
    QByteArray digest(kSha256Size, Qt::Uninitialized);
    DigestContext().digest(data, {}, detail::bytes(digest));
    return digest;
}

// RFC 2104 over the fetched digest: the library's one-shot HMAC looks up both the MAC and the digest by name on
// every call, which costs several times the hashing of the short inputs the Megolm ratchet feeds it.
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data)
{
    // Everything derived from the key is wiped when the call ends, also by an exception.
    struct KeyedBlocks
    {
        unsigned char key[kSha256BlockSize] = {}; // the key, hashed when longer than a block, padded with zeros
        unsigned char pad[kSha256BlockSize] = {};
        unsigned char inner[kSha256Size] = {};
        ~KeyedBlocks() { OPENSSL_cleanse(this, sizeof *this); }
    } blocks;
    DigestContext context;
    if (key.size() > kSha256BlockSize)
        context.digest(key, {}, blocks.key);
    else if (!key.isEmpty())
        std::memcpy(blocks.key, key.data(), static_cast<size_t>(key.size()));
    for (qsizetype i = 0; i < kSha256BlockSize; ++i)
        blocks.pad[i] = blocks.key[i] ^ 0x36;
    context.digest(QByteArrayView(blocks.pad, kSha256BlockSize), data, blocks.inner);
    for (qsizetype i = 0; i < kSha256BlockSize; ++i)
        blocks.pad[i] = blocks.key[i] ^ 0x5c;
    QByteArray mac(kSha256Size, Qt::Uninitialized);
    context.digest(QByteArrayView(blocks.pad, kSha256BlockSize), QByteArrayView(blocks.inner, kSha256Size),
                   detail::bytes(mac));
    return mac;
}

void Sha256::ContextDeleter::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

Sha256::Sha256()
    : context_(EVP_MD_CTX_new())
{
    if (!context_)
        detail::throwOpenSslError("EVP_MD_CTX_new");
    if (EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
        detail::throwOpenSslError("EVP_DigestInit_ex");
}

Sha256::~Sha256() = default;

void Sha256::addData(QByteArrayView data)
{
    if (EVP_DigestUpdate(context_.get(), detail::bytes(data), static_cast<size_t>(data.size())) != 1)
        detail::throwOpenSslError("EVP_DigestUpdate");
}

QByteArray Sha256::result() const
{
    // Finish a copy so that the running hash can take more data afterwards.
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> copy(EVP_MD_CTX_new());
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), context_.get()) != 1)
        detail::throwOpenSslError("EVP_MD_CTX_copy_ex");
    QByteArray digest(kSha256Size, Qt::Uninitialized);
    if (EVP_DigestFinal_ex(copy.get(), detail::bytes(digest), nullptr) != 1)
        detail::throwOpenSslError("EVP_DigestFinal_ex");
    return digest;
}

} // namespace zv::platform::crypto
