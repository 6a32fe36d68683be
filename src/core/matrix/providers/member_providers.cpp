#include "core/matrix/providers/member_providers.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

using platform::state::Ref;

namespace {

QCoro::Task<RoomMembersSnapshot> ensureThrough(QPointer<RoomMembersSnapshotStore> store, QString roomId)
{
    if (!store)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    auto loading = store->ensureFullMembers(roomId);
    auto snapshot = co_await std::move(loading);
    co_return snapshot;
}

} // namespace

const platform::state::Provider<RoomMembersSnapshotStore*> roomMembersSnapshotStoreProvider([](Ref& ref) {
    return ref.watch(matrixServiceProvider)->roomMembersSnapshots();
});

const platform::state::Family<platform::state::Provider<std::optional<RoomMembersSnapshot>>, QString>
    roomMembersSnapshotProvider(
        [](Ref& ref, const QString& roomId) -> std::optional<RoomMembersSnapshot> {
            RoomMembersSnapshotStore* store = ref.watch(roomMembersSnapshotStoreProvider);
            if (!store)
                return std::nullopt;
            ref.invalidateOn(store, &RoomMembersSnapshotStore::changed);
            return store->peek(roomId);
        },
        {.autoDispose = true});

const platform::state::Provider<EnsureFullMembers> ensureFullRoomMembersProvider([](Ref& ref) -> EnsureFullMembers {
    QPointer<RoomMembersSnapshotStore> store(ref.watch(roomMembersSnapshotStoreProvider));
    return [store](QString roomId) { return ensureThrough(store, std::move(roomId)); };
});

} // namespace zv
