#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace zv {

namespace platform {
class PreferencesService;
}

// When the user last opened (or marked read) each thread on this machine, per Matrix user, in the preferences
// store: under storageKeyForUser(user), a JSON object from thread root event id to milliseconds since the epoch.
// A marker never moves back. Failures of the store are swallowed: the marker simply stays as it was. Every call
// reads (and a write rewrites) the user's whole entry, so the object holds no state of its own. Main thread only.
class ThreadReadMarkerStore
{
public:
    // Over the given store; without one, the process-wide preferences service.
    explicit ThreadReadMarkerStore(std::shared_ptr<platform::PreferencesService> preferences = nullptr);

    static ThreadReadMarkerStore& instance();

    // Records the time unless an equal or later one is stored; nothing for a blank user or root.
    void markOpened(const QString& threadRootEventId, const QDateTime& openedAt, const QString& userId);
    // The stored time in local time, or none.
    std::optional<QDateTime> getOpenedAt(const QString& threadRootEventId, const QString& userId) const;
    // Deletes the user's entry (sign-out).
    void clearForUser(const QString& userId);

    // "vanu_thread_last_opened_" + base64url (with padding) of the UTF-8 of the trimmed user id. Ids are encoded
    // byte for byte, so ids that differ in letter case never share an entry.
    static QString storageKeyForUser(const QString& userId);

private:
    std::shared_ptr<platform::PreferencesService> preferences() const;
    // The user's entry: only members with a non-blank key and a numeric value, truncated toward zero.
    QHash<QString, qint64> load(const platform::PreferencesService& store, const QString& key) const;

    std::shared_ptr<platform::PreferencesService> preferences_;
};

} // namespace zv
