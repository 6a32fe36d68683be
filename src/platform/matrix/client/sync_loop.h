#pragma once

#include "platform/matrix/client/sync_status.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace matrix {

class Api;
struct SyncRequest;

// The classic /sync long-poll loop of one session. Each cycle asks /sync (since the previous answer's
// next_batch, with the filter, the long-poll time and the presence to announce), hands the answer to the
// processor, runs the clean-up step and reports its phases through statusChanged:
// WaitingForResponse -> Processing -> CleaningUp -> Finished, or Error with the exception. Until a run has applied
// its first answer it asks without long-polling, so that it catches up at once. After an error the
// loop waits before the next attempt: the back-off doubles from its initial delay up to its maximum, and is
// at least the delay a rate-limited answer asks for. An answer that says the access token is no longer valid
// (401 M_UNKNOWN_TOKEN / M_MISSING_TOKEN) ends the loop with tokenRejected.
//
// stop() aborts at once: the loop stops waiting and drops an answer that comes later. The HTTP layer cannot
// cancel a request whose headers are still awaited, so a long-poll under way ends on the server's side
// (within the long-poll time) and its answer is thrown away. Use on one thread.
class SyncLoop : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kMinimumPollTimeout{20000};
    static constexpr std::chrono::milliseconds kDefaultPollTimeout{30000};
    static constexpr std::chrono::milliseconds kDefaultInitialBackoff{1000};
    static constexpr std::chrono::milliseconds kDefaultMaximumBackoff{60000};

    // Applies one answer (store and room model); throws to fail the cycle. The loop's since token moves on
    // only when the processor returned.
    using Processor = std::function<void(const nlohmann::json& response)>;
    // The same, also given the body the answer was parsed from.
    using BodyProcessor = std::function<void(const nlohmann::json& response, const QByteArray& body)>;
    // Work of the clean-up phase after processing (store barrier, reconciling sends).
    using Cleanup = std::function<QCoro::Task<void>()>;

    SyncLoop(std::shared_ptr<Api> api, Processor processor, QObject* parent = nullptr);
    ~SyncLoop() override;

    // The next_batch the next request continues from; empty for an initial sync.
    QString since() const { return since_; }
    void setSince(QString token) { since_ = std::move(token); }

    // Replaces the processor with one that is also given each answer's body.
    void setProcessor(BodyProcessor processor) { processor_ = std::move(processor); }

    // A filter id, or a filter as JSON text; empty: none.
    QString filter() const { return filter_; }
    void setFilter(QString filter) { filter_ = std::move(filter); }

    // How long the server may hold a request without news; never below kMinimumPollTimeout.
    std::chrono::milliseconds pollTimeout() const { return pollTimeout_; }
    void setPollTimeout(std::chrono::milliseconds timeout);

    // The presence each request announces (set_presence: "online", "unavailable", "offline"); unset leaves it
    // to the server, which marks the user online.
    std::optional<QString> presence() const { return presence_; }
    void setPresence(std::optional<QString> presence) { presence_ = std::move(presence); }

    void setBackoff(std::chrono::milliseconds initial, std::chrono::milliseconds maximum);
    // The wait after `failures` failed cycles in a row (1 for the first), before any server-asked delay.
    std::chrono::milliseconds backoffDelay(int failures) const;

    void setCleanup(Cleanup cleanup) { cleanup_ = std::move(cleanup); }

    // Runs the loop until stop(); nothing when it runs already.
    void start();
    // Aborts the loop; settles once it has ended. Nothing when it does not run.
    QCoro::Task<void> stop();
    // True while the loop runs continuously (started and not stopped).
    bool isRunning() const;

    // The phase of the latest report; Finished before the first cycle.
    SyncStatus status() const { return status_; }

    // Waits for one sync cycle, at most `limit`: the next cycle of the running loop (a back-off wait is cut
    // short), or a single cycle run now when the loop is not running. Rethrows the cycle's error; throws
    // zv::platform::async::TimeoutError when the limit passes, and std::runtime_error when the loop was
    // stopped before a cycle ended.
    QCoro::Task<void> syncOnce(std::chrono::milliseconds limit);

signals:
    void statusChanged(const matrix::SyncStatusUpdate& update);
    // A cycle ended without error (after its Finished report).
    void syncFinished();
    // The server no longer accepts the access token; the loop has stopped. softLogout as the server said.
    void tokenRejected(bool softLogout);

private:
    struct Run;
    struct Shared;
    struct PendingAnswer;
    enum class CycleOutcome { Finished, Failed, Stopped, Destroyed };

    void startRun(bool continuous);
    QCoro::Task<void> runLoop(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run);
    QCoro::Task<CycleOutcome> runCycle(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run,
        std::exception_ptr& failure);
    // False when the wait was cut short by the loop's end.
    QCoro::Task<bool> waitBeforeRetry(std::shared_ptr<Shared> shared, std::shared_ptr<Run> run,
        std::chrono::milliseconds delay);
    void report(SyncStatus status, std::exception_ptr error = {});
    static QCoro::Task<void> requestAnswer(std::shared_ptr<Api> api, SyncRequest request,
        std::shared_ptr<PendingAnswer> pending, std::shared_ptr<Run> run);

    std::shared_ptr<Api> api_;
    BodyProcessor processor_;
    Cleanup cleanup_;
    QString since_;
    QString filter_;
    std::chrono::milliseconds pollTimeout_ = kDefaultPollTimeout;
    std::chrono::milliseconds initialBackoff_ = kDefaultInitialBackoff;
    std::chrono::milliseconds maximumBackoff_ = kDefaultMaximumBackoff;
    std::optional<QString> presence_;
    SyncStatus status_ = SyncStatus::Finished;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Run> run_;
};

} // namespace matrix
