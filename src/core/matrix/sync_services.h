#pragma once

#include "core/matrix/presence/presence_presentation.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace matrix {
class Client;
}

namespace zv {

// One listener of a user's presence values: `presence` carries every value stored for the user from the
// moment of the `watch` call, `ended` tells that the repository was cleared (no value follows). Destroying the
// watch cancels it; the user stops counting as watched once its last watch is gone.
class PresenceWatch : public QObject
{
    Q_OBJECT

public:
    explicit PresenceWatch(std::function<void(PresenceWatch*)> release) : release_(std::move(release)) {}
    ~PresenceWatch() override
    {
        if (release_)
            release_(this);
    }
    // The repository no longer holds this listener.
    void detach() { release_ = nullptr; }

signals:
    void presence(const zv::PresencePresentation& presentation);
    void ended();

private:
    std::function<void(PresenceWatch*)> release_;
};

// The presences of the users the current client asks about. Implemented by the sync and presence services;
// providers only read it and follow its change feed.
class MatrixPresenceRepository : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The presentation last published for the user; no fetch.
    virtual std::optional<PresencePresentation> cached(const QString& userId) const = 0;
    // Whether the user's presence was fetched less than 90 s ago.
    virtual bool isFresh(const QString& userId) const = 0;
    // Queues a fetch unless the entry is fresh or a fetch for it is queued or running; returns at once.
    virtual void prefetch(const QString& userId) = 0;
    // The fresh cached presentation, else the result of a fetch; never fails (unknown with a reason instead).
    virtual QCoro::Task<PresencePresentation> refresh(QString userId, bool force = false) = 0;
    // Fetches again, forced, every user that has a watch; at most one run at a time and one start per 30 s.
    virtual QCoro::Task<void> refreshWatched() = 0;
    // The values of the user from now on (the stored one, if any, right after the call); never fetches.
    virtual std::unique_ptr<PresenceWatch> watch(const QString& userId) = 0;
    // Stores a presentation that arrived by other means (the sync); the user counts as fresh.
    virtual void ingest(const QString& userId, const PresencePresentation& presentation) = 0;
    // Forgets every value, fetch and queued user, and ends every watch.
    virtual void clear() = 0;

signals:
    // A presentation of the user was just published; read it with cached().
    void changed(const QString& userId);
};

// Owns the presence repository of the current client: bound to a client when its sync starts, dropped on
// sign-out, account switch and before a new sign-in. `revision` changes with every replacement and drop.
// One per Matrix service, which owns it.
class MatrixPresenceSession : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual MatrixPresenceRepository* repository() const = 0;
    virtual int revision() const = 0;
    // Drops the repository and its subscription to the old client's presence feed; bumps the revision.
    virtual void reset() = 0;
    // Binds the repository of this client to the client's presence events and to the application coming back
    // to the front (the watched users are fetched again then).
    virtual void attachSync(matrix::Client* client) = 0;

signals:
    void changed();
};

// A direct-chat peer's name and picture as a room's member state gives them.
struct DirectPeerProfile
{
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;

    // Whether the display name is one worth showing (not missing, blank or a raw Matrix id).
    bool hasUsableDisplayName() const;

    friend bool operator==(const DirectPeerProfile&, const DirectPeerProfile&) = default;
};

// The profile's display name, as stored, when it is usable; otherwise the fallback.
QString directPeerProfileDisplayName(const std::optional<DirectPeerProfile>& profile, const QString& fallback);

// The display names and pictures of direct-chat peers known for the current client. Implemented by the sync
// and presence services.
class DirectPeerProfileRepository : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The stored usable profile of the user id (used as given); never fetches.
    virtual std::optional<DirectPeerProfile> cached(const QString& userId) const = 0;
    // The usable profile of a peer whose row became visible: the stored one, else a lookup (newest first, at
    // most 4 at once) unless offline or the peer's last lookup gave no usable name less than 60 s ago. The
    // empty profile when nothing usable is or can be known now.
    virtual QCoro::Task<DirectPeerProfile> requestVisible(QString userId) = 0;
    // Forgets every profile and block; waiting requests complete with the empty profile.
    virtual void clear() = 0;

    // A member identity the room list read from a direct chat: an unusable id is ignored; otherwise the id's
    // retry block is cleared, the profile stored when its display name is usable, and the listeners told.
    // Nothing in a repository that keeps no member identities.
    virtual void ingestMemberIdentity(const QString& userId, const DirectPeerProfile& profile)
    {
        Q_UNUSED(userId);
        Q_UNUSED(profile);
    }

signals:
    // Its cache of peer profiles changed.
    void changed();
};

// Owns the direct-peer profile repository of the current client, like MatrixPresenceSession.
class DirectPeerProfileSession : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual DirectPeerProfileRepository* repository() const = 0;
    virtual int revision() const = 0;
    // Clears and drops the repository of the old client; bumps the revision.
    virtual void reset() = 0;
    // The repository of this client, replacing (and clearing) the one of another client.
    virtual DirectPeerProfileRepository* repositoryFor(matrix::Client* client) = 0;

signals:
    void changed();
};

} // namespace zv
