#pragma once

#include "platform/matrix/membership.h"
#include "platform/matrix/model/member.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace matrix {
class Room;
}

namespace zv {

// One member of a room as a snapshot lists it.
struct RoomMemberEntry
{
    QString userId;
    matrix::Membership membership = matrix::Membership::Join;

    friend bool operator==(const RoomMemberEntry&, const RoomMemberEntry&) = default;
};

// The members of a room at one time. `complete` when built from the full member list loaded from the
// server, else a partial view of the members the client holds locally.
struct RoomMembersSnapshot
{
    // The joined entries' user ids in entry order, and their number.
    QStringList joinedUserIds;
    int joinedCount = 0;
    bool complete = false;
    std::vector<RoomMemberEntry> entries;
    QDateTime takenAt;

    friend bool operator==(const RoomMembersSnapshot&, const RoomMembersSnapshot&) = default;

    static RoomMembersSnapshot of(std::vector<RoomMemberEntry> entries, QDateTime takenAt, bool complete)
    {
        RoomMembersSnapshot snapshot;
        for (const RoomMemberEntry& entry : entries) {
            if (entry.membership == matrix::Membership::Join)
                snapshot.joinedUserIds.append(entry.userId);
        }
        snapshot.joinedCount = static_cast<int>(snapshot.joinedUserIds.size());
        snapshot.entries = std::move(entries);
        snapshot.takenAt = std::move(takenAt);
        snapshot.complete = complete;
        return snapshot;
    }
};

// A full member load whose store was cleared (a new account) while it ran.
class RoomMembersSnapshotInvalidated : public std::runtime_error
{
public:
    RoomMembersSnapshotInvalidated() : std::runtime_error("the member snapshots were cleared while the load ran") {}
};

// The member snapshots of the current client's rooms. Implemented by the sync services; one per Matrix
// service, which creates it on first use over the two operations below and clears it at every client change.
class RoomMembersSnapshotStore : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The cached snapshot, a partial one from the locally known members, or nothing for an unknown room.
    virtual std::optional<RoomMembersSnapshot> peek(const QString& roomId) const = 0;
    // Loads the room's full member list (when missing or stale) and yields the complete snapshot.
    virtual QCoro::Task<RoomMembersSnapshot> ensureFullMembers(QString roomId) = 0;
    // A member of the room changed: its complete snapshot is dropped soon, together with those of the other
    // rooms marked meanwhile.
    virtual void scheduleMarkStale(const QString& roomId) = 0;
    // Forgets everything for a new account; loads still running are dropped.
    virtual void clear() = 0;

signals:
    // Some snapshot changed.
    void changed();
};

// Every member of a room (any membership) after the full member list was loaded from the server. Throws for
// a room the current client does not hold, and what the server or the network threw.
using RoomMembersFullLoad = std::function<QCoro::Task<std::vector<matrix::Member>>(QString roomId)>;
// The current client's room of that id; null without a client or for an unknown room.
using RoomLookup = std::function<std::shared_ptr<matrix::Room>(const QString& roomId)>;
// Makes the snapshot store of the Matrix service.
using RoomMembersSnapshotStoreFactory =
    std::function<std::unique_ptr<RoomMembersSnapshotStore>(RoomMembersFullLoad fullLoad, RoomLookup lookup)>;

// Loads a room's full member list through the session's store and yields the complete snapshot.
using EnsureFullMembers = std::function<QCoro::Task<RoomMembersSnapshot>(QString roomId)>;

// Where a room's automatic member load stands; a room without one is idle or done.
enum class AutoMemberLoadState { loading, failed };

// Loads the full member lists of the rooms on screen through an EnsureFullMembers function. Implemented by
// the sync services; the provider that holds it destroys it when the signed-in user changes.
class AutoMemberLoader : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Loads the room's full member list unless its snapshot is absent or already complete, or its load failed
    // before; the latest request is served first.
    virtual void schedule(const QString& roomId, const std::optional<RoomMembersSnapshot>& snapshot) = 0;
    // Drops the room's queued load and its state; a running load finishes without changing the state.
    virtual void cancel(const QString& roomId) = 0;
    virtual std::optional<AutoMemberLoadState> stateFor(const QString& roomId) const = 0;

signals:
    void changed();
};

using AutoMemberLoaderFactory = std::function<std::unique_ptr<AutoMemberLoader>(EnsureFullMembers ensure)>;

} // namespace zv
