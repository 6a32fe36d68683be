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

// The server's position in the fast room list, kept between the requests of one signed-in user.
class SlidingSyncPosition
{
public:
    const QString& pos() const { return pos_; }
    void set(QString pos) { pos_ = std::move(pos); }
    void forget() { pos_.clear(); }

private:
    QString pos_;
};

// Loads one window of the fast room list ("main", timeline limit 1) for the session's client. Never throws:
// "client unavailable" (unsupported) when not signed in or without a client, "credentials unavailable"
// (unsupported, nothing sent) without a homeserver or access token; a refusal or a network failure comes back
// as a failed result. The request may take 30 s.
QCoro::Task<SlidingSyncResult> fetchSlidingRoomWindow(MatrixSessionAccess* session,
    std::shared_ptr<SlidingSyncPosition> position, std::vector<int> window);

// The fast room list controller of the signed-in user (none while the sync services cannot make one), with
// the sync position it loads from; the position is forgotten when the holder goes.
class SlidingRoomListHolder final : public platform::state::StateHolderBase
{
public:
    explicit SlidingRoomListHolder(MatrixSessionAccess* session);
    ~SlidingRoomListHolder() override;

    SlidingRoomListController* controller() const { return controller_.get(); }

private:
    std::shared_ptr<SlidingSyncPosition> position_;
    std::unique_ptr<SlidingRoomListController> controller_;
};

extern const platform::state::Provider<bool> slidingSyncRoomListEnabledProvider;
// A new controller for every signed-in user and session.
extern const platform::state::NotifierProvider<SlidingRoomListHolder> slidingRoomListControllerProvider;
// The rows of the room list screen: the sorted rooms with the fast list's placeholders merged between them,
// or the sorted rooms alone when the fast list is off, failed or cannot be made.
extern const platform::state::Provider<std::vector<SlidingRoomListItem>> slidingRoomListProvider;

} // namespace zv
