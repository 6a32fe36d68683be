#pragma once

#include "core/matrix/presence/presence_presentation.h"
#include "core/matrix/presence/next_turn_once.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/sync_services.h"
#include "platform/async/shared_task.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace matrix {
class Client;
struct PresenceUpdate;
}

namespace zv {

class AppLifecycle;

// The presence cache of one signed-in client: values from the sync and from fetches of the homeserver's
// presence status, fresh for 90 s, one fetch per user at a time, each bounded by the fetch limit; prefetches
// queue and run newest first, 4 at once, from the next event-loop turn on. Values of a fetch that outlived a
// `clear` reach their caller only.
class MatrixPresenceRepositoryImpl final : public MatrixPresenceRepository
{
    Q_OBJECT

public:
    using Fetch = std::function<QCoro::Task<PresencePresentation>(QString userId)>;

    static constexpr std::chrono::milliseconds kFreshFor{90'000};
    static constexpr std::chrono::milliseconds kFetchLimit{10'000};
    static constexpr std::chrono::milliseconds kWatchedRefreshInterval{30'000};
    static constexpr int kPrefetchSlots = 4;
    static constexpr int kWatchedRefreshWorkers = 4;

    // `scope` keeps users of different accounts or homeservers apart; `isOnline` says whether fetching makes
    // sense (prefetches and watched refreshes are dropped while it is false).
    MatrixPresenceRepositoryImpl(QString scope, Fetch fetch, std::function<bool()> isOnline,
        std::shared_ptr<RoomServiceClock> clock, std::chrono::milliseconds fetchLimit = kFetchLimit);
    ~MatrixPresenceRepositoryImpl() override;

    // The repository of a client: its user and homeserver as the scope, the homeserver's presence status as
    // the fetch, the connectivity service as the online test.
    static std::unique_ptr<MatrixPresenceRepositoryImpl> fromMatrixClient(matrix::Client& client,
        std::shared_ptr<RoomServiceClock> clock);

    std::optional<PresencePresentation> cached(const QString& userId) const override;
    bool isFresh(const QString& userId) const override;
    void prefetch(const QString& userId) override;
    QCoro::Task<PresencePresentation> refresh(QString userId, bool force = false) override;
    QCoro::Task<void> refreshWatched() override;
    std::unique_ptr<PresenceWatch> watch(const QString& userId) override;
    void ingest(const QString& userId, const PresencePresentation& presentation) override;
    void clear() override;

    const QString& scope() const { return scope_; }

    // The online test's answer may have changed: while it fails, the online and away values read (cached,
    // watched) as unknown for want of the network, and when it passes again they read as stored. Watchers and
    // `changed` hear of every value that reads differently.
    void connectivityChanged();

private:
    struct WatchStream
    {
        quint64 order = 0;
        std::vector<PresenceWatch*> listeners;
    };

    QString keyOf(const QString& userId) const { return scope_ + u'|' + userId; }
    QCoro::Task<PresencePresentation> fetchOnce(QString userId, QString key, quint64 fetchId, quint64 generation);
    void publish(const QString& key, const PresencePresentation& presentation);
    // The stored value as it reads under the online test.
    PresencePresentation shown(const PresencePresentation& stored) const;
    // Hands a value to every listener of the key's stream.
    void deliver(const QString& key, const PresencePresentation& presentation);
    void drain();
    QCoro::Task<void> runPrefetch(QString userId, quint64 generation);
    QCoro::Task<void> runWatched(std::shared_ptr<QStringList> ids, quint64 generation);
    QCoro::Task<void> watchedWorker(std::shared_ptr<QStringList> ids, quint64 generation);
    void release(const QString& key, PresenceWatch* watch);

    QString scope_;
    Fetch fetch_;
    std::function<bool()> isOnline_;
    std::shared_ptr<RoomServiceClock> clock_;
    std::chrono::milliseconds fetchLimit_;

    QHash<QString, PresencePresentation> values_;
    QHash<QString, QDateTime> fetchedAt_;
    struct InFlight
    {
        quint64 id = 0;
        platform::async::SharedTask<PresencePresentation> task;
    };
    QHash<QString, InFlight> inFlight_;
    quint64 nextFetchId_ = 0;
    QHash<QString, WatchStream> watchers_;
    quint64 nextWatchOrder_ = 0;
    QStringList queue_;
    QSet<QString> queued_;
    int running_ = 0;
    NextTurnOnce drainNextTurn_{this, [this] { drain(); }};
    quint64 generation_ = 0;
    platform::async::SharedTask<void> watchedRun_;
    std::optional<QDateTime> watchedStartedAt_;
    bool shownOnline_ = true;
};

// Binds one presence repository to the Matrix service's current client: fed by the client's presence events,
// refreshing the watched users when the application comes back to the front.
class MatrixPresenceSessionImpl final : public MatrixPresenceSession
{
    Q_OBJECT

public:
    // `lifecycle` tells when the application comes back to the front; the process-wide port when none is given.
    explicit MatrixPresenceSessionImpl(std::shared_ptr<RoomServiceClock> clock = nullptr,
        AppLifecycle* lifecycle = nullptr);
    ~MatrixPresenceSessionImpl() override;

    MatrixPresenceRepository* repository() const override { return repository_.get(); }
    int revision() const override { return revision_; }
    void reset() override;
    void attachSync(matrix::Client* client) override;
    // The repository of the client, replacing (and clearing) the one of another client.
    MatrixPresenceRepositoryImpl* repositoryFor(matrix::Client* client);

    // The library's presence record as shown: online, away, or offline since its last-active time.
    static PresencePresentation presentationFromCachedPresence(const matrix::PresenceUpdate& presence);

private:
    void replace(matrix::Client* client);

    std::shared_ptr<RoomServiceClock> clock_;
    AppLifecycle* lifecycle_;
    matrix::Client* client_ = nullptr;
    std::unique_ptr<MatrixPresenceRepositoryImpl> repository_;
    QMetaObject::Connection presenceEvents_;
    QMetaObject::Connection resumed_;
    int revision_ = 0;

};

} // namespace zv
