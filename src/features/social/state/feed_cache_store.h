#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class MediaCacheKeys;

// Where the feed keeps an account's posts, comments and stories between runs: one document per key (the
// per-account key of the feed, such as "qvr_social_posts_cache_v5__a_srv"). The documents hold the text of
// friends-wall and private posts, so they are never written in the clear.
class FeedCacheStore
{
public:
    // Makes the document's bytes; called off the UI thread, on copies the caller captured.
    using DocumentBuilder = std::function<QByteArray()>;

    virtual ~FeedCacheStore() = default;

    // The document stored under the key for that user; none when nothing is stored or it does not open.
    // Never throws.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString userId, QString key) = 0;
    // Builds and stores the document off the UI thread. Writes of one key coalesce: while one is under way only
    // the latest waiting document is written next, and every caller completes once its document, or a later
    // one of the same key, is on disk (or failed). Never throws.
    virtual QCoro::Task<void> write(QString userId, QString key, DocumentBuilder build) = 0;
    // Deletes the document; never throws.
    virtual QCoro::Task<void> remove(QString userId, QString key) = 0;
};

// The feed caches as sealed files under "<documents>/vanu_feed_cache", one account folder each, laid out and
// sealed as the media cache's files are (AES-256-GCM under the account's key in the secure store, kept under
// its own entry prefix, bound to the key name, written under a temporary name and then renamed). A file that
// does not open counts as absent (and is deleted).
class SealedFeedCacheStore final : public FeedCacheStore
{
public:
    static constexpr const char* kFolderName = "vanu_feed_cache";
    static constexpr const char* kKeyEntryPrefix = "vanu_social_feed_cache_key_";

    // An empty folder means "<application data>/vanu_feed_cache"; null keys mean the registered secure store.
    explicit SealedFeedCacheStore(QString folder = {}, std::shared_ptr<MediaCacheKeys> keys = nullptr);
    ~SealedFeedCacheStore() override;

    QCoro::Task<std::optional<QByteArray>> read(QString userId, QString key) override;
    QCoro::Task<void> write(QString userId, QString key, DocumentBuilder build) override;
    QCoro::Task<void> remove(QString userId, QString key) override;

    const QString& folder() const { return folder_; }

private:
    struct Writes;
    QCoro::Task<void> runWrites(QString key);

    QString folder_;
    std::shared_ptr<MediaCacheKeys> keys_;
    std::shared_ptr<Writes> writes_;
};

} // namespace zv
