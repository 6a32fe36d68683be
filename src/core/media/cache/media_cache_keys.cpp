#include "core/media/cache/media_cache_keys.h"

#include "core/media/media_upload_cipher.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/sha256.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

namespace crypto = platform::crypto;

MediaCacheKeys::MediaCacheKeys(platform::SecureStore secrets)
    : secrets_(std::move(secrets))
{
}

MediaCacheKeys::MediaCacheKeys(platform::SecureStore secrets, QString entryPrefix)
    : secrets_(std::move(secrets)), prefix_(std::move(entryPrefix))
{
}

QString MediaCacheKeys::entryName(const QString& userId)
{
    return QString::fromLatin1(kEntryPrefix) + QString::fromLatin1(crypto::sha256(userId.toUtf8()).toHex());
}

QString MediaCacheKeys::entryNameOf(const QString& userId) const
{
    return prefix_ + QString::fromLatin1(crypto::sha256(userId.toUtf8()).toHex());
}

QCoro::Task<QByteArray> MediaCacheKeys::keyFor(QString userId)
{
    if (const auto known = known_.constFind(userId); known != known_.constEnd())
        co_return *known;
    auto reading = reading_.value(userId);
    if (!reading.isValid()) {
        // Registered before the read starts, so that a read failing at once finds (and removes) its entry.
        reading_.insert(userId, {});
        reading = platform::async::SharedTask<QByteArray>(readOrCreate(userId));
        if (auto entry = reading_.find(userId); entry != reading_.end() && !entry->isValid())
            *entry = reading;
    }
    QByteArray key = co_await reading;
    co_return key;
}

QCoro::Task<QByteArray> MediaCacheKeys::readOrCreate(QString userId)
{
    const QString entry = entryNameOf(userId);
    const platform::SecureStore secrets = secrets_;
    QByteArray key;
    try {
        auto reading = secrets.read(entry);
        std::optional<QByteArray> stored = co_await std::move(reading);
        if (stored) {
            const auto decoded = crypto::decodeBase64Url(*stored);
            if (decoded && decoded->size() == MediaUploadCipher::kKeySize)
                key = *decoded;
            else
                qDebug().noquote() << u"⚠️ [LocalMediaCacheService] The stored cache key is malformed; a new one replaces it"_s;
        }
        if (key.isEmpty()) {
            QByteArray made = MediaUploadCipher::generateKeyBytes();
            auto writing = secrets.write(entry, crypto::encodeBase64Url(made));
            co_await std::move(writing);
            key = std::move(made);
        }
    } catch (...) {
        reading_.remove(userId);
        throw;
    }
    // Only a read that is still the current one is remembered: a removal meanwhile forgot it.
    if (reading_.contains(userId)) {
        reading_.remove(userId);
        known_.insert(userId, key);
    }
    co_return key;
}

QCoro::Task<void> MediaCacheKeys::remove(QString userId)
{
    known_.remove(userId);
    reading_.remove(userId);
    const platform::SecureStore secrets = secrets_;
    const QString entry = entryNameOf(userId);
    try {
        auto removing = secrets.remove(entry);
        co_await std::move(removing);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ [LocalMediaCacheService] The cache key could not be removed: "_s
                + QString::fromUtf8(error.what());
    }
}

QCoro::Task<void> MediaCacheKeys::removeAll()
{
    known_.clear();
    reading_.clear();
    const platform::SecureStore secrets = secrets_;
    try {
        auto listing = secrets.listKeys(prefix_);
        QStringList entries = co_await std::move(listing);
        for (const QString& entry : entries) {
            auto removing = secrets.remove(entry);
            co_await std::move(removing);
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ [LocalMediaCacheService] The cache keys could not be removed: "_s
                + QString::fromUtf8(error.what());
    }
}

} // namespace zv
