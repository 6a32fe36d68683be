#pragma once

#include "core/matrix/presence/presence_presentation.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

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

signals:
    // A presentation of the user was just published; read it with cached().
    void changed(const QString& userId);
};

// Owns the presence repository of the current client: replaced on sign-in and account switch, dropped on
// sign-out. `revision` changes with every replacement.
class MatrixPresenceSession : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual MatrixPresenceRepository* repository() const = 0;
    virtual int revision() const = 0;

signals:
    void changed();
};

// The members a room is known to have joined. `complete` when the full member list was loaded.
struct RoomMembersSnapshot
{
    QStringList joinedUserIds;
    int joinedCount = 0;
    bool complete = false;

    friend bool operator==(const RoomMembersSnapshot&, const RoomMembersSnapshot&) = default;
};

// The member snapshots of the current client's rooms, kept by the sync services.
class RoomMembersSnapshotStore : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The cached snapshot, a partial one from the locally known members, or nothing for an unknown room.
    virtual std::optional<RoomMembersSnapshot> peek(const QString& roomId) const = 0;
    // Loads the room's full member list (when missing or stale) and yields the complete snapshot.
    virtual QCoro::Task<RoomMembersSnapshot> ensureFullMembers(QString roomId) = 0;

signals:
    // Some snapshot changed.
    void changed();
};

} // namespace zv
