#pragma once

#include "core/media/media_upload_cipher.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

namespace zv {

// AES-256-GCM over the receipt history, sealing and opening on a background thread: the key and the data
// are handed over as copies and the result comes back by value, so the main thread shares nothing with it.
class NativeReceiptCipher
{
public:
    // A new nonce for every seal.
    QCoro::Task<MediaUploadSealed> seal(QByteArray plaintext) const;
    // Throws DraftUnavailable when the nonce is not 12 bytes long or authentication fails.
    QCoro::Task<QByteArray> open(MediaUploadSealed sealed) const;

private:
    friend NativeReceiptCipher createReceiptCipher(const QByteArray& keyBytes);
    explicit NativeReceiptCipher(QByteArray keyBytes);

    QByteArray key_;
};

// A cipher over a copy of the key; throws MediaUploadKeyError unless the key is exactly 32 bytes.
NativeReceiptCipher createReceiptCipher(const QByteArray& keyBytes);

} // namespace zv
