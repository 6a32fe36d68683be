#include "core/matrix/providers/timeline_notifier.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/room_providers.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/timeline/timeline.h"

using namespace Qt::StringLiterals;

namespace zv {

using platform::state::Ref;

TimelineNotifier::TimelineNotifier(MatrixSessionAccess& session, QString roomId)
    : StateHolder(TimelineState{})
    , session_(session)
    , roomId_(std::move(roomId))
    , client_(session.currentClient())
    , generation_(session.sessionGeneration())
{
    if (!client_ || !client_->isLogged()) {
        publish(false, std::make_exception_ptr(MatrixServiceError(u"Matrix client not initialized"_s)));
        return;
    }
    auto opening = open(client_, generation_);
}

TimelineNotifier::~TimelineNotifier() = default;

bool TimelineNotifier::sessionChanged() const
{
    return !client_ || session_.currentClient() != client_.data() || session_.sessionGeneration() != generation_;
}

QCoro::Task<void> TimelineNotifier::open(QPointer<matrix::Client> client, qint64 generation)
{
    QPointer<TimelineNotifier> self(this);
    const QString roomId = roomId_;
    std::unique_ptr<matrix::Timeline> timeline;
    std::exception_ptr failure;
    try {
        auto opening = client->openTimeline(roomId);
        timeline = co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    // Gone, or opened for an account that is no longer signed in: nobody may see it.
    if (!self || self->generation_ != generation || self->sessionChanged())
        co_return;
    if (failure) {
        self->publish(false, failure);
        co_return;
    }
    self->timeline_ = std::move(timeline);
    QObject::connect(self->timeline_.get(), &matrix::Timeline::updated, self, [raw = self.data()] {
        raw->publish(raw->value().isLoading);
    });
    self->publish(false);
}

void TimelineNotifier::publish(bool loading, std::exception_ptr error)
{
    TimelineState next;
    next.isLoading = loading;
    next.error = std::move(error);
    if (timeline_) {
        next.messages = timeline_->events();
        next.revision = timeline_->revision();
        next.hasMore = timeline_->canRequestHistory();
    } else {
        next.hasMore = false;
    }
    set(std::move(next));
}

QCoro::Task<void> TimelineNotifier::loadMore(int count)
{
    if (!timeline_ || sessionChanged() || timeline_->isDetached() || !timeline_->canRequestHistory())
        co_return;
    QPointer<TimelineNotifier> self(this);
    publish(true);
    std::exception_ptr failure;
    try {
        auto paging = timeline_->requestHistory(count);
        co_await std::move(paging);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->publish(false, failure);
}

const platform::state::Family<platform::state::NotifierProvider<TimelineNotifier>, QString> timelineNotifierProvider(
    [](Ref& ref, const QString& roomId) {
        ref.watch(currentUserIdProvider);
        ref.watch(matrixRoomServiceProvider);
        return std::make_unique<TimelineNotifier>(*ref.read(matrixServiceProvider), roomId);
    },
    {.autoDispose = true});

} // namespace zv
