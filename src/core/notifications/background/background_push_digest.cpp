#include "core/notifications/background/background_push_digest.h"

#include "platform/prefs/preferences.h"
#include "platform/services/preferences_service.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <nlohmann/json.hpp>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// Milliseconds that QDateTime can still represent; a stored time beyond it counts as a decoding error.
constexpr qint64 kMaxRepresentableMs = 8'640'000'000'000'000LL;

} // namespace

// The lock both contexts take around a read-modify-write of the digest: an advisory lock (flock) on a file beside
// the preferences file. Each digest keeps its own open file, so the lock holds between threads of this process as
// between processes. When the file cannot be opened the work goes on unlocked rather than losing the push.
class BackgroundPushDigest::Lock
{
public:
    explicit Lock(BackgroundPushDigest& digest) : fd_(digest.lockDescriptor())
    {
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0)
            fd_ = -1;
    }
    ~Lock()
    {
        if (fd_ >= 0)
            ::flock(fd_, LOCK_UN);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int fd_;
};

BackgroundPushDigest::BackgroundPushDigest(std::shared_ptr<platform::PreferencesService> preferences,
    NotificationClock clock)
    : preferences_(std::move(preferences))
    , clock_(std::move(clock))
{
}

BackgroundPushDigest::~BackgroundPushDigest()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString BackgroundPushDigest::lockPath() const
{
    const QFileInfo file(preferences_->filePath());
    return file.absoluteDir().filePath(u"vanu_background_push_digest.lock"_s);
}

int BackgroundPushDigest::lockDescriptor()
{
    if (lockFd_ < 0)
        lockFd_ = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return lockFd_;
}

QList<DigestEntry> BackgroundPushDigest::decodeEntries(const std::string& stored)
{
    QList<DigestEntry> entries;
    if (stored.empty())
        return entries;
    try {
        const auto json = nlohmann::ordered_json::parse(stored);
        if (!json.is_object())
            return entries;
        for (const auto& [eventId, value] : json.items()) {
            if (!value.is_object())
                continue;
            const auto room = value.find("r");
            const auto time = value.find("t");
            if (room == value.end() || !room->is_string() || room->get<std::string>().empty())
                continue;
            if (time == value.end() || !time->is_number_integer())
                continue;
            const qint64 ms = time->get<qint64>();
            if (ms > kMaxRepresentableMs || ms < -kMaxRepresentableMs)
                return {};
            entries.append(DigestEntry{QString::fromStdString(eventId), QString::fromStdString(room->get<std::string>()),
                ms});
        }
    } catch (const std::exception&) {
        return {};
    }
    return entries;
}

std::string BackgroundPushDigest::encodeEntries(const QList<DigestEntry>& entries)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const DigestEntry& entry : entries)
        json[entry.eventId.toStdString()] = {{"r", entry.roomId.toStdString()}, {"t", entry.recordedAtMs}};
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

QList<DigestEntry> BackgroundPushDigest::pruneEntries(QList<DigestEntry> entries, qint64 nowMs)
{
    entries.removeIf([nowMs](const DigestEntry& entry) { return nowMs - entry.recordedAtMs > kMaxAgeMs; });
    std::stable_sort(entries.begin(), entries.end(),
        [](const DigestEntry& a, const DigestEntry& b) { return a.recordedAtMs > b.recordedAtMs; });
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);
    return entries;
}

BackgroundPushSummary BackgroundPushDigest::summarize(const QList<DigestEntry>& entries)
{
    BackgroundPushSummary summary;
    summary.eventCount = int(entries.size());
    for (const DigestEntry& entry : entries) {
        if (!summary.roomIds.contains(entry.roomId))
            summary.roomIds.append(entry.roomId);
    }
    if (summary.eventCount <= 1)
        summary.text = u"Bạn có tin nhắn mới"_s;
    else if (summary.roomIds.size() > 1)
        summary.text = u"%1 tin nhắn mới trong %2 cuộc trò chuyện"_s.arg(summary.eventCount).arg(summary.roomIds.size());
    else
        summary.text = u"%1 tin nhắn mới"_s.arg(summary.eventCount);
    return summary;
}

QList<DigestEntry> BackgroundPushDigest::readFresh() const
{
    const platform::prefs::Preferences preferences(preferences_);
    return decodeEntries(preferences.getRawString(kKey, {}, platform::prefs::Preferences::Read::Fresh));
}

bool BackgroundPushDigest::write(const QList<DigestEntry>& entries)
{
    if (entries.isEmpty())
        return preferences_->remove(kKey);
    return platform::prefs::Preferences(preferences_).setRawString(kKey, encodeEntries(entries));
}

std::optional<BackgroundPushSummary> BackgroundPushDigest::record(const QString& eventId, const QString& roomId)
{
    return recordAll({DigestEntry{eventId, roomId, 0}});
}

std::optional<BackgroundPushSummary> BackgroundPushDigest::recordAll(const QList<DigestEntry>& events, int* earlier)
{
    if (earlier)
        *earlier = 0;
    const qint64 now = clock_();
    QList<DigestEntry> added;
    for (const DigestEntry& event : events) {
        if (event.eventId.isEmpty() || event.roomId.isEmpty())
            continue;
        added.removeIf([&event](const DigestEntry& entry) { return entry.eventId == event.eventId; });
        added.append(DigestEntry{event.eventId, event.roomId, now});
    }
    if (added.isEmpty())
        return std::nullopt;
    // What the digest says when it cannot be written: this burst alone.
    const auto alone = [&added] {
        QList<DigestEntry> newestFirst(added.crbegin(), added.crend());
        return summarize(pruneEntries(std::move(newestFirst), 0));
    };
    try {
        Lock lock(*this);
        QList<DigestEntry> entries = readFresh();
        entries.removeIf([&added](const DigestEntry& entry) {
            return std::any_of(added.cbegin(), added.cend(),
                [&entry](const DigestEntry& event) { return event.eventId == entry.eventId; });
        });
        if (earlier) {
            *earlier = int(std::count_if(entries.cbegin(), entries.cend(),
                [now](const DigestEntry& entry) { return now - entry.recordedAtMs <= kMaxAgeMs; }));
        }
        // The newest first, as if each had been recorded on its own in turn.
        for (const DigestEntry& event : added)
            entries.prepend(event);
        entries = pruneEntries(std::move(entries), now);
        if (!write(entries)) {
            if (earlier)
                *earlier = 0;
            return alone();
        }
        return summarize(entries);
    } catch (const std::exception&) {
        if (earlier)
            *earlier = 0;
        return alone();
    }
}

bool BackgroundPushDigest::containsEvent(const QString& roomId, const QString& eventId)
{
    if (roomId.isEmpty() || eventId.isEmpty())
        return false;
    try {
        const QList<DigestEntry> entries = readFresh();
        return std::any_of(entries.begin(), entries.end(),
            [&](const DigestEntry& entry) { return entry.eventId == eventId && entry.roomId == roomId; });
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<BackgroundPushSummary> BackgroundPushDigest::clearEvent(const QString& roomId, const QString& eventId)
{
    if (roomId.isEmpty() || eventId.isEmpty())
        return std::nullopt;
    try {
        Lock lock(*this);
        QList<DigestEntry> entries = readFresh();
        entries.removeIf(
            [&](const DigestEntry& entry) { return entry.eventId == eventId && entry.roomId == roomId; });
        entries = pruneEntries(std::move(entries), clock_());
        write(entries);
        if (entries.isEmpty())
            return std::nullopt;
        return summarize(entries);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<BackgroundPushSummary> BackgroundPushDigest::clearRoom(const QString& roomId)
{
    if (roomId.isEmpty())
        return std::nullopt;
    try {
        Lock lock(*this);
        QList<DigestEntry> entries = readFresh();
        entries.removeIf([&](const DigestEntry& entry) { return entry.roomId == roomId; });
        write(entries);
        if (entries.isEmpty())
            return std::nullopt;
        return summarize(entries);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool BackgroundPushDigest::isOnlyEvent(const QString& roomId, const QString& eventId)
{
    try {
        const QList<DigestEntry> entries = pruneEntries(readFresh(), clock_());
        return entries.size() == 1 && entries.first().eventId == eventId && entries.first().roomId == roomId;
    } catch (const std::exception&) {
        return false;
    }
}

void BackgroundPushDigest::clear()
{
    try {
        Lock lock(*this);
        preferences_->remove(kKey);
    } catch (const std::exception&) {
    }
}

} // namespace zv
