#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

#include <optional>
#include <stdexcept>

namespace zv {

// The output of MediaUploadCipher::seal: the 12-byte nonce and the ciphertext followed by the 16-byte tag.
// Callers that stored the two parts separately build one from them to open it.
struct MediaUploadSealed
{
    QByteArray iv;
    QByteArray cipherText;
};

// A key that is not 32 bytes long. message() is the user-facing text; what() adds the length.
class MediaUploadKeyError : public std::invalid_argument
{
public:
    explicit MediaUploadKeyError(qsizetype length);

    qsizetype length() const { return length_; }
    QString message() const;

private:
    qsizetype length_;
};

// AES-256-GCM over one key: no associated data, 128-bit tag, a fresh random nonce for every seal. Copies share
// nothing that changes, so a copy may be handed to a background thread.
class MediaUploadCipher
{
public:
    static constexpr qsizetype kKeySize = 32;
    static constexpr qsizetype kIvSize = 12;
    static constexpr qsizetype kTagSize = 16;

    // Throws MediaUploadKeyError unless keyBytes is exactly 32 bytes long.
    static MediaUploadCipher fromKeyBytes(const QByteArray& keyBytes);
    // 32 bytes from the operating system's secure random source.
    static QByteArray generateKeyBytes();

    // associatedData is bound to the ciphertext without being part of it: open must be given the same.
    MediaUploadSealed seal(QByteArrayView plaintext, QByteArrayView associatedData = {}) const;
    // The plaintext, or nothing when the nonce is not 12 bytes long or the tag does not verify.
    std::optional<QByteArray> open(const MediaUploadSealed& sealed) const;
    // The same over views, so that a caller can open a mapped file without copying it.
    std::optional<QByteArray> open(QByteArrayView iv, QByteArrayView cipherText, QByteArrayView associatedData = {}) const;

    // The same sealing for files too large to hold twice: the ciphertext and the tag go to `out` a chunk at a
    // time under a fresh nonce, which is returned. Throws std::runtime_error when `out` does not take them.
    QByteArray sealTo(QByteArrayView plaintext, QIODevice& out) const;
    // Opens what `in` holds from its position to its end, sealed under `iv`, a chunk at a time into the one
    // plaintext buffer; nothing when the nonce is not 12 bytes long, the content is shorter than the tag or
    // the tag does not verify. Throws std::runtime_error when `in` cannot be read.
    std::optional<QByteArray> openFrom(const QByteArray& iv, QIODevice& in) const;

    // Small enough that a chunk stays in a core's own cache between being read or written and being sealed or opened.
    static constexpr qsizetype kStreamChunk = 256 * 1024;

private:
    explicit MediaUploadCipher(QByteArray key);

    QByteArray key_;
};

} // namespace zv
