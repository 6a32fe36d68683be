#pragma once

#include "core/notifications/background/app_foreground_state.h"
#include "core/notifications/background/background_push_digest.h"
#include "core/notifications/background/background_push_handler.h"
#include "core/notifications/background/push_request_store.h"
#include "platform/push/push_transport.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace matrix {
class Client;
}

namespace zv {

namespace platform {
class LocalNotificationService;
}

class BackgroundPushWorker;
class SummaryCardPresenter;

enum class PushNotificationState { uninitialized, initializing, ready, error };
enum class MatrixPusherRegistrationState { idle, waitingForClient, waitingForToken, registering, registered, failed };

QString toString(MatrixPusherRegistrationState state);

// The process-wide front between the application and push: the push transport (a loopback push gateway for a
// homeserver on this machine, nothing otherwise), the background push context it feeds, the Matrix pusher of
// the signed-in account, and the main context's instances of the stores shared with the background context.
// Main thread only, apart from what says otherwise.
class PushNotificationService final : public QObject
{
    Q_OBJECT

public:
    static inline const QString kAppId = QStringLiteral("com.zentrivo.app");
    static inline const QString kAppDisplayName = QStringLiteral("i-Zentrivo@QVR");
    static inline const QString kDefaultDeviceName = QStringLiteral("i-Zentrivo iOS");
    static inline const QString kLanguage = QStringLiteral("vi");

    struct Setup
    {
        // The main context's preferences store; the background context opens its own on the same file.
        std::shared_ptr<platform::PreferencesService> preferences;
        std::shared_ptr<platform::DatabaseFactory> databases;
        QString databaseDirectory;
        // The transport, made on the background thread; empty: no push at all.
        std::function<std::unique_ptr<platform::PushTransport>()> makeTransport;
        // Awaited on the main context before the transport is made (what the transport reads at its start, such
        // as its key from the secure store); empty: nothing to prepare. Must not throw.
        std::function<QCoro::Task<void>()> prepareTransport;
        // The current Matrix client (null when none).
        std::function<matrix::Client*()> currentClient;
        // The user ids of the accounts saved on this device; throws when the vault cannot be read.
        std::function<QCoro::Task<QStringList>()> savedAccountUserIds;
        // Started after every successful registration; may be empty.
        std::function<void()> ensureSocialPushRules;
        // Pushes for the foreground path (the app is active), on the main thread; may be empty.
        std::function<void(const platform::PushMessage&)> foreground;
        // The desktop notification service for the summary card.
        std::function<std::shared_ptr<platform::LocalNotificationService>()> notifications;
        // The background handler's presentation; empty members take the defaults, `show` the summary card
        // presenter.
        BackgroundPushPresentation presentation;
        NotificationClock clock = systemNowMs;
    };

    explicit PushNotificationService(Setup setup, QObject* parent = nullptr);
    ~PushNotificationService() override;

    // Starts the push transport and registers the pusher; never throws. Runs again unless ready.
    QCoro::Task<void> initialize();
    // No push messaging service asks this platform for permission: true.
    QCoro::Task<bool> requestPermission();
    QCoro::Task<bool> areNotificationsEnabled();
    // The push key for the current client's homeserver; none when the transport cannot serve it.
    QCoro::Task<std::optional<QString>> getToken();

    QCoro::Task<void> registerMatrixPusher(matrix::Client* clientOverride = nullptr);
    QCoro::Task<void> unregisterMatrixPusher(matrix::Client* client = nullptr);
    // True unless the vault names only the active account.
    static QCoro::Task<bool> shouldAppendPusherForAccounts(QString activeUserId,
        std::function<QCoro::Task<QStringList>()> loadSavedAccountUserIds);

    // Whether the application is the active one: pushes then take the foreground path. Thread-safe.
    void setApplicationActive(bool active);
    bool isApplicationActive() const { return appActive_.load(); }
    // Withdraws the summary card, empties the digest and tombstones every alert claim (start and resume).
    void cancelBackgroundSummaryOnResume();

    PushNotificationState state() const { return state_; }
    MatrixPusherRegistrationState pusherState() const { return pusherState_; }
    std::optional<QString> token() const { return token_; }
    std::optional<QUrl> notifyUrl() const;

    // The main context's instances of the shared stores.
    PushRequestStore& pushRequests() { return *queue_; }
    BackgroundPushDigest& digest() { return *digest_; }
    AppForegroundState& foregroundState() { return *foreground_; }
    BackgroundPushWorker* worker() const { return worker_.get(); }

Q_SIGNALS:
    void pusherStateChanged(zv::MatrixPusherRegistrationState state);

private:
    void setPusherState(MatrixPusherRegistrationState state);

    Setup setup_;
    PushNotificationState state_ = PushNotificationState::uninitialized;
    MatrixPusherRegistrationState pusherState_ = MatrixPusherRegistrationState::idle;
    std::optional<QString> token_;
    std::atomic<bool> appActive_{true};
    std::unique_ptr<PushRequestStore> queue_;
    std::unique_ptr<BackgroundPushDigest> digest_;
    std::unique_ptr<AppForegroundState> foreground_;
    std::unique_ptr<SummaryCardPresenter> presenter_;
    std::unique_ptr<BackgroundPushWorker> worker_;
    // Finished once Setup::prepareTransport has run; none before the first start.
    std::optional<QFuture<void>> transportPreparation_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace zv
