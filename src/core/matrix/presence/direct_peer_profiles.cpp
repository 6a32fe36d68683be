#include "core/matrix/presence/direct_peer_profiles.h"

#include "core/connectivity/connectivity_service.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/async/shared_task.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/client/client.h"

#include <QPointer>

namespace zv {

bool DirectPeerProfile::hasUsableDisplayName() const
{
    return !DisplayNameSanitizer::isRawOrInvalid(displayName);
}

QString directPeerProfileDisplayName(const std::optional<DirectPeerProfile>& profile, const QString& fallback)
{
    if (profile && profile->hasUsableDisplayName())
        return *profile->displayName;
    return fallback;
}

// One user's lookup, shared by every caller until it completes.
struct DirectPeerProfileRepositoryImpl::Request
{
    QString userId;
    quint64 generation = 0;
    std::optional<DirectPeerProfile> result;
    platform::async::SharedTask<DirectPeerProfile> completion;
    std::function<void()> wake;

    void complete(const DirectPeerProfile& profile)
    {
        if (result)
            return;
        result = profile;
        if (auto resume = std::exchange(wake, {}))
            resume();
    }
};

namespace {

// The display name and avatar URL the homeserver has for the user; a coroutine of its own, so that it
// outlives the repository's loader if need be.
QCoro::Task<DirectPeerProfile> loadClientProfile(QPointer<matrix::Client> source, QString userId)
{
    if (!source || !source->isLogged())
        throw std::logic_error("no signed-in client to look the profile up with");
    const matrix::Profile profile = co_await matrix::getProfile(source->api(), userId);
    DirectPeerProfile peer;
    if (!profile.displayName.isEmpty())
        peer.displayName = profile.displayName;
    if (!profile.avatarUrl.isEmpty())
        peer.avatarUrl = profile.avatarUrl;
    co_return peer;
}

// Settles once the request has a result; a request completed before anyone waited settles at once.
QCoro::Task<DirectPeerProfile> awaitResult(std::shared_ptr<DirectPeerProfileRepositoryImpl::Request> request);

} // namespace

DirectPeerProfileRepositoryImpl::DirectPeerProfileRepositoryImpl(ProfileLoader loader,
    std::function<bool()> isOnline, std::shared_ptr<RoomServiceClock> clock)
    : loader_(std::move(loader))
    , isOnline_(std::move(isOnline))
    , clock_(clock ? std::move(clock) : std::make_shared<SystemRoomServiceClock>())
{
}

DirectPeerProfileRepositoryImpl::~DirectPeerProfileRepositoryImpl()
{
    ++generation_;
    for (const std::shared_ptr<Request>& request : queue_)
        request->complete({});
    for (const std::shared_ptr<Request>& request : pending_)
        request->complete({});
}

std::unique_ptr<DirectPeerProfileRepositoryImpl> DirectPeerProfileRepositoryImpl::fromMatrixClient(
    matrix::Client& client, std::shared_ptr<RoomServiceClock> clock)
{
    const QPointer<matrix::Client> source(&client);
    ProfileLoader loader = [source](QString userId) { return loadClientProfile(source, std::move(userId)); };
    return std::make_unique<DirectPeerProfileRepositoryImpl>(std::move(loader),
        [] { return ConnectivityService::instance().status().quality == ConnectionQuality::online; },
        std::move(clock));
}

bool DirectPeerProfileRepositoryImpl::isUsableUserId(const QString& userId)
{
    return userId.startsWith(u'@') && userId.size() >= 2;
}

std::optional<DirectPeerProfile> DirectPeerProfileRepositoryImpl::cached(const QString& userId) const
{
    const auto found = profiles_.constFind(userId);
    if (found == profiles_.constEnd())
        return std::nullopt;
    return *found;
}

QCoro::Task<DirectPeerProfile> DirectPeerProfileRepositoryImpl::requestVisible(QString rawUserId)
{
    const QString userId = rawUserId.trimmed();
    if (!isUsableUserId(userId))
        co_return DirectPeerProfile{};
    if (const auto stored = profiles_.constFind(userId); stored != profiles_.constEnd())
        co_return *stored;
    if (!isOnline_())
        co_return DirectPeerProfile{};
    if (const auto block = blocked_.constFind(userId);
        block != blocked_.constEnd() && block->msecsTo(clock_->now()) < kBlockFor.count())
        co_return DirectPeerProfile{};
    std::shared_ptr<Request> request = pending_.value(userId);
    if (!request) {
        request = std::make_shared<Request>();
        request->userId = userId;
        request->generation = generation_;
        request->completion = platform::async::SharedTask<DirectPeerProfile>(awaitResult(request));
        pending_.insert(userId, request);
        queue_.append(request);
        drainNextTurn_.request();
    }
    const platform::async::SharedTask<DirectPeerProfile> completion = request->completion;
    co_return co_await completion;
}

void DirectPeerProfileRepositoryImpl::drain()
{
    while (running_ < kLookupSlots && !queue_.isEmpty()) {
        const std::shared_ptr<Request> request = queue_.takeLast();
        if (request->generation != generation_) {
            request->complete({});
            continue;
        }
        ++running_;
        run(request);
    }
}

QCoro::Task<void> DirectPeerProfileRepositoryImpl::run(std::shared_ptr<Request> request)
{
    const QPointer<DirectPeerProfileRepositoryImpl> self(this);
    // A failed lookup, thrown at once or later, counts as one without a usable name.
    DirectPeerProfile profile;
    std::optional<QCoro::Task<DirectPeerProfile>> loading;
    try {
        loading.emplace(loader_(request->userId));
    } catch (...) {
    }
    if (loading) {
        try {
            profile = co_await std::move(*loading);
        } catch (...) {
            profile = {};
        }
    }
    const bool current = self && self->generation_ == request->generation;
    if (current) {
        if (profile.hasUsableDisplayName()) {
            self->profiles_.insert(request->userId, profile);
            self->blocked_.remove(request->userId);
        } else {
            self->blocked_.insert(request->userId, self->clock_->now());
        }
        self->bumpRevision();
    }
    request->complete(profile);
    if (current && self && self->generation_ == request->generation) {
        if (self->pending_.value(request->userId) == request)
            self->pending_.remove(request->userId);
        --self->running_;
        self->drain();
    }
}

void DirectPeerProfileRepositoryImpl::ingestMemberIdentity(const QString& rawUserId, const DirectPeerProfile& profile)
{
    const QString userId = rawUserId.trimmed();
    if (!isUsableUserId(userId))
        return;
    blocked_.remove(userId);
    if (profile.hasUsableDisplayName())
        profiles_.insert(userId, profile);
    bumpRevision();
}

void DirectPeerProfileRepositoryImpl::clear()
{
    ++generation_;
    const QList<std::shared_ptr<Request>> queued = std::exchange(queue_, {});
    const QHash<QString, std::shared_ptr<Request>> pending = std::exchange(pending_, {});
    profiles_.clear();
    blocked_.clear();
    running_ = 0;
    for (const std::shared_ptr<Request>& request : queued)
        request->complete({});
    for (const std::shared_ptr<Request>& request : pending)
        request->complete({});
    bumpRevision();
}

void DirectPeerProfileRepositoryImpl::bumpRevision()
{
    ++revision_;
    emit changed();
}

namespace {

struct ResultAwaiter
{
    std::shared_ptr<DirectPeerProfileRepositoryImpl::Request> request;

    bool await_ready() const noexcept { return request->result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        request->wake = [handle] { handle.resume(); };
    }
    DirectPeerProfile await_resume() const { return *request->result; }
};

QCoro::Task<DirectPeerProfile> awaitResult(std::shared_ptr<DirectPeerProfileRepositoryImpl::Request> request)
{
    // A named awaiter: the compiler destroys a temporary one holding a shared pointer twice.
    ResultAwaiter awaiter{std::move(request)};
    co_return co_await awaiter;
}

} // namespace

DirectPeerProfileSessionImpl::DirectPeerProfileSessionImpl(std::shared_ptr<RoomServiceClock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<SystemRoomServiceClock>())
{
}

DirectPeerProfileSessionImpl::~DirectPeerProfileSessionImpl() = default;

DirectPeerProfileRepository* DirectPeerProfileSessionImpl::repositoryFor(matrix::Client* client)
{
    if (repository_ && client == client_)
        return repository_.get();
    dropRepository();
    client_ = client;
    if (client)
        repository_ = DirectPeerProfileRepositoryImpl::fromMatrixClient(*client, clock_);
    ++revision_;
    emit changed();
    return repository_.get();
}

void DirectPeerProfileSessionImpl::reset()
{
    dropRepository();
    client_ = nullptr;
    ++revision_;
    emit changed();
}

void DirectPeerProfileSessionImpl::dropRepository()
{
    if (!repository_)
        return;
    repository_->clear();
    // Whoever is inside one of its calls right now finishes on it.
    repository_.release()->deleteLater();
}

} // namespace zv
