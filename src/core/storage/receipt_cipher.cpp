#include "core/storage/receipt_cipher.h"

#include "core/storage/draft_owner.h"
#include "platform/async/background.h"

#include <optional>

namespace zv {

NativeReceiptCipher::NativeReceiptCipher(QByteArray keyBytes)
    : key_(std::move(keyBytes))
{
}

NativeReceiptCipher createReceiptCipher(const QByteArray& keyBytes)
{
    // Refuses a wrong length here, on the caller's thread, rather than later in the background.
    MediaUploadCipher::fromKeyBytes(keyBytes);
    return NativeReceiptCipher(QByteArray(keyBytes.constData(), keyBytes.size()));
}

QCoro::Task<MediaUploadSealed> NativeReceiptCipher::seal(QByteArray plaintext) const
{
    // Made before it is awaited: GCC 12 mishandles lambdas written inside a co_await expression.
    auto sealing = platform::async::runInBackground(
        [](QByteArray key, QByteArray data) { return MediaUploadCipher::fromKeyBytes(key).seal(data); }, key_,
        std::move(plaintext));
    co_return co_await std::move(sealing);
}

QCoro::Task<QByteArray> NativeReceiptCipher::open(MediaUploadSealed sealed) const
{
    auto opening = platform::async::runInBackground(
        [](QByteArray key, MediaUploadSealed data) { return MediaUploadCipher::fromKeyBytes(key).open(data); },
        key_, std::move(sealed));
    const std::optional<QByteArray> opened = co_await std::move(opening);
    if (!opened)
        throw DraftUnavailable();
    co_return *opened;
}

} // namespace zv
