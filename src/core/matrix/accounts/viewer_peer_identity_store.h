#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace zv {

namespace platform {
class PreferencesService;
}

// The last good name and picture the signed-in user (the viewer) saw for another user (a peer).
struct ViewerPeerIdentity
{
    QString userId;
    QString displayName;
    std::optional<QString> avatarUrl;
    qint64 lastSeenMs = 0; // when the identity last changed, milliseconds since the epoch

    // "user_id" and "display_name" in their text form ("" when missing), "avatar_url" in its text form when
    // present, "last_seen_ms" any number truncated (0 when missing). Throws when "last_seen_ms" is not a
    // number or the value is not an object.
    static ViewerPeerIdentity fromJson(const nlohmann::json& json);
    // "avatar_url" only when it is not empty.
    nlohmann::json toJson() const;

    bool operator==(const ViewerPeerIdentity&) const = default;
};

// Remembers, per viewer, the identities of peers that rooms, profiles and the directory showed, so that
// names and pictures are there at once on the next start. Kept in memory for lookups and stored per viewer
// in the preferences store under "zidirera_viewer_peer_identities_v1_" and the viewer id (every character
// other than an ASCII letter, digit or underscore as "_"), as one JSON object from peer id to identity.
// Nothing here reports an error: unreadable stored text reads as nothing, failed saves are dropped and
// retried with the next change. Main thread only.
class ViewerPeerIdentityStore
{
public:
    // The process-wide store over the registered preferences service.
    static ViewerPeerIdentityStore& instance();

    // Over the given preferences service; null means the registered one, looked up at each use.
    explicit ViewerPeerIdentityStore(std::shared_ptr<platform::PreferencesService> preferences = nullptr);
    ViewerPeerIdentityStore(const ViewerPeerIdentityStore&) = delete;
    ViewerPeerIdentityStore& operator=(const ViewerPeerIdentityStore&) = delete;

    static QString storageKeyFor(const QString& viewerId);

    // Makes the store hold the viewer's identities: a blank id empties it (as resetMemory does); the viewer
    // already loaded is kept as it is; another viewer's stored identities are read (the preferences store
    // answers at once, so a load is never left pending). Stored entries with an empty user id or a raw or
    // invalid name are skipped.
    QCoro::Task<void> loadForViewer(std::optional<QString> viewerId);
    // The remembered identity; nothing for a missing or empty id.
    std::optional<ViewerPeerIdentity> get(const std::optional<QString>& peerUserId) const;
    // Records a good identity and schedules a save on the event loop. Ignored for an empty user id or a raw or
    // invalid name; a name is stored trimmed; without an avatar the one remembered earlier is kept; an
    // identity equal to the remembered one changes nothing and saves nothing.
    void remember(const std::optional<QString>& avatarUrl, const std::optional<QString>& displayName,
        const QString& peerUserId);
    // Forgets the identities and the viewer in memory; the stored identities stay.
    void resetMemory();

    const std::optional<QString>& viewerId() const { return viewerId_; }
    // Moves whenever the identities in memory change (a load, a new identity, a reset).
    quint64 revision() const { return revision_; }

private:
    void readStored(const QString& viewerId);
    void scheduleSave();

    std::shared_ptr<platform::PreferencesService> preferences_;
    QHash<QString, ViewerPeerIdentity> identities_;
    std::optional<QString> viewerId_;
    bool loaded_ = false;
    quint64 revision_ = 0;
    // The viewer whose save is waiting on the event loop: many changes in a row (a directory of thousands met at
    // once) make one save, not one full write each.
    std::optional<QString> pendingSaveViewer_;
    // Scheduled saves run in this context, so none runs after the store is gone.
    QObject saveContext_;
};

} // namespace zv
