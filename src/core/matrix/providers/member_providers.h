#pragma once

#include "core/matrix/providers/room_presentation.h"
#include "core/matrix/room_members.h"
#include "core/matrix/sync_services.h"
#include "platform/state/family.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QString>

#include <functional>
#include <optional>

namespace zv {

class MatrixSessionAccess;

// The member snapshot store of the session; null while none is attached.
extern const platform::state::Provider<RoomMembersSnapshotStore*> roomMembersSnapshotStoreProvider;
// A room's member snapshot (none for an unknown room or without a store), recomputed on every store change.
extern const platform::state::Family<platform::state::Provider<std::optional<RoomMembersSnapshot>>, QString>
    roomMembersSnapshotProvider;

// The loader of the current session. Fails with MatrixServiceError "Matrix client not initialized" when
// called without a store.
extern const platform::state::Provider<EnsureFullMembers> ensureFullRoomMembersProvider;

// The automatic member loader of the signed-in user (none while the sync services cannot make one); it goes,
// with its queued loads, when the user or the session changes.
class AutoMemberLoaderHolder final : public platform::state::StateHolderBase
{
public:
    AutoMemberLoaderHolder(MatrixSessionAccess* session, EnsureFullMembers ensure);

    AutoMemberLoader* loader() const { return loader_.get(); }

private:
    std::unique_ptr<AutoMemberLoader> loader_;
};

extern const platform::state::NotifierProvider<AutoMemberLoaderHolder> autoMemberLoaderProvider;
// Loading, failed, or none (idle or done; also without a loader).
extern const platform::state::Family<platform::state::Provider<std::optional<AutoMemberLoadState>>, QString>
    autoMemberLoadStateProvider;

// The revision of the session's direct-peer profile repository (0 while no session is attached).
extern const platform::state::Provider<int> directPeerProfileRevisionProvider;
// The repository of the current client; null when none is bound. Recomputed when it notifies.
extern const platform::state::Provider<DirectPeerProfileRepository*> directPeerProfileRepositoryProvider;

// A room's title, member and online counts, recomputed when its record, its member snapshot or the presence
// of one of its joined members changes.
extern const platform::state::Family<platform::state::Provider<RoomPresentation>, QString> roomPresentationProvider;

} // namespace zv
