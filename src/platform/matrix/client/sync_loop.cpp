#include "platform/matrix/client/sync_loop.h"

#include "platform/async/fault_point.h"
#include "platform/async/timeout.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/sync_api.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/sync/sync_processor.h"

#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

// Coroutines suspended until someone wakes them all. Frames that wait here are only ever ended by being
// resumed, so a handle in the list is never left dangling.
class WaiterList
{
public:
    struct Awaiter {
        WaiterList* list;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { list->waiters_.push_back(handle); }
        void await_resume() const noexcept {}
    };

    Awaiter wait() { return Awaiter{this}; }

    void wakeAll()
    {
        const auto waiters = std::exchange(waiters_, {});
        for (const auto handle : waiters)
            handle.resume();
    }

private:
    std::vector<std::coroutine_handle<>> waiters_;
};

bool isTokenRejection(std::exception_ptr failure, bool& softLogout)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MatrixException& error) {
        if (error.status() == 401 && (error.is("M_UNKNOWN_TOKEN") || error.is("M_MISSING_TOKEN"))) {
            softLogout = zv::platform::json::optBool(error.body(), "soft_logout").value_or(false);
            return true;
        }
    } catch (...) {
    }
    return false;
}

std::optional<std::chrono::milliseconds> serverAskedDelay(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MatrixException& error) {
        if (error.isRateLimited() && error.retryAfterMs() && *error.retryAfterMs() > 0)
            return std::chrono::milliseconds(*error.retryAfterMs());
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// What one sync request brought back; filled by the request running on its own.
struct SyncLoop::PendingAnswer {
    bool done = false;
    std::optional<nlohmann::json> answer;
    QByteArray body;
    std::exception_ptr error;
};

// One run of the loop, shared with the request it waits for and the timers it sets.
struct SyncLoop::Run {
    bool continuous = true;
    bool stopRequested = false;
    bool inBackoff = false;
    bool skipBackoff = false;
    bool ended = false;
    bool caughtUp = false;         // a cycle of this run has applied an answer
    std::coroutine_handle<> loop;  // the loop while it waits
    WaiterList endWaiters;         // stop() callers

    struct Awaiter {
        Run* run;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { run->loop = handle; }
        void await_resume() const noexcept {}
    };

    Awaiter sleep() { return Awaiter{this}; }
    // Resumes the waiting loop, which then checks what changed.
    void wake()
    {
        if (auto handle = std::exchange(loop, {}))
            handle.resume();
    }
};

// What outlives the SyncLoop for the coroutines that may still run after it is gone.
struct SyncLoop::Shared {
    bool alive = true;
    quint64 cyclesEnded = 0;
    std::exception_ptr lastCycleError;
    WaiterList cycleWaiters;  // syncOnce callers

    void cycleEnded(std::exception_ptr error)
    {
        ++cyclesEnded;
        lastCycleError = std::move(error);
        cycleWaiters.wakeAll();
    }
};

SyncLoop::SyncLoop(std::shared_ptr<Api> api, Processor processor, QObject* parent)
    : QObject(parent)
    , api_(std::move(api))
    , shared_(std::make_shared<Shared>())
{
    if (processor) {
        processor_ = [processor = std::move(processor)](const nlohmann::json& response, const QByteArray&) {
            processor(response);
        };
    }
}

SyncLoop::~SyncLoop()
{
    shared_->alive = false;
    if (run_) {
        run_->stopRequested = true;
        const auto run = run_;
        run->wake();  // the loop sees that the SyncLoop is gone and ends without touching it
    }
}

void SyncLoop::setPollTimeout(std::chrono::milliseconds timeout)
{
    pollTimeout_ = std::max(timeout, kMinimumPollTimeout);
}

void SyncLoop::setBackoff(std::chrono::milliseconds initial, std::chrono::milliseconds maximum)
{
    initialBackoff_ = std::max(initial, std::chrono::milliseconds(1));
    maximumBackoff_ = std::max(maximum, initialBackoff_);
}

std::chrono::milliseconds SyncLoop::backoffDelay(int failures) const
{
    auto delay = initialBackoff_;
    for (int i = 1; i < failures && delay < maximumBackoff_; ++i)
        delay *= 2;
    return std::min(delay, maximumBackoff_);
}

bool SyncLoop::isRunning() const
{
    return run_ && !run_->ended && run_->continuous && !run_->stopRequested;
}

void SyncLoop::start()
{
    if (run_ && !run_->ended && !run_->stopRequested) {
        run_->continuous = true;
        return;
    }
    startRun(true);
}

void SyncLoop::startRun(bool continuous)
{
    auto run = std::make_shared<Run>();
    run->continuous = continuous;
    run_ = run;
    runLoop(shared_, std::move(run));
}

QCoro::Task<void> SyncLoop::stop()
{
    const auto run = run_;
    if (!run || run->ended)
        co_return;
    run->stopRequested = true;
    run->wake();
    while (!run->ended)
        co_await run->endWaiters.wait();
}

QCoro::Task<void> SyncLoop::syncOnce(std::chrono::milliseconds limit)
{
    const auto shared = shared_;
    const quint64 seen = shared->cyclesEnded;
    if (!run_ || run_->ended || run_->stopRequested) {
        startRun(false);
    } else if (run_->inBackoff) {
        run_->skipBackoff = true;
        const auto run = run_;
        run->wake();
    }
    const auto run = run_;
    auto waitForCycle = [](std::shared_ptr<Shared> shared, std::shared_ptr<Run> run, quint64 seen)
        -> QCoro::Task<void> {
        while (shared->cyclesEnded == seen && !run->ended)
            co_await shared->cycleWaiters.wait();
        if (shared->cyclesEnded == seen)
            throw std::runtime_error("the sync loop stopped before a sync cycle ended");
        if (shared->lastCycleError)
            std::rethrow_exception(shared->lastCycleError);
    };
    auto waiting = zv::platform::async::withTimeout(waitForCycle(shared, run, seen), limit);
    co_await std::move(waiting);
}

void SyncLoop::report(SyncStatus status, std::exception_ptr error)
{
    status_ = status;
    emit statusChanged(SyncStatusUpdate{status, std::move(error)});
}

QCoro::Task<void> SyncLoop::runLoop(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run)
{
    int failures = 0;
    while (!run->stopRequested) {
        std::exception_ptr failure;
        const CycleOutcome outcome = co_await runCycle(shared, run, failure);
        if (outcome == CycleOutcome::Destroyed || outcome == CycleOutcome::Stopped)
            break;
        if (outcome == CycleOutcome::Finished) {
            failures = 0;
            if (!run->continuous)
                break;
            continue;
        }
        ++failures;
        bool softLogout = false;
        if (isTokenRejection(failure, softLogout)) {
            Logs::instance().w(u"Sync stopped: the access token was rejected"_s);
            run->stopRequested = true;
            emit tokenRejected(softLogout);
            break;
        }
        if (!run->continuous)
            break;
        const auto delay = std::max(backoffDelay(failures), serverAskedDelay(failure).value_or(std::chrono::milliseconds(0)));
        if (!co_await waitBeforeRetry(shared, run, delay))
            break;
    }
    run->ended = true;
    run->endWaiters.wakeAll();
    shared->cycleWaiters.wakeAll();
}

QCoro::Task<SyncLoop::CycleOutcome> SyncLoop::runCycle(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run,
    std::exception_ptr& failure)
{
    const auto stoppedOrGone = [&]() -> std::optional<CycleOutcome> {
        if (!shared->alive)
            return CycleOutcome::Destroyed;
        if (run->stopRequested)
            return CycleOutcome::Stopped;
        return std::nullopt;
    };

    report(SyncStatus::WaitingForResponse);
    if (auto out = stoppedOrGone())
        co_return *out;

    SyncRequest request;
    request.since = since_;
    request.filter = filter_;
    request.setPresence = presence_;
    // An initial sync (or a one-shot pass) should not wait for news that may never come. Nor should the first
    // request of a run: the server may still hold the long-poll of a run that is gone (the process was killed,
    // or the loop stopped), and it answers a request just like that one only when that one is answered.
    if (!since_.isEmpty() && run->continuous && run->caughtUp)
        request.timeout = pollTimeout_;
    else
        request.timeout = std::chrono::milliseconds(0);
    auto pending = std::make_shared<PendingAnswer>();
    requestAnswer(api_, std::move(request), pending, run);
    while (!pending->done && !run->stopRequested)
        co_await run->sleep();
    if (auto out = stoppedOrGone())
        co_return *out;

    if (pending->error) {
        failure = pending->error;
    } else {
        try {
            const auto* token = zv::platform::json::findMember(*pending->answer, "next_batch");
            if (!token || !token->is_string() || token->get_ref<const std::string&>().empty())
                throw MatrixException::malformedResponse(200, u"The sync answer has no next_batch"_s);
            if (token->get_ref<const std::string&>().size() > SyncProcessor::kMaxSyncTokenLength)
                throw MatrixException::malformedResponse(200, u"The sync answer's next_batch is no token"_s);
            const auto nextBatch = QString::fromStdString(token->get_ref<const std::string&>());
            report(SyncStatus::Processing);
            if (auto out = stoppedOrGone())
                co_return *out;
            zv::platform::async::faultPoint("sync.parsed");
            if (processor_)
                processor_(*pending->answer, pending->body);
            since_ = nextBatch;
            run->caughtUp = true;
            pending.reset();  // the answer may be large; it is applied now
            report(SyncStatus::CleaningUp);
            if (auto out = stoppedOrGone())
                co_return *out;
            if (cleanup_) {
                auto cleaning = cleanup_();
                co_await std::move(cleaning);
            }
            if (auto out = stoppedOrGone())
                co_return *out;
        } catch (...) {
            failure = std::current_exception();
        }
    }

    if (failure) {
        const SyncStatusUpdate update{SyncStatus::Error, failure};
        Logs::instance().w(u"Sync cycle failed"_s, update.errorMessage());
        report(SyncStatus::Error, failure);
        if (!shared->alive)
            co_return CycleOutcome::Destroyed;
        shared->cycleEnded(failure);
        co_return shared->alive ? CycleOutcome::Failed : CycleOutcome::Destroyed;
    }
    report(SyncStatus::Finished);
    if (!shared->alive)
        co_return CycleOutcome::Destroyed;
    emit syncFinished();
    if (!shared->alive)
        co_return CycleOutcome::Destroyed;
    shared->cycleEnded(nullptr);
    co_return shared->alive ? CycleOutcome::Finished : CycleOutcome::Destroyed;
}

QCoro::Task<bool> SyncLoop::waitBeforeRetry(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run,
    std::chrono::milliseconds delay)
{
    bool elapsed = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire before the delay the server asked for
    QObject::connect(&timer, &QTimer::timeout, [&elapsed, r = run.get()] {
        elapsed = true;
        r->wake();
    });
    timer.start(delay);
    run->inBackoff = true;
    while (!elapsed && !run->stopRequested && !run->skipBackoff)
        co_await run->sleep();
    run->inBackoff = false;
    run->skipBackoff = false;
    co_return shared->alive && !run->stopRequested;
}

QCoro::Task<void> SyncLoop::requestAnswer(std::shared_ptr<Api> api, SyncRequest request,
    std::shared_ptr<PendingAnswer> pending, std::shared_ptr<Run> run)
{
    try {
        auto call = syncWithBody(*api, std::move(request));
        JsonResponse answer = co_await std::move(call);
        pending->answer = std::move(answer.json);
        pending->body = std::move(answer.body);
    } catch (...) {
        pending->error = std::current_exception();
    }
    pending->done = true;
    run->wake();
}

} // namespace matrix
