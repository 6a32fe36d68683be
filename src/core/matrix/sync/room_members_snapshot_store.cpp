#include "core/matrix/sync/room_members_snapshot_store.h"

#include "core/services/app_log_service.h"
#include "platform/matrix/model/room.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kScope = u"active-session"_s;

} // namespace

MatrixRoomMembersSnapshotStore::MatrixRoomMembersSnapshotStore(RoomMembersFullLoad fullLoad, RoomLookup lookup,
    RoomServiceClock& clock, QObject* parent)
    : RoomMembersSnapshotStore(parent), fullLoad_(std::move(fullLoad)), lookup_(std::move(lookup)), clock_(clock)
{
}

MatrixRoomMembersSnapshotStore::~MatrixRoomMembersSnapshotStore() = default;

RoomMemberEntry MatrixRoomMembersSnapshotStore::entryOf(const matrix::Member& member)
{
    RoomMemberEntry entry;
    entry.userId = member.userId().isEmpty() ? u"@unknown:unknown"_s : member.userId();
    entry.membership = member.membership().value_or(matrix::Membership::Join);
    return entry;
}

QString MatrixRoomMembersSnapshotStore::keyOf(const QString& roomId) const
{
    return kScope + u'|' + QString::number(generation_) + u'|' + roomId;
}

std::optional<RoomMembersSnapshot> MatrixRoomMembersSnapshotStore::peek(const QString& roomId) const
{
    if (const auto stored = snapshots_.constFind(keyOf(roomId)); stored != snapshots_.cend())
        return *stored;
    const std::shared_ptr<matrix::Room> room = lookup_ ? lookup_(roomId) : nullptr;
    if (!room)
        return std::nullopt;
    // Only what the client holds: a large room's members arrive lazily, so this is a partial view.
    std::vector<RoomMemberEntry> entries;
    for (const matrix::Event& event : room->statesOfType(u"m.room.member"_s)) {
        const RoomMemberEntry entry = entryOf(matrix::Member::fromEvent(event));
        if (entry.membership == matrix::Membership::Join || entry.membership == matrix::Membership::Invite
            || entry.membership == matrix::Membership::Ban) {
            entries.push_back(entry);
        }
    }
    return RoomMembersSnapshot::of(std::move(entries), clock_.now(), false);
}

QCoro::Task<RoomMembersSnapshot> MatrixRoomMembersSnapshotStore::ensureFullMembers(QString roomId)
{
    const auto stored = snapshots_.constFind(keyOf(roomId));
    if (stored == snapshots_.cend())
        return fullLoad(std::move(roomId));
    const RoomMembersSnapshot snapshot = *stored;
    if (snapshot.takenAt.msecsTo(clock_.now()) >= std::chrono::milliseconds(kTimeToLive).count()) {
        // Served as it is while the newer list loads; a failed reload keeps it in use.
        reloadQuietly(roomId);
    }
    return [](RoomMembersSnapshot served) -> QCoro::Task<RoomMembersSnapshot> { co_return served; }(snapshot);
}

QCoro::Task<void> MatrixRoomMembersSnapshotStore::reloadQuietly(QString roomId)
{
    const QString room = roomId;
    try {
        auto reloading = fullLoad(std::move(roomId));
        co_await std::move(reloading);
    } catch (const RoomMembersSnapshotInvalidated&) {
    } catch (const std::exception& error) {
        AppLogService::matrix(u"Member list reload of %1 failed, the previous list stays in use: %2"_s.arg(room,
            QString::fromUtf8(error.what())));
    } catch (...) {
        AppLogService::matrix(u"Member list reload of %1 failed, the previous list stays in use"_s.arg(room));
    }
}

QCoro::Task<RoomMembersSnapshot> MatrixRoomMembersSnapshotStore::fullLoad(QString roomId)
{
    const QString key = keyOf(roomId);
    platform::async::SharedTask<RoomMembersSnapshot> load = loads_.value(key);
    if (!load.isValid()) {
        load = platform::async::SharedTask<RoomMembersSnapshot>(runFullLoad(roomId, key));
        if (!load.isFinished())
            loads_.insert(key, load);
    }
    RoomMembersSnapshot snapshot = co_await load;
    co_return snapshot;
}

QCoro::Task<RoomMembersSnapshot> MatrixRoomMembersSnapshotStore::runFullLoad(QString roomId, QString key)
{
    const QPointer<MatrixRoomMembersSnapshotStore> self(this);
    const qint64 generation = generation_;
    const qint64 epoch = staleEpochs_.value(key);
    std::exception_ptr failure;
    std::vector<matrix::Member> members;
    try {
        auto loading = fullLoad_(roomId);
        members = co_await std::move(loading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw RoomMembersSnapshotInvalidated();
    if (generation_ == generation)
        loads_.remove(key);
    if (failure)
        std::rethrow_exception(failure);
    if (generation_ != generation)
        throw RoomMembersSnapshotInvalidated();

    std::vector<RoomMemberEntry> entries;
    entries.reserve(members.size());
    for (const matrix::Member& member : members)
        entries.push_back(entryOf(member));
    RoomMembersSnapshot snapshot = RoomMembersSnapshot::of(std::move(entries), clock_.now(), true);
    // A member event that arrived while the list loaded makes it outdated: the caller gets it, the store not.
    if (staleEpochs_.value(key) == epoch) {
        snapshots_.insert(key, snapshot);
        waitingStale_.remove(roomId);
        emit changed();
    }
    co_return snapshot;
}

void MatrixRoomMembersSnapshotStore::scheduleMarkStale(const QString& roomId)
{
    waitingStale_.insert(roomId);
    if (!staleTimer_ || !staleTimer_->isActive())
        staleTimer_ = clock_.startTimer(kStaleDelay, [this] { markWaitingStale(); });
}

void MatrixRoomMembersSnapshotStore::markWaitingStale()
{
    const QSet<QString> rooms = std::exchange(waitingStale_, {});
    for (const QString& roomId : rooms) {
        const QString key = keyOf(roomId);
        staleEpochs_[key] += 1;
        snapshots_.remove(key);
    }
    emit changed();
}

void MatrixRoomMembersSnapshotStore::clear()
{
    if (staleTimer_)
        staleTimer_->cancel();
    waitingStale_.clear();
    ++generation_;
    snapshots_.clear();
    loads_.clear();
    staleEpochs_.clear();
    emit changed();
}

} // namespace zv
