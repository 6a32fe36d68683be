#pragma once

#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/timeline_message.h"
#include "platform/state/family.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/state_holder.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace zv {

class RoomServiceClock;
class RoomServiceTimer;

// One room's messages as screens watch them: newest first as the room service builds them, whether the first
// list or a history page is awaited, the text of the last failure, and whether older history may remain. The
// list is the one the room service published, shared: a new state copies no message.
struct TimelineState
{
    TimelineMessageList messages;
    bool isLoading = true;
    // Absent when the last change was not a failure.
    std::optional<QString> error;
    bool hasMore = true;

    // A copy with the given loading flag; messages and hasMore stay unless given, the error is the one given
    // (none clears it).
    TimelineState copyWith(bool loading, std::optional<TimelineMessageList> nextMessages = std::nullopt,
        std::optional<QString> nextError = std::nullopt, std::optional<bool> nextHasMore = std::nullopt) const;
};

// The state holder of one room's timeline. It starts from the room's cached list, holds one lease on the
// room's timeline for its whole life, follows the room's message stream and loads older history on request.
//
// When the room's stream ends (the room's timeline was disposed: a trim, a key-restore reload), it subscribes
// again after 100, 200 and 400 ms; a stream that delivers a list counts as back, so only three ends in a row
// without a list in between leave it idle until refresh(). Callbacks of a replaced or cancelled subscription
// are told apart by a generation number and do nothing. Destroying it disposes it: every later callback does
// nothing and its lease goes back to the room service. Main thread only.
class TimelineNotifier final : public platform::state::StateHolder<TimelineState>
{
public:
    static constexpr int kMaxReconnectAttempts = 3;
    static constexpr std::chrono::milliseconds kFirstReconnectDelay{100};

    // `timelines` is the room service's timeline component; null when no room service is attached, and then
    // the state carries "Matrix client not initialized" and nothing is followed.
    TimelineNotifier(QString roomId, RoomTimelines* timelines);
    ~TimelineNotifier() override;

    const QString& roomId() const { return roomId_; }

    // Loads older history into the room's open timeline; the new messages arrive through the stream. False
    // without a load: disposed, a load running, no more history, or the room's timeline not open yet (then
    // hasMore stays as it was, since whether history remains is not known). A failure lands in `error` and
    // is thrown on.
    QCoro::Task<bool> loadOlderMessages();
    // loadOlderMessages without its answer.
    QCoro::Task<void> loadMore();
    // Drops the current subscription and follows the room's stream afresh, whatever came before.
    QCoro::Task<void> refresh();
    // Final: stops following and returns the lease. Destroying the notifier does it as well.
    void dispose();
    bool isDisposed() const { return disposed_; }

private:
    void initialize();
    void onStreamEnded(quint64 generation);
    // Cancels the subscription without destroying it inside one of its own signals; the object goes on the
    // next event-loop turn. Returns it, or null when there was none.
    TimelineSubscription* dropSubscription();
    void cancelReconnectTimer();

    QString roomId_;
    QPointer<RoomTimelines> timelines_;
    std::shared_ptr<RoomServiceClock> clock_;
    std::unique_ptr<TimelineSubscription> subscription_;
    bool disposed_ = false;
    std::unique_ptr<RoomServiceTimer> reconnectTimer_;
    quint64 generation_ = 0;
    int reconnectAttempts_ = 0;
    TimelineTokenPtr lease_;
};

// One notifier per room id while something watches it; a new one for every signed-in user and room service.
extern const platform::state::Family<platform::state::NotifierProvider<TimelineNotifier>, QString>
    timelineNotifierProvider;

} // namespace zv
