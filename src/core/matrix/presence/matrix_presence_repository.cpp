#include "core/matrix/presence/matrix_presence_repository.h"

#include "core/connectivity/connectivity_service.h"
#include "core/lifecycle/app_lifecycle.h"
#include "core/matrix/presence/clock_timeout.h"
#include "core/matrix/presence/presence_fetch.h"
#include "core/matrix/rooms/detached_work.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/sync/sync_processor.h"

#include <QTimer>

#include <algorithm>

namespace zv {

namespace {

bool connectivityIsOnline()
{
    return ConnectivityService::instance().status().quality == ConnectionQuality::online;
}

} // namespace

MatrixPresenceRepositoryImpl::MatrixPresenceRepositoryImpl(QString scope, Fetch fetch,
    std::function<bool()> isOnline, std::shared_ptr<RoomServiceClock> clock, std::chrono::milliseconds fetchLimit)
    : scope_(std::move(scope))
    , fetch_(std::move(fetch))
    , isOnline_(std::move(isOnline))
    , clock_(clock ? std::move(clock) : std::make_shared<SystemRoomServiceClock>())
    , fetchLimit_(fetchLimit)
{
    shownOnline_ = isOnline_();
}

MatrixPresenceRepositoryImpl::~MatrixPresenceRepositoryImpl()
{
    for (WatchStream& stream : watchers_) {
        for (PresenceWatch* listener : stream.listeners)
            listener->detach();
    }
}

std::unique_ptr<MatrixPresenceRepositoryImpl> MatrixPresenceRepositoryImpl::fromMatrixClient(matrix::Client& client,
    std::shared_ptr<RoomServiceClock> clock)
{
    const QString scope = client.userId() + u'|' + client.homeserver().toString();
    const QPointer<matrix::Client> source(&client);
    std::shared_ptr<RoomServiceClock> fetchClock = clock ? clock : std::make_shared<SystemRoomServiceClock>();
    Fetch fetch = [source, fetchClock](QString userId) -> QCoro::Task<PresencePresentation> {
        if (!source)
            throw PresenceFetchException(PresenceUnknownReason::restricted);
        return fetchPresenceStatus(source->httpClient(), source->homeserver(), source->accessToken(),
            std::move(userId), [fetchClock] { return fetchClock->now(); });
    };
    auto repository = std::make_unique<MatrixPresenceRepositoryImpl>(scope, std::move(fetch), connectivityIsOnline,
        std::move(fetchClock));
    MatrixPresenceRepositoryImpl* target = repository.get();
    QObject::connect(&ConnectivityService::instance(), &ConnectivityService::statusChanged, target,
        [target] { target->connectivityChanged(); });
    return repository;
}

PresencePresentation MatrixPresenceRepositoryImpl::shown(const PresencePresentation& stored) const
{
    // Without the server nobody's presence is known any more: an "online" or "away" it said earlier may be
    // long gone. A last-active time stays true, so offline values are shown as they are.
    const bool live = stored.kind == PresenceKind::online || stored.kind == PresenceKind::away;
    if (live && !isOnline_())
        return PresencePresentation::unknown(PresenceUnknownReason::networkError);
    return stored;
}

void MatrixPresenceRepositoryImpl::connectivityChanged()
{
    const bool online = isOnline_();
    if (online == shownOnline_)
        return;
    shownOnline_ = online;
    const QList<QString> keys = values_.keys();
    for (const QString& key : keys) {
        const auto stored = values_.constFind(key);
        if (stored == values_.constEnd())
            continue;
        const PresencePresentation value = *stored;
        if (value.kind != PresenceKind::online && value.kind != PresenceKind::away)
            continue;
        deliver(key, shown(value));
        emit changed(key.mid(scope_.size() + 1));
    }
}

std::optional<PresencePresentation> MatrixPresenceRepositoryImpl::cached(const QString& userId) const
{
    const auto found = values_.constFind(keyOf(userId));
    if (found == values_.constEnd())
        return std::nullopt;
    return shown(*found);
}

bool MatrixPresenceRepositoryImpl::isFresh(const QString& userId) const
{
    const auto found = fetchedAt_.constFind(keyOf(userId));
    return found != fetchedAt_.constEnd() && found->msecsTo(clock_->now()) < kFreshFor.count();
}

QCoro::Task<PresencePresentation> MatrixPresenceRepositoryImpl::refresh(QString userId, bool force)
{
    const QString key = keyOf(userId);
    if (!force && values_.contains(key) && isFresh(userId))
        co_return values_.value(key);
    if (const auto running = inFlight_.constFind(key); running != inFlight_.constEnd()) {
        const platform::async::SharedTask<PresencePresentation> shared = running->task;
        co_return co_await shared;
    }
    const quint64 fetchId = ++nextFetchId_;
    const platform::async::SharedTask<PresencePresentation> shared(fetchOnce(userId, key, fetchId, generation_));
    // A fetch that already ended (it failed before its first wait) has nothing left to share.
    if (!shared.isFinished())
        inFlight_.insert(key, InFlight{fetchId, shared});
    co_return co_await shared;
}

QCoro::Task<PresencePresentation> MatrixPresenceRepositoryImpl::fetchOnce(QString userId, QString key,
    quint64 fetchId, quint64 generation)
{
    const QPointer<MatrixPresenceRepositoryImpl> self(this);
    const std::shared_ptr<RoomServiceClock> clock = clock_;
    PresencePresentation presentation;
    try {
        presentation = co_await withClockTimeout(fetch_(userId), *clock, fetchLimit_);
    } catch (const PresenceFetchException& failure) {
        presentation = PresencePresentation::unknown(failure.reason());
    } catch (...) {
        presentation = PresencePresentation::unknown(PresenceUnknownReason::networkError);
    }
    if (self && self->generation_ == generation) {
        self->publish(key, presentation);
        const auto registered = self->inFlight_.constFind(key);
        if (registered != self->inFlight_.constEnd() && registered->id == fetchId)
            self->inFlight_.erase(registered);
    }
    co_return presentation;
}

void MatrixPresenceRepositoryImpl::publish(const QString& key, const PresencePresentation& presentation)
{
    values_.insert(key, presentation);
    fetchedAt_.insert(key, clock_->now());
    deliver(key, shown(presentation));
    emit changed(key.mid(scope_.size() + 1));
}

void MatrixPresenceRepositoryImpl::deliver(const QString& key, const PresencePresentation& presentation)
{
    const auto stream = watchers_.constFind(key);
    if (stream == watchers_.constEnd())
        return;
    const std::vector<PresenceWatch*> listeners = stream->listeners;
    const quint64 order = stream->order;
    for (PresenceWatch* listener : listeners) {
        // A listener may cancel others (or the stream) while it handles the value.
        const auto current = watchers_.constFind(key);
        if (current == watchers_.constEnd() || current->order != order)
            break;
        if (std::find(current->listeners.begin(), current->listeners.end(), listener) != current->listeners.end())
            emit listener->presence(presentation);
    }
}

void MatrixPresenceRepositoryImpl::ingest(const QString& userId, const PresencePresentation& presentation)
{
    publish(keyOf(userId), presentation);
}

void MatrixPresenceRepositoryImpl::prefetch(const QString& userId)
{
    if (!isOnline_() || isFresh(userId) || inFlight_.contains(keyOf(userId)) || queued_.contains(userId))
        return;
    queue_.append(userId);
    queued_.insert(userId);
    drainNextTurn_.request();
}

void MatrixPresenceRepositoryImpl::drain()
{
    if (!isOnline_()) {
        queue_.clear();
        queued_.clear();
        return;
    }
    while (running_ < kPrefetchSlots && !queue_.isEmpty()) {
        const QString userId = queue_.takeLast();
        queued_.remove(userId);
        if (isFresh(userId))
            continue;
        ++running_;
        runPrefetch(userId, generation_);
    }
}

QCoro::Task<void> MatrixPresenceRepositoryImpl::runPrefetch(QString userId, quint64 generation)
{
    const QPointer<MatrixPresenceRepositoryImpl> self(this);
    co_await refresh(std::move(userId), false);
    if (!self || self->generation_ != generation)
        co_return;
    --self->running_;
    self->drain();
}

QCoro::Task<void> MatrixPresenceRepositoryImpl::refreshWatched()
{
    if (!isOnline_())
        co_return;
    if (watchedRun_.isValid() && !watchedRun_.isFinished()) {
        const platform::async::SharedTask<void> run = watchedRun_;
        co_await run;
        co_return;
    }
    const QDateTime now = clock_->now();
    if (watchedStartedAt_ && watchedStartedAt_->msecsTo(now) < kWatchedRefreshInterval.count())
        co_return;
    watchedStartedAt_ = now;
    std::vector<std::pair<quint64, QString>> streams;
    for (auto it = watchers_.constBegin(); it != watchers_.constEnd(); ++it) {
        if (!it->listeners.empty())
            streams.emplace_back(it->order, it.key().mid(scope_.size() + 1));
    }
    std::sort(streams.begin(), streams.end());
    auto ids = std::make_shared<QStringList>();
    for (const auto& [order, userId] : streams)
        ids->append(userId);
    const platform::async::SharedTask<void> run(runWatched(std::move(ids), generation_));
    if (!run.isFinished())
        watchedRun_ = run;
    co_await run;
}

QCoro::Task<void> MatrixPresenceRepositoryImpl::runWatched(std::shared_ptr<QStringList> ids, quint64 generation)
{
    std::vector<platform::async::SharedTask<void>> workers;
    for (int i = 0; i < kWatchedRefreshWorkers; ++i)
        workers.emplace_back(watchedWorker(ids, generation));
    for (const platform::async::SharedTask<void>& worker : workers)
        co_await worker;
}

QCoro::Task<void> MatrixPresenceRepositoryImpl::watchedWorker(std::shared_ptr<QStringList> ids, quint64 generation)
{
    const QPointer<MatrixPresenceRepositoryImpl> self(this);
    while (self && self->generation_ == generation && !ids->isEmpty()) {
        const QString userId = ids->takeLast();
        co_await self->refresh(userId, true);
    }
}

std::unique_ptr<PresenceWatch> MatrixPresenceRepositoryImpl::watch(const QString& userId)
{
    const QString key = keyOf(userId);
    auto stream = watchers_.find(key);
    if (stream == watchers_.end())
        stream = watchers_.insert(key, WatchStream{++nextWatchOrder_, {}});
    const QPointer<MatrixPresenceRepositoryImpl> self(this);
    auto listener = std::make_unique<PresenceWatch>([self, key](PresenceWatch* gone) {
        if (self)
            self->release(key, gone);
    });
    stream->listeners.push_back(listener.get());
    if (const auto stored = values_.constFind(key); stored != values_.constEnd()) {
        // Delivered once the caller holds the watch: every listener of the stream gets the stored value again.
        const PresencePresentation value = *stored;
        const quint64 order = stream->order;
        QTimer::singleShot(0, this, [this, key, value, order] {
            const auto current = watchers_.constFind(key);
            if (current == watchers_.constEnd() || current->order != order)
                return;
            const std::vector<PresenceWatch*> listeners = current->listeners;
            for (PresenceWatch* each : listeners) {
                const auto now = watchers_.constFind(key);
                if (now == watchers_.constEnd() || now->order != order)
                    return;
                if (std::find(now->listeners.begin(), now->listeners.end(), each) != now->listeners.end())
                    emit each->presence(shown(value));
            }
        });
    }
    return listener;
}

void MatrixPresenceRepositoryImpl::release(const QString& key, PresenceWatch* watch)
{
    const auto stream = watchers_.find(key);
    if (stream == watchers_.end())
        return;
    std::erase(stream->listeners, watch);
    if (stream->listeners.empty())
        watchers_.erase(stream);
}

void MatrixPresenceRepositoryImpl::clear()
{
    ++generation_;
    values_.clear();
    fetchedAt_.clear();
    inFlight_.clear();
    queue_.clear();
    queued_.clear();
    running_ = 0;
    watchedRun_ = {};
    watchedStartedAt_.reset();
    const QHash<QString, WatchStream> streams = std::exchange(watchers_, {});
    for (const WatchStream& stream : streams) {
        for (PresenceWatch* listener : stream.listeners)
            listener->detach();
    }
    for (const WatchStream& stream : streams) {
        for (PresenceWatch* listener : stream.listeners)
            emit listener->ended();
    }
}

MatrixPresenceSessionImpl::MatrixPresenceSessionImpl(std::shared_ptr<RoomServiceClock> clock, AppLifecycle* lifecycle)
    : clock_(clock ? std::move(clock) : std::make_shared<SystemRoomServiceClock>())
    , lifecycle_(lifecycle)
{
}

MatrixPresenceSessionImpl::~MatrixPresenceSessionImpl()
{
    QObject::disconnect(presenceEvents_);
    QObject::disconnect(resumed_);
}

MatrixPresenceRepositoryImpl* MatrixPresenceSessionImpl::repositoryFor(matrix::Client* client)
{
    if (!repository_ || client != client_)
        replace(client);
    return repository_.get();
}

void MatrixPresenceSessionImpl::replace(matrix::Client* client)
{
    QObject::disconnect(presenceEvents_);
    QObject::disconnect(resumed_);
    if (repository_) {
        repository_->clear();
        // Whoever is inside one of its calls right now finishes on it.
        repository_.release()->deleteLater();
    }
    client_ = client;
    if (client)
        repository_ = MatrixPresenceRepositoryImpl::fromMatrixClient(*client, clock_);
    ++revision_;
    emit changed();
}

void MatrixPresenceSessionImpl::reset()
{
    if (!client_ && !repository_) {
        ++revision_;
        emit changed();
        return;
    }
    replace(nullptr);
}

void MatrixPresenceSessionImpl::attachSync(matrix::Client* client)
{
    if (!repositoryFor(client))
        return;
    QObject::disconnect(presenceEvents_);
    const int revision = revision_;
    presenceEvents_ = connect(client, &matrix::Client::presenceChanged, this,
        [this, client, revision](const matrix::PresenceUpdate& update) {
            if (client_ == client && revision_ == revision && repository_)
                repository_->ingest(update.userId, presentationFromCachedPresence(update));
        });
    QObject::disconnect(resumed_);
    // The process-wide port as it is now, unless one was given: a port replaced later takes its connection along.
    AppLifecycle* lifecycle = lifecycle_ ? lifecycle_ : &AppLifecycle::instance();
    resumed_ = connect(lifecycle, &AppLifecycle::inFrontChanged, this, [this, revision](bool inFront) {
        if (inFront && revision_ == revision && repository_)
            runQuietly(repository_->refreshWatched());
    });
}

PresencePresentation MatrixPresenceSessionImpl::presentationFromCachedPresence(const matrix::PresenceUpdate& presence)
{
    if (presence.presence == u"online")
        return PresencePresentation::online();
    if (presence.presence == u"unavailable")
        return PresencePresentation::away();
    if (presence.presence == u"offline")
        return PresencePresentation::offline(presence.lastActive);
    // The sync carried a presence this client does not know: nothing it could say is reliable.
    return PresencePresentation::unknown(PresenceUnknownReason::restricted);
}

} // namespace zv
