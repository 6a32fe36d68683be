#include "platform/crypto/sha256.h"

#include "platform/crypto/openssl_support.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace zv::platform::crypto {

QByteArray sha256(QByteArrayView data)
{
    QByteArray digest(kSha256Size, Qt::Uninitialized);
    if (EVP_Digest(detail::bytes(data), static_cast<size_t>(data.size()), detail::bytes(digest), nullptr,
                   EVP_sha256(), nullptr) != 1)
        detail::throwOpenSslError("EVP_Digest");
    return digest;
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data)
{
    QByteArray mac(kSha256Size, Qt::Uninitialized);
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), detail::bytes(key), detail::checkedIntLength(key.size(), "HMAC-SHA-256 key"),
              detail::bytes(data), static_cast<size_t>(data.size()), detail::bytes(mac), &length)
        || length != kSha256Size)
        detail::throwOpenSslError("HMAC");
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
