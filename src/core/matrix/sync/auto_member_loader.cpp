#include "core/matrix/sync/auto_member_loader.h"

#include "core/services/app_log_service.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

QueuedAutoMemberLoader::QueuedAutoMemberLoader(EnsureFullMembers ensure, RoomServiceClock& clock, QObject* parent)
    : AutoMemberLoader(parent), ensure_(std::move(ensure)), clock_(clock)
{
}

QueuedAutoMemberLoader::~QueuedAutoMemberLoader()
{
    disposed_ = true;
    for (const auto& load : std::as_const(registered_))
        load->cancelled = true;
}

void QueuedAutoMemberLoader::schedule(const QString& roomId, const std::optional<RoomMembersSnapshot>& snapshot)
{
    if (disposed_ || !snapshot || snapshot->complete || failed_.contains(roomId))
        return;
    const auto known = registered_.constFind(roomId);
    if (known == registered_.cend()) {
        auto load = std::make_shared<ScheduledLoad>(ScheduledLoad{roomId});
        registered_.insert(roomId, load);
        queue_.push_front(std::move(load));
        drainSoon();
        return;
    }
    // Still queued: it moves to the front; a running load is left alone.
    const auto queued = std::find(queue_.begin(), queue_.end(), *known);
    if (queued != queue_.end()) {
        auto load = *queued;
        queue_.erase(queued);
        queue_.push_front(std::move(load));
    }
}

void QueuedAutoMemberLoader::cancel(const QString& roomId)
{
    if (disposed_)
        return;
    bool had = false;
    if (const auto load = registered_.take(roomId)) {
        load->cancelled = true;
        std::erase(queue_, load);
        had = true;
    }
    had = states_.remove(roomId) > 0 || had;
    if (had)
        emit changed();
}

std::optional<AutoMemberLoadState> QueuedAutoMemberLoader::stateFor(const QString& roomId) const
{
    const auto state = states_.constFind(roomId);
    if (state == states_.cend())
        return std::nullopt;
    return *state;
}

void QueuedAutoMemberLoader::dispose()
{
    disposed_ = true;
    for (const auto& load : std::as_const(registered_))
        load->cancelled = true;
    registered_.clear();
    queue_.clear();
    states_.clear();
    failed_.clear();
    if (drainTimer_)
        drainTimer_->cancel();
}

void QueuedAutoMemberLoader::drainSoon()
{
    if (!drainTimer_ || !drainTimer_->isActive())
        drainTimer_ = clock_.startTimer(0ms, [this] { drain(); });
}

void QueuedAutoMemberLoader::drain()
{
    while (!disposed_ && running_ < kMaxRunning && !queue_.empty()) {
        std::shared_ptr<ScheduledLoad> load = std::move(queue_.front());
        queue_.pop_front();
        if (load->cancelled || registered_.value(load->roomId) != load)
            continue;
        ++running_;
        states_.insert(load->roomId, AutoMemberLoadState::loading);
        emit changed();
        run(std::move(load));
    }
}

QCoro::Task<void> QueuedAutoMemberLoader::run(std::shared_ptr<ScheduledLoad> load)
{
    const QPointer<QueuedAutoMemberLoader> self(this);
    bool failed = false;
    try {
        auto loading = ensure_(load->roomId);
        co_await std::move(loading);
    } catch (const RoomMembersSnapshotInvalidated&) {
        // The account changed: not a failure of the room.
    } catch (const std::exception& error) {
        failed = true;
        AppLogService::matrix(u"Member list of %1 did not load: %2"_s.arg(load->roomId, QString::fromUtf8(error.what())));
    } catch (...) {
        failed = true;
        AppLogService::matrix(u"Member list of %1 did not load"_s.arg(load->roomId));
    }
    if (!self)
        co_return;
    --running_;
    if (disposed_)
        co_return;
    if (!load->cancelled && registered_.value(load->roomId) == load) {
        registered_.remove(load->roomId);
        if (failed) {
            failed_.insert(load->roomId);
            states_.insert(load->roomId, AutoMemberLoadState::failed);
            emit changed();
        } else if (states_.remove(load->roomId) > 0) {
            emit changed();
        }
    } else if (failed) {
        failed_.insert(load->roomId);
    }
    drain();
}

} // namespace zv
