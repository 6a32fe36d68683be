#pragma once

#include "core/matrix/room_members.h"
#include "core/matrix/rooms/room_service_clock.h"

#include "platform/async/shared_task.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>

namespace zv {

// The member snapshots of the signed-in account: a partial one from the members the client holds locally, or
// the complete one loaded from the server, kept for the account, served for 300 s and then reloaded in the
// background. Member changes arriving by sync drop a room's complete snapshot, in batches of 250 ms.
class MatrixRoomMembersSnapshotStore final : public RoomMembersSnapshotStore
{
public:
    static constexpr std::chrono::seconds kTimeToLive{300};
    static constexpr std::chrono::milliseconds kStaleDelay{250};

    // `fullLoad`: every member of the room from the server (fails for a room the client does not hold);
    // `lookup`: the client's room, read for the local members. The clock must outlive the store.
    MatrixRoomMembersSnapshotStore(RoomMembersFullLoad fullLoad, RoomLookup lookup, RoomServiceClock& clock,
        QObject* parent = nullptr);
    ~MatrixRoomMembersSnapshotStore() override;

    std::optional<RoomMembersSnapshot> peek(const QString& roomId) const override;
    QCoro::Task<RoomMembersSnapshot> ensureFullMembers(QString roomId) override;
    void scheduleMarkStale(const QString& roomId) override;
    void clear() override;

    // The entry of a member as snapshots list it: "@unknown:unknown" without a user id, join without a known
    // membership.
    static RoomMemberEntry entryOf(const matrix::Member& member);

private:
    QString keyOf(const QString& roomId) const;
    QCoro::Task<RoomMembersSnapshot> fullLoad(QString roomId);
    QCoro::Task<RoomMembersSnapshot> runFullLoad(QString roomId, QString key);
    QCoro::Task<void> reloadQuietly(QString roomId);
    void markWaitingStale();

    RoomMembersFullLoad fullLoad_;
    RoomLookup lookup_;
    RoomServiceClock& clock_;
    qint64 generation_ = 0;
    QHash<QString, RoomMembersSnapshot> snapshots_;
    QHash<QString, platform::async::SharedTask<RoomMembersSnapshot>> loads_;
    QHash<QString, qint64> staleEpochs_;
    QSet<QString> waitingStale_;
    std::unique_ptr<RoomServiceTimer> staleTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zv
