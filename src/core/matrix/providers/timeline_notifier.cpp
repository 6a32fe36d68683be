#include "core/matrix/providers/timeline_notifier.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/server/error_description.h"

using namespace Qt::StringLiterals;

namespace zv {

using platform::state::Ref;

TimelineState TimelineState::copyWith(bool loading, std::optional<TimelineMessageList> nextMessages,
    std::optional<QString> nextError, std::optional<bool> nextHasMore) const
{
    TimelineState next;
    next.messages = nextMessages ? std::move(*nextMessages) : messages;
    next.isLoading = loading;
    next.error = std::move(nextError);
    next.hasMore = nextHasMore.value_or(hasMore);
    return next;
}

namespace {

TimelineState firstState(RoomTimelines* timelines, const QString& roomId)
{
    TimelineState state;
    if (!timelines) {
        state.isLoading = false;
        state.error = u"Matrix client not initialized"_s;
        return state;
    }
    state.messages = timelines->cachedList(roomId);
    state.isLoading = state.messages.empty();
    return state;
}

} // namespace

TimelineNotifier::TimelineNotifier(QString roomId, RoomTimelines* timelines)
    : StateHolder(firstState(timelines, roomId))
    , roomId_(std::move(roomId))
    , timelines_(timelines)
{
    if (!timelines)
        return;
    clock_ = timelines->clock();
    lease_ = timelines->retainRoomTimeline(roomId_);
    initialize();
}

TimelineNotifier::~TimelineNotifier()
{
    dispose();
}

void TimelineNotifier::initialize()
{
    if (disposed_ || subscription_ || !timelines_)
        return;
    const quint64 generation = ++generation_;
    try {
        TimelineMessageList cached = timelines_->cachedList(roomId_);
        if (!cached.empty())
            set(value().copyWith(false, std::move(cached)));
        subscription_ = timelines_->getTimelineStream(roomId_);
        connect(subscription_.get(), &TimelineSubscription::messages, this,
            [this, generation](const QString&, const TimelineMessageList& list) {
                if (disposed_ || generation_ != generation)
                    return;
                // The stream is back: a later end may reconnect again.
                reconnectAttempts_ = 0;
                set(value().copyWith(false, list));
            });
        connect(subscription_.get(), &TimelineSubscription::failed, this,
            [this, generation](const QString&, const QString& error) {
                if (disposed_ || generation_ != generation)
                    return;
                set(value().copyWith(false, std::nullopt, error));
            });
        connect(subscription_.get(), &TimelineSubscription::ended, this,
            [this, generation](const QString&) { onStreamEnded(generation); });
    } catch (...) {
        if (!disposed_)
            set(value().copyWith(false, std::nullopt, server_detail::errorText(std::current_exception())));
    }
}

void TimelineNotifier::onStreamEnded(quint64 generation)
{
    if (disposed_ || generation_ != generation)
        return;
    dropSubscription();
    if (reconnectAttempts_ >= kMaxReconnectAttempts)
        return;
    const int attempt = reconnectAttempts_++;
    cancelReconnectTimer();
    QPointer<TimelineNotifier> self(this);
    reconnectTimer_ = clock_->startTimer(kFirstReconnectDelay * (1 << attempt), [self] {
        if (self)
            self->initialize();
    });
}

TimelineSubscription* TimelineNotifier::dropSubscription()
{
    if (!subscription_)
        return nullptr;
    TimelineSubscription* dropped = subscription_.release();
    QObject::disconnect(dropped, nullptr, this, nullptr);
    dropped->deleteLater();
    return dropped;
}

void TimelineNotifier::cancelReconnectTimer()
{
    if (reconnectTimer_)
        reconnectTimer_->cancel();
    reconnectTimer_.reset();
}

QCoro::Task<bool> TimelineNotifier::loadOlderMessages()
{
    if (disposed_ || !timelines_ || value().isLoading || !value().hasMore)
        co_return false;
    QPointer<TimelineNotifier> self(this);
    QPointer<RoomTimelines> timelines = timelines_;
    const QString roomId = roomId_;
    // Whether older history remains is the open timeline's to say; before it is open nobody knows.
    if (!timelines->hasOpenTimeline(roomId))
        co_return false;
    set(value().copyWith(true));
    if (!timelines->canRequestHistory(roomId)) {
        set(value().copyWith(false, std::nullopt, std::nullopt, false));
        co_return false;
    }
    bool loaded = false;
    std::exception_ptr failure;
    try {
        loaded = co_await timelines->loadMoreMessages(roomId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->disposed_)
        co_return false;
    if (failure) {
        self->set(self->value().copyWith(false, std::nullopt, server_detail::errorText(failure)));
        std::rethrow_exception(failure);
    }
    // A timeline closed during the load leaves the answer unknown as well.
    std::optional<bool> more;
    if (timelines && timelines->hasOpenTimeline(roomId))
        more = timelines->canRequestHistory(roomId);
    self->set(self->value().copyWith(false, std::nullopt, std::nullopt, more));
    co_return loaded;
}

QCoro::Task<void> TimelineNotifier::loadMore()
{
    co_await loadOlderMessages();
}

QCoro::Task<void> TimelineNotifier::refresh()
{
    if (disposed_ || !timelines_)
        co_return;
    QPointer<TimelineNotifier> self(this);
    ++generation_;
    cancelReconnectTimer();
    // The old subscription may be the sender of the signal that led here: it goes on the next turn, and the
    // new one is made after it.
    if (dropSubscription()) {
        const std::shared_ptr<RoomServiceClock> clock = clock_;
        co_await ClockDelay{*clock, std::chrono::milliseconds(0)};
    }
    if (!self || self->disposed_)
        co_return;
    self->set(self->value().copyWith(true));
    self->initialize();
}

void TimelineNotifier::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    ++generation_;
    cancelReconnectTimer();
    dropSubscription();
    if (lease_ && timelines_)
        timelines_->releaseTimelineLease(roomId_, lease_);
    lease_.reset();
}

const platform::state::Family<platform::state::NotifierProvider<TimelineNotifier>, QString> timelineNotifierProvider(
    [](Ref& ref, const QString& roomId) {
        ref.watch(currentUserIdProvider);
        MatrixRoomService* service = ref.watch(matrixRoomServiceProvider);
        return std::make_unique<TimelineNotifier>(roomId, service ? service->roomTimelines() : nullptr);
    },
    {.autoDispose = true});

} // namespace zv
