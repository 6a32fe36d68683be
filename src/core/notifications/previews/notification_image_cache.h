#pragma once

#include "platform/async/shared_task.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zv {

// What one fetch of a notification picture came to: the bytes; a failure that suppresses new attempts for
// ten minutes; or nothing at all (the account changed meanwhile: nothing is stored, nothing is marked).
struct NotificationImageFetch
{
    std::optional<QByteArray> bytes;
    bool failed = false;

    static NotificationImageFetch failure() { return {std::nullopt, true}; }
};

// The memory cache behind notification pictures, keyed "<account id>|<item>": at most `maxEntries` pictures
// (the oldest insertion goes first), failure marks that hold for ten minutes, one fetch at a time per key, and
// a generation that every clear advances so that fetches already running store nothing. Main thread only.
class NotificationImageCache
{
public:
    using Fetch = std::function<QCoro::Task<NotificationImageFetch>()>;
    using Clock = std::function<QDateTime()>;

    static constexpr qint64 kFailureHoldSeconds = 600;

    NotificationImageCache(int maxEntries, std::optional<int> maxFailures, Clock clock = {});

    static QString keyOf(const QString& accountId, const QString& item);

    std::optional<QByteArray> peek(const QString& key) const;
    // The cached picture, else nothing while a failure mark holds, else the running fetch's result or a new
    // fetch's.
    QCoro::Task<std::optional<QByteArray>> resolve(QString key, Fetch fetch);
    // Drops the pictures and failure marks of one account, or of every account for an empty id.
    void clear(const QString& accountId = {});
    quint64 generation() const { return generation_; }

    void store(const QString& key, const QByteArray& bytes);

private:
    QCoro::Task<std::optional<QByteArray>> run(QString key, Fetch fetch);
    void markFailure(const QString& key);

    int maxEntries_;
    std::optional<int> maxFailures_;
    Clock clock_;
    QHash<QString, QByteArray> entries_;
    QStringList order_;
    QHash<QString, QDateTime> failures_;
    QStringList failureOrder_;
    QHash<QString, platform::async::SharedTask<std::optional<QByteArray>>> inFlight_;
    quint64 generation_ = 0;
};

} // namespace zv
