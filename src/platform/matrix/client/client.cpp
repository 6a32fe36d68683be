#include "platform/matrix/client/client.h"

#include "platform/async/timeout.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/discovery_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/sync_api.h"
#include "platform/matrix/api/transaction_id.h"
#include "platform/matrix/client/sync_loop.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/sync/encryption_hook.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/room_loader.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QPointer>
#include <QSet>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace matrix {

namespace {

constexpr std::chrono::milliseconds kLogoutTimeout{5000};
// Last-event refreshes that syncs start run this many at a time; the rest wait their turn.
constexpr int kLastEventRefreshesAtOnce = 2;

bool isHttpUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http"_s || scheme == u"https"_s);
}

} // namespace

// The last-event refreshes that syncs asked for in one session: rooms waiting, and how many run.
struct Client::LastEventRefreshes {
    QStringList queue;
    QSet<QString> queued;  // waiting or running
    int running = 0;
    bool starting = false;  // a refresh that ends at once must not start the next ones from inside the loop
};

QString toString(LoginState state)
{
    switch (state) {
    case LoginState::LoggedOut:
        return u"loggedOut"_s;
    case LoginState::LoggedIn:
        return u"loggedIn"_s;
    case LoginState::Syncing:
        return u"syncing"_s;
    }
    return {};
}

Client::Client(ClientOptions options, std::shared_ptr<zv::platform::http::HttpClient> http, QObject* parent)
    : QObject(parent)
    , options_(std::move(options))
    , http_(http ? std::move(http) : std::make_shared<zv::platform::http::HttpClient>())
    , alive_(std::make_shared<bool>(true))
{
    if (options_.importantStateTypes.isEmpty())
        options_.importantStateTypes = RoomList::defaultImportantStateTypes();
}

Client::~Client()
{
    *alive_ = false;
    closeSession();
}

void Client::setHttpClient(std::shared_ptr<zv::platform::http::HttpClient> http)
{
    http_ = http ? std::move(http) : std::make_shared<zv::platform::http::HttpClient>();
}

void Client::openStore()
{
    if (!store_)
        store_ = MatrixStore::open(options_.databasePath, options_.storeKey);
}

QCoro::Task<void> Client::init()
{
    openStore();
    co_return;
}

QCoro::Task<void> Client::init(SessionCredentials credentials)
{
    if (credentials.accessToken.isEmpty() || credentials.userId.isEmpty())
        throw std::invalid_argument("a session needs an access token and a user id");
    if (!isHttpUrl(credentials.homeserver))
        throw std::invalid_argument("a session needs an http(s) homeserver address");
    auto opening = zv::platform::async::withTimeout(openSession(std::move(credentials)), options_.initTimeout);
    co_await std::move(opening);
}

QCoro::Task<void> Client::openSession(SessionCredentials credentials)
{
    const auto alive = alive_;
    if (api_) {
        co_await haltSync();
        if (!*alive)
            co_return;
        closeSession();
    }
    openStore();

    const auto stored = store_->clientRecord();
    if (stored && !stored->userId.isEmpty() && stored->userId != credentials.userId) {
        Logs::instance().i(u"The store held another account's data; it is cleared for the new session"_s);
        store_->clear();
    }
    ClientRecord record;
    record.userId = credentials.userId;
    record.deviceId = credentials.deviceId;
    record.homeserverUrl = credentials.homeserver.toString();
    record.accessToken = credentials.accessToken;
    record.refreshToken = credentials.refreshToken;
    record.expiresAtMs = credentials.expiresAtMs;
    record.olmAccount = !credentials.olmAccount.isEmpty() ? credentials.olmAccount
        : (stored && stored->userId == credentials.userId ? stored->olmAccount : QString());
    store_->saveClientRecord(record);

    userId_ = credentials.userId;
    deviceId_ = credentials.deviceId;
    deviceName_ = credentials.deviceName;
    api_ = std::make_shared<Api>(http_, credentials.homeserver, credentials.accessToken);

    rooms_ = std::make_unique<RoomList>(userId_, store_.get());
    rooms_->load(options_.importantStateTypes);
    rooms_->context()->decryptor = syncEncryption_;

    processor_ = std::make_unique<SyncProcessor>(*store_, *rooms_, syncEncryption_.get());
    connect(processor_.get(), &SyncProcessor::syncUpdate, this, &Client::syncUpdate);
    connect(processor_.get(), &SyncProcessor::timelineEvent, this, &Client::timelineEvent);
    connect(processor_.get(), &SyncProcessor::roomStateEvent, this, &Client::roomStateEvent);
    connect(processor_.get(), &SyncProcessor::membershipChanged, this, &Client::membershipChanged);
    connect(processor_.get(), &SyncProcessor::eventRedacted, this, &Client::eventRedacted);
    connect(processor_.get(), &SyncProcessor::receiptsChanged, this, &Client::receiptsChanged);
    connect(processor_.get(), &SyncProcessor::typingChanged, this, &Client::typingChanged);
    connect(processor_.get(), &SyncProcessor::accountDataChanged, this, &Client::accountDataChanged);
    connect(processor_.get(), &SyncProcessor::presenceChanged, this, &Client::presenceChanged);
    connect(processor_.get(), &SyncProcessor::toDeviceEvent, this, &Client::toDeviceEvent);

    sender_ = std::make_unique<EventSender>(*store_, api_, *rooms_, *processor_, userId_);
    sender_->setEncryptionHook(sendEncryption_);
    connect(sender_.get(), &EventSender::localEcho, this, [this](const QString& roomId, const Event& echo) {
        emit localEcho(roomId, echo);
        emit timelineEvent(roomId, echo);
    });
    connect(sender_.get(), &EventSender::echoUpdated, this,
        [this](const QString& roomId, const QString& transactionId, const Event& event) {
            emit echoUpdated(roomId, transactionId, event);
            // The synced event reaches timelineEvent from sync itself.
            if (event.status() != Event::Status::Synced)
                emit timelineEvent(roomId, event);
        });

    loader_ = std::make_unique<RoomLoader>(*store_, api_, *rooms_);
    lastEventRefreshes_ = std::make_shared<LastEventRefreshes>();
    QStringList refreshing;
    for (const auto& room : rooms_->rooms()) {
        if (room->membership() == Membership::Join && room->isLastEventRefreshing())
            refreshing.append(room->id());
    }

    syncLoop_ = std::make_unique<SyncLoop>(api_, SyncLoop::Processor());
    syncLoop_->setProcessor(
        [this, processor = processor_.get()](const nlohmann::json& response, const QByteArray& body) {
            const auto summary =
                processor->process(response, std::string_view(body.constData(), std::size_t(body.size())));
            if (!summary.lastEventRefreshing.isEmpty())
                scheduleLastEventRefreshes(summary.lastEventRefreshing);
        });
    syncLoop_->setSince(store_->syncToken());
    if (options_.lazyLoadMembers)
        syncLoop_->setFilter(zv::platform::json::toQString(lazyLoadMembersFilter().dump()));
    syncLoop_->setPollTimeout(options_.syncPollTimeout);
    syncLoop_->setPresence(syncPresence_);
    syncLoop_->setCleanup([this] { return afterSyncCycle(); });
    connect(syncLoop_.get(), &SyncLoop::statusChanged, this, &Client::syncStatusChanged);
    connect(syncLoop_.get(), &SyncLoop::syncFinished, this, &Client::syncFinished);
    connect(syncLoop_.get(), &SyncLoop::tokenRejected, this, [this](bool softLogout) {
        Logs::instance().w(softLogout ? u"The server ended the session (soft logout)"_s
                                      : u"The server no longer accepts the session's access token"_s);
        const auto alive = alive_;
        emit tokenRejected(softLogout);
        if (!*alive)
            return;
        auto end = [](Client* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
            co_await self->haltSync();
            if (!*alive)
                co_return;
            self->closeSession();
            self->setLoginState(LoginState::LoggedOut);
        };
        end(this, alive_);
    });

    Logs::instance().i(u"Session opened for "_s + userId_ + u" with "_s + QString::number(rooms_->size())
        + u" stored rooms"_s);
    if (!refreshing.isEmpty())
        scheduleLastEventRefreshes(refreshing);
    setLoginState(LoginState::LoggedIn);
    if (!*alive)
        co_return;
    co_await store_->barrier();
    if (!*alive)
        co_return;
    if (options_.backgroundSync)
        startSync();
}

QCoro::Task<bool> Client::restore()
{
    openStore();
    const auto record = store_->clientRecord();
    if (!record || record->userId.isEmpty() || record->accessToken.isEmpty()
        || !isHttpUrl(QUrl(record->homeserverUrl))) {
        co_return false;
    }
    SessionCredentials credentials;
    credentials.accessToken = record->accessToken;
    credentials.userId = record->userId;
    credentials.deviceId = record->deviceId;
    credentials.homeserver = QUrl(record->homeserverUrl);
    credentials.refreshToken = record->refreshToken;
    credentials.expiresAtMs = record->expiresAtMs;
    credentials.olmAccount = record->olmAccount;
    auto opening = init(std::move(credentials));
    co_await std::move(opening);
    co_return true;
}

QCoro::Task<void> Client::loginWithPassword(QUrl homeserver, QString user, QString password, QString deviceName,
    QString deviceId)
{
    if (!isHttpUrl(homeserver))
        throw std::invalid_argument("the homeserver address must be http(s)");
    Api api(http_, homeserver);
    LoginDevice device;
    device.deviceId = std::move(deviceId);
    device.initialDisplayName = deviceName.isEmpty() ? options_.clientName : deviceName;
    const auto alive = alive_;
    auto login = matrix::loginWithPassword(api, user, password, device);
    const LoginResponse answer = co_await std::move(login);
    if (!*alive)
        co_return;
    SessionCredentials credentials;
    credentials.accessToken = answer.accessToken;
    credentials.userId = answer.userId;
    credentials.deviceId = answer.deviceId;
    credentials.deviceName = device.initialDisplayName;
    credentials.homeserver = homeserver;
    if (!answer.refreshToken.isEmpty())
        credentials.refreshToken = answer.refreshToken;
    if (answer.expiresInMs)
        credentials.expiresAtMs = QDateTime::currentMSecsSinceEpoch() + *answer.expiresInMs;
    auto opening = init(std::move(credentials));
    co_await std::move(opening);
}

QCoro::Task<void> Client::loginWithToken(QUrl homeserver, QString loginToken, QString deviceName)
{
    if (!isHttpUrl(homeserver))
        throw std::invalid_argument("the homeserver address must be http(s)");
    Api api(http_, homeserver);
    LoginDevice device;
    device.initialDisplayName = deviceName.isEmpty() ? options_.clientName : deviceName;
    const auto alive = alive_;
    auto login = matrix::loginWithToken(api, loginToken, device);
    const LoginResponse answer = co_await std::move(login);
    if (!*alive)
        co_return;
    SessionCredentials credentials;
    credentials.accessToken = answer.accessToken;
    credentials.userId = answer.userId;
    credentials.deviceId = answer.deviceId;
    credentials.deviceName = device.initialDisplayName;
    credentials.homeserver = homeserver;
    if (!answer.refreshToken.isEmpty())
        credentials.refreshToken = answer.refreshToken;
    if (answer.expiresInMs)
        credentials.expiresAtMs = QDateTime::currentMSecsSinceEpoch() + *answer.expiresInMs;
    auto opening = init(std::move(credentials));
    co_await std::move(opening);
}

QCoro::Task<void> Client::checkHomeserver(QUrl homeserver)
{
    if (!isHttpUrl(homeserver))
        throw std::invalid_argument("the homeserver address must be http(s)");
    Api api(http_, homeserver);
    auto asking = getVersions(api);
    const ServerVersions versions = co_await std::move(asking);
    if (versions.versions.isEmpty())
        throw std::runtime_error("the server does not speak the Matrix client-server API");
    auto listing = getLoginFlows(api);
    const LoginFlows flows = co_await std::move(listing);
    for (const QString& type : options_.supportedLoginTypes) {
        if (flows.supports(type))
            co_return;
    }
    throw std::runtime_error("the homeserver offers none of the supported login types");
}

QCoro::Task<void> Client::logout()
{
    if (!api_)
        co_return;
    const auto alive = alive_;
    const auto api = api_;
    try {
        RequestOptions options;
        options.timeout = kLogoutTimeout;
        auto request = matrix::logout(*api, options);
        co_await std::move(request);
    } catch (const std::exception& failure) {
        Logs::instance().w(u"Logging out on the server failed; the local session ends all the same"_s,
            QString::fromUtf8(failure.what()));
    }
    if (!*alive)
        co_return;
    co_await haltSync();
    if (!*alive)
        co_return;
    closeSession();
    if (store_)
        store_->clear();
    setLoginState(LoginState::LoggedOut);
}

QCoro::Task<void> Client::dispose()
{
    const auto alive = alive_;
    co_await haltSync();
    if (!*alive)
        co_return;
    closeSession();
    store_.reset();
    loginState_ = LoginState::LoggedOut;
}

void Client::closeSession()
{
    for (const auto& timeline : std::exchange(timelines_, {})) {
        if (timeline)
            timeline->detach();
    }
    // The loop goes first: nothing may process a response once the rest is gone.
    syncLoop_.reset();
    // Refreshes under way end with the loader (they throw); queued ones are dropped with the session.
    lastEventRefreshes_.reset();
    loader_.reset();
    sender_.reset();
    processor_.reset();
    rooms_.reset();
    api_.reset();
    userId_.clear();
    deviceId_.clear();
    deviceName_.clear();
}

bool Client::isLogged() const
{
    return api_ != nullptr;
}

QString Client::userId() const
{
    return userId_;
}

QString Client::deviceId() const
{
    return deviceId_;
}

QString Client::deviceName() const
{
    return deviceName_;
}

QUrl Client::homeserver() const
{
    return api_ ? api_->homeserver() : QUrl();
}

QString Client::accessToken() const
{
    return api_ ? api_->accessToken() : QString();
}

void Client::setLoginState(LoginState state)
{
    if (state == loginState_)
        return;
    loginState_ = state;
    emit loginStateChanged(state);
}

void Client::requireSession(const char* what) const
{
    if (!api_)
        throw std::logic_error(std::string(what) + " needs a logged-in client");
}

QString Client::newTransactionId()
{
    return ::matrix::newTransactionId();
}

QCoro::Task<nlohmann::json> Client::request(QByteArray method, QString path, Query query,
    std::optional<nlohmann::json> body, RequestOptions options)
{
    requireSession("a request");
    const auto api = api_;
    options.authenticated = true;
    auto call = api->request(std::move(method), std::move(path), std::move(query), std::move(body), std::move(options));
    co_return co_await std::move(call);
}

Api& Client::api() const
{
    requireSession("the API");
    return *api_;
}

MatrixStore& Client::store() const
{
    if (!store_)
        throw std::logic_error("the store is not open");
    return *store_;
}

RoomList& Client::rooms() const
{
    requireSession("the room list");
    return *rooms_;
}

std::shared_ptr<Room> Client::room(const QString& roomId) const
{
    return rooms_ ? rooms_->room(roomId) : nullptr;
}

void Client::startSync()
{
    if (!syncLoop_ || syncLoop_->isRunning())
        return;
    setLoginState(LoginState::Syncing);
    // The loop may end the session before start() returns (an answer that comes at once rejects the token).
    if (syncLoop_)
        syncLoop_->start();
    if (sender_)
        sender_->resumePending();
}

QCoro::Task<void> Client::stopSync()
{
    if (!syncLoop_)
        co_return;
    const auto alive = alive_;
    co_await haltSync();
    if (*alive && api_)
        setLoginState(LoginState::LoggedIn);
}

QCoro::Task<void> Client::haltSync()
{
    if (syncLoop_)
        co_await syncLoop_->stop();
}

bool Client::isSyncing() const
{
    return syncLoop_ && syncLoop_->isRunning();
}

SyncStatus Client::syncStatus() const
{
    return syncLoop_ ? syncLoop_->status() : SyncStatus::Finished;
}

void Client::setSyncPresence(std::optional<QString> presence)
{
    syncPresence_ = std::move(presence);
    if (syncLoop_)
        syncLoop_->setPresence(syncPresence_);
}

QCoro::Task<void> Client::oneShotSync(std::chrono::milliseconds limit)
{
    requireSession("a sync");
    co_await syncLoop_->syncOnce(limit);
}

QCoro::Task<void> Client::afterSyncCycle()
{
    // Settles once every write of the cycle is final.
    if (store_)
        co_await store_->barrier();
}

QCoro::Task<bool> Client::waitForRoomJoined(QString roomId, std::chrono::milliseconds limit)
{
    requireSession("waiting for a room");
    auto waiting = waitForRoom(std::move(roomId),
        [](const Room& room) { return room.membership() == Membership::Join; }, limit);
    co_return co_await std::move(waiting);
}

QCoro::Task<bool> Client::waitForRoom(QString roomId, std::function<bool(const Room&)> holds,
    std::chrono::milliseconds limit)
{
    requireSession("waiting for a room");
    const auto reached = [this, roomId, holds = std::move(holds)] {
        const auto room = rooms_ ? rooms_->room(roomId) : nullptr;
        return room && holds(*room);
    };
    if (reached())
        co_return true;
    const auto alive = alive_;
    auto waitForSyncs = [](Client* self, std::shared_ptr<bool> alive, std::function<bool()> reached,
                            std::chrono::milliseconds limit) -> QCoro::Task<void> {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (*alive && self->isLogged() && !reached()) {
            if (self->isSyncing()) {
                auto finished = qCoro(self, &Client::syncFinished);
                co_await finished;
            } else {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (left <= std::chrono::milliseconds(0))
                    co_return;
                try {
                    auto pass = self->oneShotSync(left);
                    co_await std::move(pass);
                } catch (...) {
                    // A failed pass is tried again until the time is up.
                }
            }
        }
    };
    try {
        auto waiting = zv::platform::async::withTimeout(waitForSyncs(this, alive, reached, limit), limit);
        co_await std::move(waiting);
    } catch (const zv::platform::async::TimeoutError&) {
    }
    co_return *alive && reached();
}

// The membership calls go out as raw requests: the endpoint layer's room calls carry a membership type of
// their own that cannot share a program with the store's.
QCoro::Task<QString> Client::joinRoom(QString roomIdOrAlias, QStringList via)
{
    requireSession("joining a room");
    const auto alive = alive_;
    const auto api = api_;
    Query query;
    for (const QString& server : via)
        query.emplace_back(u"via"_s, server);
    const QString path = Api::clientPath({u"join"_s, roomIdOrAlias});
    const nlohmann::json body = nlohmann::json::object();
    auto joining = api->request("POST", path, std::move(query), body);
    const nlohmann::json answer = co_await std::move(joining);
    QString roomId = zv::platform::json::readString(answer, "room_id");
    if (roomId.isEmpty() && roomIdOrAlias.startsWith(u'!'))
        roomId = roomIdOrAlias;
    if (roomId.isEmpty())
        throw MatrixException::malformedResponse(200, u"The join answer names no room"_s);
    // The session may have changed meanwhile: the answer then belongs to nobody here.
    if (*alive && api_ == api)
        setOwnMembership(roomId, Membership::Join);
    co_return roomId;
}

QCoro::Task<void> Client::leaveRoom(QString roomId, std::optional<QString> reason)
{
    requireSession("leaving a room");
    const auto alive = alive_;
    const auto api = api_;
    nlohmann::json body = nlohmann::json::object();
    if (reason)
        body["reason"] = reason->toStdString();
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"leave"_s});
    std::exception_ptr failure;
    bool unknownToServer = false;
    try {
        auto leaving = api->request("POST", path, {}, body);
        co_await std::move(leaving);
    } catch (const MatrixException& error) {
        failure = std::current_exception();
        unknownToServer = error.is("M_NOT_FOUND") || error.is("M_UNKNOWN");
    }
    if (!*alive || api_ != api) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (failure) {
        // A room the server does not know for this user can never be left: it goes from the list and the
        // store here, and the failure is still reported.
        if (unknownToServer && rooms_->room(roomId)) {
            processor_->ignoreLeftRoom(roomId);
            store_->forgetRoom(roomId);
            rooms_->remove(roomId);
            emit roomForgotten(roomId);
        }
        std::rethrow_exception(failure);
    }
    setOwnMembership(roomId, Membership::Leave);
}

QCoro::Task<void> Client::forgetRoom(QString roomId)
{
    requireSession("forgetting a room");
    const auto alive = alive_;
    const auto api = api_;
    const nlohmann::json body = nlohmann::json::object();
    const QString path = Api::clientPath({u"rooms"_s, roomId, u"forget"_s});
    auto forgetting = api->request("POST", path, {}, body);
    co_await std::move(forgetting);
    if (!*alive || api_ != api)
        co_return;
    processor_->ignoreLeftRoom(roomId);
    store_->forgetRoom(roomId);
    rooms_->remove(roomId);
    emit roomForgotten(roomId);
}

QCoro::Task<void> Client::setMarkedUnread(QString roomId, bool unread)
{
    requireSession("marking a room unread");
    const auto room = rooms_->room(roomId);
    if (!room || room->membership() != Membership::Join)
        throw std::invalid_argument("not a joined room: " + roomId.toStdString());
    if (room->isMarkedUnread() == unread)
        co_return;
    const nlohmann::json content{{"unread", unread}};
    room->setAccountData(u"m.marked_unread"_s, content);
    const auto api = api_;
    auto writing = matrix::setMarkedUnread(*api, userId_, roomId, unread);
    co_await std::move(writing);
}

void Client::setOwnMembership(const QString& roomId, Membership membership)
{
    if (roomId.isEmpty())
        return;
    const auto existing = rooms_->room(roomId);
    const std::optional<Membership> previous =
        existing ? std::optional<Membership>(existing->membership()) : std::nullopt;
    if (previous == membership)
        return;
    RoomUpdate update;
    update.roomId = roomId;
    update.membership = membership;
    store_->rooms().update(update);
    const auto room = rooms_->getOrCreate(roomId);
    room->applyUpdate(update);
    // A joined room reads its state, not the invitation's stripped state: that stands in (in memory only) for
    // the name, avatar and the like until the sync brings the real state, which replaces it.
    if (membership == Membership::Join && (previous == Membership::Invite || previous == Membership::Knock)) {
        // The own member event there still says "invite".
        for (const auto& event : room->inviteState()) {
            if (event.type() != u"m.room.member" || event.stateKey() != userId_)
                room->setState(event);
        }
    }
    emit membershipChanged(roomId, membership, previous);
}

void Client::setEncryptionHooks(std::shared_ptr<EncryptionHook> syncHook, std::shared_ptr<SendEncryptionHook> sendHook)
{
    syncEncryption_ = std::move(syncHook);
    sendEncryption_ = std::move(sendHook);
    if (processor_)
        processor_->setEncryptionHook(syncEncryption_.get());
    if (sender_)
        sender_->setEncryptionHook(sendEncryption_);
    if (rooms_) {
        const auto& context = rooms_->context();
        context->decryptor = syncEncryption_;
        ++context->decryptionGeneration;
        if (syncEncryption_) {
            for (const auto& timeline : timelines_) {
                if (timeline)
                    timeline->retryDecryption();
            }
        }
    }
}

void Client::retryDecryption(const QString& roomId, const QString& sessionId)
{
    if (!rooms_)
        return;
    ++rooms_->context()->decryptionGeneration;
    for (const auto& timeline : timelines_) {
        if (timeline && !timeline->isDetached() && timeline->roomId() == roomId)
            timeline->retryDecryption(sessionId);
    }
    emit decryptionRetried(roomId);
    if (!sessionId.isEmpty())
        emit roomKeysArrived(roomId, sessionId);
}

QCoro::Task<void> Client::loadMembers(QString roomId)
{
    requireSession("loading members");
    auto loading = loader_->loadMembers(std::move(roomId));
    co_await std::move(loading);
}

QCoro::Task<std::vector<Member>> Client::requestParticipants(QString roomId)
{
    requireSession("loading members");
    auto loading = loader_->requestParticipants(std::move(roomId));
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<Event>> Client::refreshLastEvent(QString roomId, std::function<bool(const Event&)> accepts)
{
    requireSession("refreshing a last event");
    auto refreshing = loader_->refreshLastEvent(std::move(roomId), std::move(accepts));
    co_return co_await std::move(refreshing);
}

QCoro::Task<std::optional<Event>> Client::getEventById(QString roomId, QString eventId)
{
    requireSession("finding an event");
    // The store is read before the first suspension; after it only the API is used, which the call keeps.
    auto finding = findEvent(store_.get(), api_, std::move(roomId), std::move(eventId), rooms_->context());
    co_return co_await std::move(finding);
}

void Client::scheduleLastEventRefreshes(const QStringList& roomIds)
{
    if (!lastEventRefreshes_)
        return;
    for (const QString& roomId : roomIds) {
        if (!lastEventRefreshes_->queued.contains(roomId)) {
            lastEventRefreshes_->queued.insert(roomId);
            lastEventRefreshes_->queue.append(roomId);
        }
    }
    startLastEventRefreshes();
}

void Client::startLastEventRefreshes()
{
    const auto refreshes = lastEventRefreshes_;
    if (!refreshes || refreshes->starting)
        return;
    auto refresh = [](Client* self, std::shared_ptr<bool> alive, std::shared_ptr<LastEventRefreshes> refreshes,
                       QString roomId) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            const auto room = self->room(roomId);
            auto refreshing = self->refreshLastEvent(roomId);
            co_await std::move(refreshing);
            // Announced for the session the room still belongs to.
            if (*alive && room && self->room(roomId) == room && !room->isLastEventRefreshing()) {
                self->store_->rooms().clearLastEventRefresh(roomId);
                emit self->lastEventRefreshed(roomId);
            }
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QString();
        }
        --refreshes->running;
        refreshes->queued.remove(roomId);
        // A session that ended took its refreshes with it: that is no failure worth a line.
        if (!*alive || self->lastEventRefreshes_ != refreshes)
            co_return;
        // The placeholder stays; the next gap, or a caller, asks again.
        if (failure)
            Logs::instance().w(u"Refreshing the last event of a room failed"_s, *failure);
        self->startLastEventRefreshes();
    };
    refreshes->starting = true;
    while (refreshes->running < kLastEventRefreshesAtOnce && !refreshes->queue.isEmpty()) {
        ++refreshes->running;
        refresh(this, alive_, refreshes, refreshes->queue.takeFirst());
    }
    refreshes->starting = false;
}

QCoro::Task<std::unique_ptr<Timeline>> Client::openTimeline(QString roomId, Timeline::UpdateCallback onUpdate,
    int initialEvents)
{
    requireSession("a timeline");
    TimelineSources sources;
    sources.store = store_.get();
    sources.api = api_;
    sources.processor = processor_.get();
    sources.sender = sender_.get();
    sources.room = rooms_->room(roomId);
    sources.ownUserId = userId_;
    sources.context = rooms_->context();
    auto opening = Timeline::open(std::move(sources), std::move(roomId), std::move(onUpdate), initialEvents);
    auto timeline = co_await std::move(opening);
    // Timelines that are gone leave null pointers; they are dropped as new ones come.
    std::erase_if(timelines_, [](const QPointer<Timeline>& open) { return open.isNull(); });
    timelines_.emplace_back(timeline.get());
    co_return timeline;
}

EventSender& Client::sender() const
{
    requireSession("sending");
    return *sender_;
}

} // namespace matrix
