#pragma once

#include "platform/async/background.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client_options.h"
#include "platform/matrix/client/matrix_log.h"
#include "platform/matrix/client/sync_status.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/store/store_types.h"
#include "platform/matrix/sync/sync_processor.h"
#include "platform/matrix/timeline/timeline.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv::platform::http {
class HttpClient;
}

namespace matrix {

class EncryptionHook;
class EventSender;
class MatrixStore;
class Room;
class RoomList;
class RoomLoader;
class SendEncryptionHook;
class SyncLoop;

// Whether the client holds a session, and whether its sync loop runs.
enum class LoginState { LoggedOut, LoggedIn, Syncing };

// "loggedOut", "loggedIn", "syncing".
QString toString(LoginState state);

// The session a client is initialised with.
struct SessionCredentials {
    QString accessToken;
    QString userId;
    QString deviceId;
    QString deviceName;
    QUrl homeserver;
    std::optional<QString> refreshToken;
    std::optional<qint64> expiresAtMs;
    // The device's pickled Olm account, kept for the encryption layer; empty keeps what the store holds.
    QString olmAccount;
};

// One Matrix account: its session, its store, its rooms, the sync loop that keeps them current, timelines
// and sending. Every request goes through the HttpClient it was given (the host installs its interceptors
// there); setHttpClient replaces it for later sessions and requests.
//
// Lifecycle: init() opens the store logged out; init(credentials), restore() and the logins open a session;
// logout() ends it on the server and clears the store; dispose() stops everything and closes the store.
// Opening a session makes no request: the rooms come from the store, and the sync loop (when
// ClientOptions::backgroundSync) starts in the background without being waited for. Rooms whose stored events
// an upgrade of the store dropped fetch their last event again in the background, as after a gap in a sync.
//
// The store keeps every encrypted event as received; rooms, timelines and lookups decrypt it in memory through
// the encryption hook, and nothing decrypted is written back.
//
// The client's feeds are its signals; they carry on from session to session. Use on one thread.
class Client : public QObject
{
    Q_OBJECT

public:
    Client(ClientOptions options, std::shared_ptr<zv::platform::http::HttpClient> http, QObject* parent = nullptr);
    ~Client() override;

    const ClientOptions& options() const { return options_; }
    const std::shared_ptr<zv::platform::http::HttpClient>& httpClient() const { return http_; }
    // Later sessions and their requests go through this client.
    void setHttpClient(std::shared_ptr<zv::platform::http::HttpClient> http);

    // -- lifecycle --
    // Opens the store (when it is not open) and stays logged out.
    QCoro::Task<void> init();
    // Opens a session from credentials: stores them as the client record (a store holding another user's data
    // is cleared first), loads the rooms from the store and starts syncing in the background. Takes at most
    // ClientOptions::initTimeout; throws std::invalid_argument for credentials without token, user id or an
    // http(s) homeserver.
    QCoro::Task<void> init(SessionCredentials credentials);
    // Opens the session of the store's client record, without any request. False (logged out) when the store
    // holds no complete session.
    QCoro::Task<bool> restore();
    // Logs in on the homeserver, then opens the session. Throws MatrixException (M_FORBIDDEN for a wrong
    // password) or NetworkError; the client stays as it was then.
    QCoro::Task<void> loginWithPassword(QUrl homeserver, QString user, QString password, QString deviceName = {},
        QString deviceId = {});
    QCoro::Task<void> loginWithToken(QUrl homeserver, QString loginToken, QString deviceName = {});
    // Checks that a homeserver speaks the client-server API and offers one of the supported login types;
    // throws std::runtime_error, MatrixException or NetworkError otherwise.
    QCoro::Task<void> checkHomeserver(QUrl homeserver);
    // Ends the session on the server (at most 5 s; a failure is logged, not thrown), then stops syncing and
    // clears the store. Logged out afterwards.
    QCoro::Task<void> logout();
    // Stops syncing and sending and closes the store. The client is logged out and may be initialised again.
    QCoro::Task<void> dispose();

    // -- session --
    bool isLogged() const;
    QString userId() const;
    QString deviceId() const;
    QString deviceName() const;
    QUrl homeserver() const;
    QString accessToken() const;
    LoginState loginState() const { return loginState_; }

    // A transaction id unique across runs (sends, redactions).
    static QString newTransactionId();
    // An authenticated request through the session's HTTP stack. Throws std::logic_error when logged out.
    QCoro::Task<nlohmann::json> request(QByteArray method, QString path, Query query = {},
        std::optional<nlohmann::json> body = std::nullopt, RequestOptions options = {});
    // The session's request core (for the endpoint functions); throws std::logic_error when logged out.
    Api& api() const;
    std::shared_ptr<Api> sharedApi() const { return api_; }
    // The library's log (process-wide).
    static Logs& logs() { return Logs::instance(); }

    // Runs heavy work where ClientOptions::runsInBackground says: in a background context (fn and its
    // arguments are copied there) or right here.
    template <class F, class... Args>
    auto runHeavy(HeavyOperation operation, F fn, Args... args)
        -> QCoro::Task<std::invoke_result_t<F, Args...>>
    {
        if (options_.runsInBackground && options_.runsInBackground(operation))
            co_return co_await zv::platform::async::runInBackground(std::move(fn), std::move(args)...);
        co_return fn(std::move(args)...);
    }

    // -- store and rooms (valid while a session is open) --
    MatrixStore& store() const;
    RoomList& rooms() const;
    std::shared_ptr<Room> room(const QString& roomId) const;

    // -- sync --
    // Starts the sync loop (nothing when it runs or no session is open).
    void startSync();
    // Aborts the sync loop; settles once it has stopped.
    QCoro::Task<void> stopSync();
    bool isSyncing() const;
    SyncStatus syncStatus() const;
    // The presence announced with each sync request ("online", "unavailable", "offline"); unset lets the
    // server mark the user online.
    void setSyncPresence(std::optional<QString> presence);
    std::optional<QString> syncPresence() const { return syncPresence_; }
    // One sync pass within `limit` (see SyncLoop::syncOnce).
    QCoro::Task<void> oneShotSync(std::chrono::milliseconds limit);
    // True once the room is joined, now or in a sync within `limit`; false after the limit.
    QCoro::Task<bool> waitForRoomJoined(QString roomId, std::chrono::milliseconds limit);
    // True once the client holds the room and `holds` is true of it, now or after a sync within `limit`; false
    // after the limit.
    QCoro::Task<bool> waitForRoom(QString roomId, std::function<bool(const Room&)> holds,
        std::chrono::milliseconds limit);

    // -- membership of the own user (valid while a session is open) --
    // Joins a room by id or alias and returns its id. When this returns the room is in the room list and the
    // store as joined (membershipChanged announced), before a sync brings its state and timeline.
    QCoro::Task<QString> joinRoom(QString roomIdOrAlias, QStringList via = {});
    // Leaves a room, or declines an invitation. The room stays in the list as left until it is forgotten. When
    // the server answers M_NOT_FOUND or M_UNKNOWN the room is removed here (roomForgotten) before that is thrown.
    QCoro::Task<void> leaveRoom(QString roomId, std::optional<QString> reason = std::nullopt);
    // Forgets a room the user is no longer in: the server drops it from the user's lists, then the room and
    // everything stored of it leave the store and the room list (roomForgotten).
    QCoro::Task<void> forgetRoom(QString roomId);
    // Sets the room's marked-unread flag (m.marked_unread {"unread": unread}): the room takes it at once, and the
    // account data is written only when the flag changes. Throws std::invalid_argument for a room the user has
    // not joined, and what the server or the network threw (the room keeps the new flag).
    QCoro::Task<void> setMarkedUnread(QString roomId, bool unread);

    // -- encryption seams (no encryption until the encryption layer installs its hooks) --
    // The sync hook also decrypts, in memory, the encrypted events the rooms and timelines read from the store,
    // which keeps them as received; installing it lets what did not decrypt before try again.
    void setEncryptionHooks(std::shared_ptr<EncryptionHook> syncHook, std::shared_ptr<SendEncryptionHook> sendHook);
    // Whether the encryption layer installed its send hook: only then can anything go into an encrypted room
    // (the layer installs it once the device's account exists).
    bool hasSendEncryption() const { return sendEncryption_ != nullptr; }
    // The encryption layer stored the keys of a Megolm session of the room: the room's last event and its open
    // timelines decrypt what they hold of that session, then decryptionRetried(roomId) is announced.
    void retryDecryption(const QString& roomId, const QString& sessionId);

    // -- what syncs leave out (valid while a session is open) --
    // Makes every member of the room known: when lazy loading left members out, GET /rooms/{id}/members once
    // (callers asking meanwhile share that request), stored. Throws std::invalid_argument for a room the account
    // does not know, and what the server or the network threw.
    QCoro::Task<void> loadMembers(QString roomId);
    // The room's joined, invited and knocking members, all of them (loadMembers first).
    QCoro::Task<std::vector<Member>> requestParticipants(QString roomId);
    // Replaces the placeholder of the room's last event (Event::kRefreshingLastEventType) from the server's
    // history, within 10 s; gives the room's last event afterwards. A room without the placeholder keeps its last
    // event and asks nothing. Syncs that leave a room with the placeholder start this on their own, two rooms at
    // a time (failures are logged; the placeholder stays). `accepts`, when given, narrows which events of the
    // last-event types may stand for the room (RoomLoader::refreshLastEvent). Throws like loadMembers.
    QCoro::Task<std::optional<Event>> refreshLastEvent(QString roomId, std::function<bool(const Event&)> accepts = {});
    // The event of that id in a room: the stored copy, else the server's. Nothing when the server does not know
    // it or will not show it.
    QCoro::Task<std::optional<Event>> getEventById(QString roomId, QString eventId);

    // -- timelines and sending (valid while a session is open) --
    QCoro::Task<std::unique_ptr<Timeline>> openTimeline(QString roomId, Timeline::UpdateCallback onUpdate = {},
        int initialEvents = Timeline::kDefaultInitialEvents);
    EventSender& sender() const;

signals:
    void loginStateChanged(matrix::LoginState state);
    // The server no longer accepts the session's access token (sync was answered 401 M_UNKNOWN_TOKEN);
    // softLogout as the server said. Emitted while the session is still open (its user id and homeserver can
    // be read); the client then stops syncing, closes the session and turns LoggedOut by itself. Nothing more
    // is sent with that token (Api::isAccessTokenRejected).
    void tokenRejected(bool softLogout);
    void syncStatusChanged(const matrix::SyncStatusUpdate& update);
    // A sync cycle ended without error.
    void syncFinished();
    // The whole of each applied sync response, one at a time.
    void syncUpdate(const nlohmann::json& response);
    // Every new timeline event, from sync and from this client's sends (local echoes and their changes).
    void timelineEvent(const QString& roomId, const matrix::Event& event);
    void localEcho(const QString& roomId, const matrix::Event& echo);
    void echoUpdated(const QString& roomId, const QString& transactionId, const matrix::Event& event);
    void roomStateEvent(const QString& roomId, const matrix::Event& event);
    void membershipChanged(const QString& roomId, matrix::Membership membership,
        std::optional<matrix::Membership> previous);
    void eventRedacted(const QString& roomId, const matrix::Event& redactedEvent);
    void receiptsChanged(const QString& roomId, const std::vector<matrix::Receipt>& receipts);
    void typingChanged(const QString& roomId, const QStringList& userIds);
    void accountDataChanged(const QString& roomId, const QString& type, const nlohmann::json& content);
    void presenceChanged(const matrix::PresenceUpdate& presence);
    void toDeviceEvent(const nlohmann::json& event);
    // A room was forgotten and is gone from the room list and the store.
    void roomForgotten(const QString& roomId);
    // A refresh that a sync (or the store, after an upgrade) started replaced the placeholder of a room's last
    // event (Room::lastEvent has the result; none when the room's history holds no event that may stand for it).
    void lastEventRefreshed(const QString& roomId);
    // Keys of some of the room's encrypted events arrived: its last event and open timelines were decrypted again
    // where they could be; whoever shows them reads them again.
    void decryptionRetried(const QString& roomId);
    // The keys of this Megolm session of the room arrived (announced with decryptionRetried, after the open
    // timelines decrypted what they hold of it).
    void roomKeysArrived(const QString& roomId, const QString& sessionId);

private:
    void openStore();
    QCoro::Task<void> openSession(SessionCredentials credentials);
    void closeSession();
    void setLoginState(LoginState state);
    void requireSession(const char* what) const;
    // Stops the loop without changing the login state.
    QCoro::Task<void> haltSync();
    QCoro::Task<void> afterSyncCycle();
    // Records the own membership of a room that the server confirmed before a sync tells it.
    void setOwnMembership(const QString& roomId, Membership membership);
    // Queues the last-event refresh of rooms a sync left with the placeholder, and starts what may run.
    void scheduleLastEventRefreshes(const QStringList& roomIds);
    void startLastEventRefreshes();

    ClientOptions options_;
    std::shared_ptr<zv::platform::http::HttpClient> http_;
    std::unique_ptr<MatrixStore> store_;
    std::shared_ptr<Api> api_;
    QString userId_;
    QString deviceId_;
    QString deviceName_;
    std::unique_ptr<RoomList> rooms_;
    std::unique_ptr<SyncProcessor> processor_;
    std::unique_ptr<EventSender> sender_;
    std::unique_ptr<SyncLoop> syncLoop_;
    std::unique_ptr<RoomLoader> loader_;
    struct LastEventRefreshes;
    std::shared_ptr<LastEventRefreshes> lastEventRefreshes_;  // of the session
    std::shared_ptr<EncryptionHook> syncEncryption_;
    std::shared_ptr<SendEncryptionHook> sendEncryption_;
    std::optional<QString> syncPresence_;
    LoginState loginState_ = LoginState::LoggedOut;
    std::vector<QPointer<Timeline>> timelines_;  // cut off when the session closes
    std::shared_ptr<bool> alive_;
};

} // namespace matrix

Q_DECLARE_METATYPE(matrix::LoginState)
