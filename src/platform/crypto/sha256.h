#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_md_ctx_st;

namespace zv::platform::crypto {

inline constexpr qsizetype kSha256Size = 32;

// SHA-256 digest (32 raw bytes) of data.
QByteArray sha256(QByteArrayView data);

// HMAC-SHA-256 (32 raw bytes) of data under key; any key length, the empty key included.
QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);

// Incremental SHA-256 for input that arrives in chunks, such as a large file read in chunks.
// result() is the digest of everything added so far and does not end the hash: more data may follow.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void addData(QByteArrayView data);
    QByteArray result() const;

private:
    struct ContextDeleter
    {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context_;
};

} // namespace zv::platform::crypto
