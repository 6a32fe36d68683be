#pragma once

#include <nlohmann/json.hpp>

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv::platform::prefs {
class Preferences;
}

namespace zv {

// What the client has already decrypted, kept in memory only: the plain body of an encrypted message by event
// id (at most 500, oldest inserted first out) and the newest messages of recently shown rooms as snapshot
// records (at most 20 rooms of at most 80 records). A reopened room shows its recent messages, and previews
// show text, before the library has decrypted anything again.
//
// Nothing is ever written to disk. Every entry is keyed "<user prefix>:<id>" so that one account never reads
// another's: the prefix is the signed-in user id (the resolver's answer first, else the Matrix service's
// client) with every character other than an ASCII letter, digit or underscore made "_", else "global".
// On creation the store deletes the plain-text entries that earlier builds kept in the preferences store.
//
// Main thread only; no operation throws.
class LocalDecryptedMessageStore
{
public:
    using Record = nlohmann::ordered_json;
    static constexpr int kMaxBodies = 500;
    static constexpr int kMaxRooms = 20;
    static constexpr int kMaxSnapshotMessages = 80;

    // The process-wide store, created on first use (which starts the legacy purge).
    static LocalDecryptedMessageStore& instance();

    // Preferences to purge legacy entries from; a factory that gives none (or throws) skips the purge.
    using PreferencesFactory = std::function<std::unique_ptr<platform::prefs::Preferences>()>;
    explicit LocalDecryptedMessageStore(PreferencesFactory preferences = {});

    // Answers the signed-in user id ahead of the Matrix service; empty text means "ask the service".
    static void setCurrentUserIdResolver(std::function<QString()> resolver);

    std::optional<QString> getDecryptedBody(const QString& eventId) const;
    void saveDecryptedBody(const QString& eventId, const QString& body);
    void removeDecryptedBody(const QString& eventId);

    // Newest first, as saved; empty when nothing is kept for the room.
    std::vector<Record> getRoomMessagesSnapshot(const QString& roomId) const;
    // Keeps the first 80 records with the time of saving; an empty list leaves the room's snapshot alone.
    void saveRoomMessagesSnapshot(const QString& roomId, const std::vector<Record>& messages);

    void clearMemoryCache();
    // Forgets the user's entries in memory and deletes its legacy preference keys.
    void clearUserStore(const QString& userId);
    // clearMemoryCache, then the legacy purge.
    void clearAll();

    // Whether a text may not be kept as a body (empty, or one of the decryption-failure phrases).
    static bool isUndecrypted(const QString& text);
    // The user id with every character other than an ASCII letter, digit or underscore made "_".
    static QString sanitizeUserId(const QString& userId);

    int bodyCountForTest() const { return int(bodyOrder_.size()); }
    int roomCountForTest() const { return int(roomOrder_.size()); }

    // Deletes every preference key of the legacy plain-text stores; errors end it silently.
    void purgeLegacyPlaintextStorage();

private:
    QString scopedKey(const QString& id) const;
    std::unique_ptr<platform::prefs::Preferences> openPreferences() const;

    PreferencesFactory preferences_;
    // Insertion order is kept apart from the maps so that eviction takes the oldest inserted entry.
    QHash<QString, QString> bodies_;
    QStringList bodyOrder_;
    QHash<QString, Record> roomSnapshots_;
    QStringList roomOrder_;
};

} // namespace zv
