#include "core/media/media_upload_cipher.h"

#include "platform/crypto/aes.h"
#include "platform/crypto/random.h"

#include <QFileDevice>
#include <QIODevice>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace zv {

namespace crypto = platform::crypto;

namespace {

const char kKeyLengthMessage[] = "Khoá AES-256 phải dài đúng 32 byte";

std::string keyErrorText(qsizetype length)
{
    return std::string(kKeyLengthMessage) + " (keyBytes: " + std::to_string(length) + ")";
}

// A buffer of many megabytes is faulted in a 2 MiB page at a time rather than 4 KiB: filling 100 MB otherwise
// spends as long in the kernel's page faults as in the decryption.
void backWithLargePages(QByteArray& buffer)
{
#ifdef Q_OS_LINUX
    constexpr quintptr kLargePage = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<quintptr>(buffer.data());
    const quintptr first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const quintptr last = (begin + quintptr(buffer.size())) & ~(kLargePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice only: failing costs speed
#else
    Q_UNUSED(buffer);
#endif
}

} // namespace

MediaUploadKeyError::MediaUploadKeyError(qsizetype length)
    : std::invalid_argument(keyErrorText(length))
    , length_(length)
{
}

QString MediaUploadKeyError::message() const
{
    return QString::fromUtf8(kKeyLengthMessage);
}

MediaUploadCipher::MediaUploadCipher(QByteArray key)
    : key_(std::move(key))
{
}

MediaUploadCipher MediaUploadCipher::fromKeyBytes(const QByteArray& keyBytes)
{
    if (keyBytes.size() != kKeySize)
        throw MediaUploadKeyError(keyBytes.size());
    return MediaUploadCipher(keyBytes);
}

QByteArray MediaUploadCipher::generateKeyBytes()
{
    return crypto::randomBytes(kKeySize);
}

MediaUploadSealed MediaUploadCipher::seal(QByteArrayView plaintext, QByteArrayView associatedData) const
{
    MediaUploadSealed sealed;
    sealed.iv = crypto::randomBytes(kIvSize);
    sealed.cipherText = crypto::aes256GcmEncrypt(key_, sealed.iv, plaintext, associatedData);
    return sealed;
}

std::optional<QByteArray> MediaUploadCipher::open(const MediaUploadSealed& sealed) const
{
    return open(sealed.iv, sealed.cipherText);
}

std::optional<QByteArray> MediaUploadCipher::open(QByteArrayView iv, QByteArrayView cipherText,
    QByteArrayView associatedData) const
{
    // A nonce of another length is damage, not a reason to try the key.
    if (iv.size() != kIvSize)
        return std::nullopt;
    return crypto::aes256GcmDecrypt(key_, iv, cipherText, associatedData);
}

QByteArray MediaUploadCipher::sealTo(QByteArrayView plaintext, QIODevice& out) const
{
    const QByteArray iv = crypto::randomBytes(kIvSize);
    crypto::Aes256GcmStream stream(crypto::Aes256GcmStream::Mode::Seal, key_, iv);
    QByteArray chunk(std::min(kStreamChunk, plaintext.size()), Qt::Uninitialized);
    for (qsizetype offset = 0; offset < plaintext.size(); offset += kStreamChunk) {
        const QByteArrayView part = plaintext.sliced(offset, std::min(kStreamChunk, plaintext.size() - offset));
        stream.update(part, chunk.data());
        if (out.write(chunk.constData(), part.size()) != part.size())
            throw std::runtime_error("the sealed bytes could not be written");
    }
    const QByteArray tag = stream.finishSeal();
    if (out.write(tag) != tag.size())
        throw std::runtime_error("the sealed bytes could not be written");
    return iv;
}

std::optional<QByteArray> MediaUploadCipher::openFrom(const QByteArray& iv, QIODevice& in) const
{
    if (iv.size() != kIvSize)
        return std::nullopt;
    const qint64 sealedSize = in.size() - in.pos();
    if (sealedSize < kTagSize)
        return std::nullopt;
    const qsizetype length = qsizetype(sealedSize - kTagSize);
    crypto::Aes256GcmStream stream(crypto::Aes256GcmStream::Mode::Open, key_, iv);
    QByteArray plaintext(length, Qt::Uninitialized);
    backWithLargePages(plaintext);
    char* const out = plaintext.data();
    QByteArray tag;
    auto* file = qobject_cast<QFileDevice*>(&in);
    if (uchar* mapped = file ? file->map(in.pos(), sealedSize) : nullptr) {
        // A file is opened from its pages in the page cache, without copying them first.
        const auto* sealed = reinterpret_cast<const char*>(mapped);
        for (qsizetype offset = 0; offset < length; offset += kStreamChunk)
            stream.update(QByteArrayView(sealed + offset, std::min(kStreamChunk, length - offset)), out + offset);
        tag = QByteArray(sealed + length, kTagSize);
        file->unmap(mapped);
        in.seek(in.size());
    } else {
        // Each chunk is read straight into its place in the plaintext and opened there while it is still in the
        // core's cache: one pass over the memory instead of a copy through a separate buffer.
        for (qsizetype offset = 0; offset < length; offset += kStreamChunk) {
            const qsizetype size = std::min(kStreamChunk, length - offset);
            if (in.read(out + offset, size) != size)
                throw std::runtime_error("the sealed bytes could not be read");
            stream.update(QByteArrayView(out + offset, size), out + offset);
        }
        tag = in.read(kTagSize);
    }
    if (tag.size() != kTagSize)
        throw std::runtime_error("the sealed bytes could not be read");
    if (!stream.finishOpen(tag)) {
        // Not authentic: nothing of it is handed out.
        plaintext.fill('\0');
        return std::nullopt;
    }
    return plaintext;
}

} // namespace zv
