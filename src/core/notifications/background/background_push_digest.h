#pragma once

#include "core/notifications/background/notification_hashes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace zv {

namespace platform {
class PreferencesService;
}

// One event of the digest: its room and when its push was recorded.
struct DigestEntry
{
    QString eventId;
    QString roomId;
    qint64 recordedAtMs = 0;

    bool operator==(const DigestEntry&) const = default;
};

// What the background summary card says: how many events, from which rooms, and its text.
struct BackgroundPushSummary
{
    int eventCount = 0;
    QStringList roomIds;
    QString text;

    bool operator==(const BackgroundPushSummary&) const = default;
};

// The events the background summary card covers, kept in the preferences store under
// "vanu_background_push_digest_v1" so that the background push context counts them across pushes and the main
// context takes events out when it shows or reads them. Both contexts write the one value: every operation reads
// the file afresh, and every read-modify-write runs under a lock file both contexts take, so neither context
// writes back a stale copy over what the other recorded. No operation throws.
class BackgroundPushDigest
{
public:
    static inline const QString kKey = QStringLiteral("vanu_background_push_digest_v1");
    static constexpr qint64 kMaxAgeMs = 7'200'000; // 2 hours
    static constexpr int kMaxEntries = 50;

    explicit BackgroundPushDigest(std::shared_ptr<platform::PreferencesService> preferences,
        NotificationClock clock = systemNowMs);
    ~BackgroundPushDigest();
    BackgroundPushDigest(const BackgroundPushDigest&) = delete;
    BackgroundPushDigest& operator=(const BackgroundPushDigest&) = delete;

    std::optional<BackgroundPushSummary> record(const QString& eventId, const QString& roomId);
    // record() for the events of a burst in one read-modify-write, in their order (the last is the newest);
    // recordedAtMs is ignored. `earlier`, when given, is how many events the digest held besides them.
    std::optional<BackgroundPushSummary> recordAll(const QList<DigestEntry>& events, int* earlier = nullptr);
    bool containsEvent(const QString& roomId, const QString& eventId);
    std::optional<BackgroundPushSummary> clearEvent(const QString& roomId, const QString& eventId);
    std::optional<BackgroundPushSummary> clearRoom(const QString& roomId);
    bool isOnlyEvent(const QString& roomId, const QString& eventId);
    void clear();

    static BackgroundPushSummary summarize(const QList<DigestEntry>& entries);
    // An empty digest for anything but a JSON object; members without a non-empty "r" or an integer "t" skipped.
    static QList<DigestEntry> decodeEntries(const std::string& stored);
    static std::string encodeEntries(const QList<DigestEntry>& entries);
    // Entries at most two hours old (future ones kept), newest first, at most 50.
    static QList<DigestEntry> pruneEntries(QList<DigestEntry> entries, qint64 nowMs);

private:
    class Lock;
    QList<DigestEntry> readFresh() const;
    bool write(const QList<DigestEntry>& entries);
    QString lockPath() const;
    // The lock file, opened on first use and kept open; -1 when it cannot be opened.
    int lockDescriptor();

    std::shared_ptr<platform::PreferencesService> preferences_;
    NotificationClock clock_;
    int lockFd_ = -1;
};

} // namespace zv
