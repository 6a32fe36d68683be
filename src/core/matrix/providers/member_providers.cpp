#include "core/matrix/providers/member_providers.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/presence_providers.h"
#include "core/matrix/providers/room_providers.h"

#include <QSet>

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

AutoMemberLoaderHolder::AutoMemberLoaderHolder(MatrixSessionAccess* session, EnsureFullMembers ensure)
{
    if (session)
        loader_ = session->createAutoMemberLoader(std::move(ensure));
    if (loader_)
        QObject::connect(loader_.get(), &AutoMemberLoader::changed, this, &StateHolderBase::changed);
}

const platform::state::NotifierProvider<AutoMemberLoaderHolder> autoMemberLoaderProvider([](Ref& ref) {
    ref.watch(currentUserIdProvider);
    EnsureFullMembers ensure = ref.watch(ensureFullRoomMembersProvider);
    return std::make_unique<AutoMemberLoaderHolder>(ref.read(matrixServiceProvider), std::move(ensure));
});

const platform::state::Family<platform::state::Provider<std::optional<AutoMemberLoadState>>, QString>
    autoMemberLoadStateProvider(
        [](Ref& ref, const QString& roomId) -> std::optional<AutoMemberLoadState> {
            AutoMemberLoader* loader = ref.watch(autoMemberLoaderProvider).loader();
            return loader ? loader->stateFor(roomId) : std::nullopt;
        },
        {.autoDispose = true});

const platform::state::Provider<int> directPeerProfileRevisionProvider([](Ref& ref) {
    DirectPeerProfileSession* session = ref.watch(matrixServiceProvider)->directPeerProfileSession();
    if (!session)
        return 0;
    ref.invalidateOn(session, &DirectPeerProfileSession::changed);
    return session->revision();
});

const platform::state::Provider<DirectPeerProfileRepository*> directPeerProfileRepositoryProvider(
    [](Ref& ref) -> DirectPeerProfileRepository* {
        ref.watch(directPeerProfileRevisionProvider);
        DirectPeerProfileSession* session = ref.watch(matrixServiceProvider)->directPeerProfileSession();
        DirectPeerProfileRepository* repository = session ? session->repository() : nullptr;
        if (repository)
            ref.invalidateOn(repository, &DirectPeerProfileRepository::changed);
        return repository;
    });

const platform::state::Family<platform::state::Provider<RoomPresentation>, QString> roomPresentationProvider(
    [](Ref& ref, const QString& roomId) {
        const std::optional<RoomInfo> info = ref.watch(roomInfoByIdProvider(roomId));
        RoomMembersSnapshotStore* store = ref.watch(roomMembersSnapshotStoreProvider);
        MatrixPresenceRepository* presence = ref.watch(matrixPresenceRepositoryProvider);
        if (store)
            ref.invalidateOn(store, &RoomMembersSnapshotStore::changed);
        const std::optional<RoomMembersSnapshot> snapshot = store ? store->peek(roomId) : std::nullopt;
        QSet<QString> joined;
        if (snapshot)
            joined = QSet<QString>(snapshot->joinedUserIds.begin(), snapshot->joinedUserIds.end());
        if (presence && !joined.isEmpty()) {
            ref.connect(presence, &MatrixPresenceRepository::changed, [&ref, joined](const QString& userId) {
                if (joined.contains(userId))
                    ref.invalidateSelf();
            });
        }
        if (!info)
            return RoomPresentation::group(snapshot ? static_cast<int>(snapshot->joinedUserIds.size()) : 0);
        const QPointer<MatrixPresenceRepository> source(presence);
        const RoomOnlineAggregate online = aggregateRoomOnline(snapshot, info->memberCount,
            [source](const QString& userId) -> std::optional<PresencePresentation> {
                return source ? source->cached(userId) : std::nullopt;
            });
        return RoomPresentation::fromRoomInfo(*info, snapshot && snapshot->complete, online.exact,
            snapshot ? snapshot->joinedCount : 0, online.onlineCount);
    },
    {.autoDispose = true});

} // namespace zv
