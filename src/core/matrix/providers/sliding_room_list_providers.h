#pragma once

#include "core/matrix/sliding_room_list.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace zv {

class MatrixSessionAccess;

// Loads one window of the fast room list ("main", timeline limit 1) through the sliding sync service with the
// session client's homeserver and access token. Never throws: "client unavailable" (unsupported) when not
// signed in or without a client, "credentials unavailable" (unsupported, nothing sent) without a homeserver or
// access token; everything else is the service's result.
QCoro::Task<SlidingSyncResult> fetchSlidingRoomWindow(MatrixSessionAccess* session,
    std::shared_ptr<SlidingSyncService> service, std::vector<int> window);

// The fast room list controller of the signed-in user (none while the sync services cannot make one), with
// the sliding sync service it loads through (the client's HTTP client, else its own; 30 s per window); the
// service's position is cleared when the holder goes.
class SlidingRoomListHolder final : public platform::state::StateHolderBase
{
public:
    explicit SlidingRoomListHolder(MatrixSessionAccess* session);
    ~SlidingRoomListHolder() override;

    SlidingRoomListController* controller() const { return controller_.get(); }

private:
    std::shared_ptr<SlidingSyncService> service_;
    std::unique_ptr<SlidingRoomListController> controller_;
};

extern const platform::state::Provider<bool> slidingSyncRoomListEnabledProvider;
// A new controller for every signed-in user and session.
extern const platform::state::NotifierProvider<SlidingRoomListHolder> slidingRoomListControllerProvider;
// The rows of the room list screen: the sorted rooms with the fast list's placeholders merged between them,
// or the sorted rooms alone when the fast list is off, failed or cannot be made.
extern const platform::state::Provider<std::vector<SlidingRoomListItem>> slidingRoomListProvider;

} // namespace zv
