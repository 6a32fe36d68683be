#pragma once

#include "core/matrix/accounts/matrix_account_session.h"
#include "core/matrix/accounts/matrix_credentials.h"
#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/accounts/matrix_service_state.h"
#include "core/matrix/room_members.h"
#include "core/matrix/server/homeserver_capabilities.h"
#include "core/matrix/session/homeserver_info.h"
#include "core/matrix/session/matrix_config.h"
#include "platform/async/shared_task.h"
#include "platform/matrix/client/sync_status.h"

#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace matrix {
class Client;
class Room;
}

namespace zv {

class DirectPeerProfileSession;
class MatrixCryptoService;
class MatrixPresenceSession;
class MatrixSecureStore;
class MatrixSessionHooks;

// The room state types the client keeps loaded for every room: what the room list and room headers read
// (name, avatar, encryption, alias, successor, creation, permissions, topic, join rules, pins and history
// visibility), and the partition that tells the social network's rooms out of the list. Members are not among
// them: they load lazily.
const QStringList& chatImportantStateEvents();

// The one Matrix client of the process and its session: the per-account database it runs on, the session
// state with its log lines, restore at start-up, sign-in, registration, account switching and sign-out.
// Every other subsystem reaches the homeserver through client() and drops work that completes under
// another sessionGeneration(). Main thread only.
class MatrixService : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        // null: MatrixSecureStore::instance()
        MatrixSecureStore* vault = nullptr;
        // null: a MatrixCryptoService of its own
        std::shared_ptr<MatrixCryptoService> crypto;
        // null: hooks that do nothing
        std::shared_ptr<MatrixSessionHooks> hooks;
        // The organisation's default homeserver (a deployment setting), used where a stored session names
        // none.
        QString defaultHomeserverUrl;
    };

    static MatrixService& instance();

    explicit MatrixService(Dependencies dependencies, QObject* parent = nullptr);
    ~MatrixService() override;

    void setHooks(std::shared_ptr<MatrixSessionHooks> hooks);
    void setCryptoService(std::shared_ptr<MatrixCryptoService> crypto);
    // The encryption service of the session (the engine reaches the client's verifications, secrets and key
    // backup through it).
    MatrixCryptoService& cryptoService() const { return *crypto_; }
    void setDefaultHomeserverUrl(QString url) { defaultHomeserverUrl_ = std::move(url); }
    const QString& defaultHomeserverUrl() const { return defaultHomeserverUrl_; }

    // -- state --
    // Selects the active account, opens its database, creates the client and restores the session. Runs
    // once however many callers wait; again after an error or once the client was dropped.
    QCoro::Task<void> initialize();
    // Why the last initialisation ended in the error state; null once one succeeded or before any ran.
    std::exception_ptr initializationFailure() const { return initializationFailure_; }
    MatrixServiceState state() const { return state_; }
    qint64 sessionGeneration() const { return sessionGeneration_; }
    // Throws MatrixServiceError "Matrix client not initialized" when there is no client.
    matrix::Client& client() const;
    matrix::Client* currentClient() const { return client_.get(); }
    bool isLoggedIn() const;
    bool isReady() const { return isLoggedIn(); }
    std::optional<QString> deviceId() const;
    std::optional<QString> homeserverUrl() const;
    // The signed-in user id; none while nobody is signed in.
    std::optional<QString> currentUserId() const;
    // Whether the account has a key backup on the server. Any failure counts as none (and is logged unless the
    // server said there is none), so warnings about unreadable history stay on.
    QCoro::Task<bool> hasServerKeyBackup();
    // The database the current client runs on.
    const std::optional<QString>& databaseName() const { return databaseName_; }
    const MatrixConfig& config() const { return config_; }

    static QString dbNameForUser(const std::optional<QString>& userId,
        const std::optional<QString>& homeserverUrl = std::nullopt);
    // Deletes "<documents>/vanu_matrix/<name>.db" and its side files; never fails.
    static void deleteDatabaseFile(const QString& name);

    // -- sign-in and registration --
    // True when the account has a key backup the user should decide about before using encrypted rooms.
    QCoro::Task<bool> loginWithPassword(QString homeserverUrl, QString password, QString username);
    QCoro::Task<bool> loginWithToken(QString homeserverUrl, QString loginToken);
    // Creates an account (user-interactive authentication with the dummy stage where offered) and signs it in.
    QCoro::Task<void> registerAccount(QString homeserverUrl, QString password, QString username);
    static QString getSsoRedirectUrl(const QString& redirectUrl, const QString& homeserverUrl,
        const std::optional<QString>& identityProviderId = std::nullopt);
    // Never fails: falls back to the typed address.
    QCoro::Task<HomeserverInfo> discoverHomeserver(QString address);
    QCoro::Task<bool> isSsoSession(std::optional<QString> userId = std::nullopt);
    QCoro::Task<HomeserverCapabilities> discoverActiveHomeserverCapabilities();
    // The MatrixServiceError a failure of sign-in or registration is shown as.
    static MatrixServiceError mapMatrixError(std::exception_ptr failure);

    // -- accounts --
    QCoro::Task<void> switchAccount(QString userId, QSet<QString> attemptedUserIds = {});
    QCoro::Task<QList<MatrixAccountSession>> getSavedAccounts();
    QCoro::Task<void> removeSavedAccount(QString userId);
    QCoro::Task<void> logout();

    // -- sync --
    void startSyncManually();
    QCoro::Task<void> stopSync();

    // -- services that live inside the session (null until the sync services attach them) --
    // The presence and direct-peer profile sessions: bound to the client whenever its sync starts, reset at
    // sign-out, at an account switch and before a new sign-in.
    void attachSyncServices(std::shared_ptr<MatrixPresenceSession> presence,
        std::shared_ptr<DirectPeerProfileSession> directPeers);
    MatrixPresenceSession* presenceSession() const { return presence_.get(); }
    DirectPeerProfileSession* directPeerProfileSession() const { return directPeers_.get(); }
    // How the member snapshot store is made; it is made on first use. Set at start-up: a store made earlier is
    // destroyed, and whoever holds it must read roomMembersSnapshots() again.
    void setRoomMembersSnapshotStoreFactory(RoomMembersSnapshotStoreFactory factory);
    // The member snapshots of the current client's rooms; null without a factory.
    RoomMembersSnapshotStore* roomMembersSnapshots();
    void clearRoomMembersSnapshots();
    // The room's complete member snapshot. Throws MatrixServiceError "Matrix client not initialized" without
    // a snapshot store.
    QCoro::Task<RoomMembersSnapshot> ensureFullMembers(QString roomId);
    // The room service's member request (a room's members after its full list was loaded from the server),
    // set when the room service is made; the store's full load goes through it.
    void setRoomMembersRequest(RoomMembersFullLoad request) { membersRequest_ = std::move(request); }
    // The members of a room of the current client that the member request gives after the room's full member
    // list was loaded from the server (the store's full load). Throws std::logic_error for a room the client does not hold, MatrixServiceError
    // "Matrix client not initialized" without a member request, and std::runtime_error when the account
    // changed while the list loaded.
    QCoro::Task<std::vector<matrix::Member>> loadFullMembers(QString roomId);
    // The current client's room; null without a client or for an unknown room.
    std::shared_ptr<matrix::Room> roomById(const QString& roomId) const;

signals:
    // Every state assignment, repeats included (the state stream).
    void stateAssigned(zv::MatrixServiceState state);
    // Only when the state differs from the previous one (the listenable).
    void stateChanged(zv::MatrixServiceState state);

private:
    struct SyncWatch;

    MatrixSecureStore& vault() const;
    // Lets the engine read this session's client and generation.
    void bindCrypto();
    void setState(MatrixServiceState state);
    QCoro::Task<void> runInitialization();
    QCoro::Task<void> disposeCurrentClient();
    // Replaces the client by a fresh one on the account's database (or on `databaseName` when given).
    QCoro::Task<void> prepareClientForNewSession(QString homeserverUrl, std::optional<QString> databaseName,
        std::optional<QString> targetUserId);
    // `syncOnOpen`: the client starts syncing by itself as soon as it opens a session.
    QCoro::Task<std::unique_ptr<matrix::Client>> createClient(QString databaseName, std::optional<QString> userId,
        bool syncOnOpen = true);
    QCoro::Task<void> loadUserSettings(QString userId);
    QCoro::Task<void> initializeEncryptionOrWarn(QString warningPrefix);
    // Drops the presence and direct-peer repositories and the member snapshots of the old client.
    void resetSessionServices();
    void bindSessionServices(matrix::Client* client);

    QCoro::Task<bool> tryRestoreSession(std::optional<QString> preferredUserId = std::nullopt);
    QCoro::Task<void> saveCredentials(MatrixCredentials credentials, bool makeActive = true);
    QString clientOlmAccount() const;

    QCoro::Task<void> startSync();
    void onSyncStatus(const std::shared_ptr<SyncWatch>& watch, const matrix::SyncStatusUpdate& update);
    void onSyncUpdate(const std::shared_ptr<SyncWatch>& watch, const nlohmann::json& response);
    QCoro::Task<void> runDeviceCheck(std::shared_ptr<SyncWatch> watch);

    QCoro::Task<void> finishSignIn(MatrixCredentials credentials, QString loginMethod);
    QCoro::Task<void> failSignIn(std::optional<QString> previousUserId);
    QCoro::Task<void> migrateSessionToIsolatedDatabase(MatrixCredentials credentials);
    QCoro::Task<void> rollbackToPreviousSession(QString userId);
    QCoro::Task<std::optional<QString>> previousUserId();

    // The server refused the session's token: the account is signed out on this machine (signOut without the
    // server steps), once the client's own signal has returned.
    void onTokenRejected(matrix::Client* client, bool softLogout);
    // Sign-out of `userId` on `homeserver`. `atServer`: the pusher is removed and the session ended at the
    // server; without it nothing is sent (the server already ended the session).
    QCoro::Task<void> signOut(QString userId, std::optional<QString> homeserver, bool atServer);

    QCoro::Task<void> replaceClientForAccount(QString userId);
    QCoro::Task<void> teardownVoIPSession();
    static QCoro::Task<void> revokeTokenDirectly(QString accessToken, QString homeserver);
    QCoro::Task<void> purgeUserLocalData(QString userId, std::optional<QString> homeserverUrl = std::nullopt);
    QCoro::Task<void> clearCredentials(std::optional<QString> userId);
    // Removes the secrets the user's device kept in the vault (CachedSecretVault); never throws.
    QCoro::Task<void> clearCachedSecrets(QString userId);
    QCoro::Task<void> switchAccountAttempt(QString userId, std::shared_ptr<QSet<QString>> attempted);

    MatrixSecureStore* vault_ = nullptr;
    std::shared_ptr<MatrixCryptoService> crypto_;
    std::shared_ptr<MatrixSessionHooks> hooks_;
    std::exception_ptr initializationFailure_;
    QString defaultHomeserverUrl_;
    MatrixConfig config_;
    std::unique_ptr<matrix::Client> client_;
    // The room service's member request behind the full load.
    RoomMembersFullLoad membersRequest_;
    std::shared_ptr<MatrixPresenceSession> presence_;
    std::shared_ptr<DirectPeerProfileSession> directPeers_;
    RoomMembersSnapshotStoreFactory snapshotFactory_;
    std::unique_ptr<RoomMembersSnapshotStore> roomMembersSnapshots_;
    qint64 sessionGeneration_ = 0;
    std::optional<QString> databaseName_;
    MatrixServiceState state_ = MatrixServiceState::uninitialized;
    platform::async::SharedTask<void> init_;
    bool initRunning_ = false;
    bool cryptoLibraryReady_ = false;
    QMetaObject::Connection syncStatusConnection_;
    QMetaObject::Connection syncUpdateConnection_;
};

} // namespace zv
