#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace zv {

// The process-wide cache of media bytes (decrypted attachments), kept in memory only: nothing of it is
// written to disk, so no attachment of an encrypted room lands there in the clear. Entries are scoped by user
// and keyed by event id; at most kMemoryEntries are kept, the least recently used going first. Loads of one
// key by one user share a single run of their loader. Main thread only.
class LocalMediaCacheService
{
public:
    static constexpr int kMemoryEntries = 150;

    using Loader = std::function<QCoro::Task<std::optional<QByteArray>>()>;

    LocalMediaCacheService();
    ~LocalMediaCacheService();
    LocalMediaCacheService(const LocalMediaCacheService&) = delete;
    LocalMediaCacheService& operator=(const LocalMediaCacheService&) = delete;

    static LocalMediaCacheService& instance();

    // The bytes under the key for that user; none when missing or when the key is empty.
    std::optional<QByteArray> getMediaBytes(const QString& key, const QString& userId);
    // The bytes held in memory for the event id in the user's scope; none for an empty id.
    std::optional<QByteArray> getMemoryMedia(const QString& eventId, const QString& userId);
    // Keeps non-empty bytes under the key for the user.
    void saveMediaBytes(const QString& key, const QByteArray& bytes, const QString& userId);
    // Empty key: none. Cached bytes when present. Otherwise runs the loader once per user and key (concurrent
    // callers share its outcome), keeps a non-empty result and returns it. A loader failure forgets the run (the
    // next call tries again) and reaches every waiting caller.
    QCoro::Task<std::optional<QByteArray>> loadWithDeduplication(QString key, QString userId, Loader loader);
    // Empties the memory and forgets the loads running (their callers still get their outcome).
    void resetMemoryCache();

    // Entries held now (diagnostics).
    int memoryEntryCount() const;

private:
    struct State;
    static QCoro::Task<std::optional<QByteArray>> runLoader(std::weak_ptr<State> weakState, QString scoped,
        quint64 runId, Loader loader);

    std::shared_ptr<State> state_;
};

} // namespace zv
