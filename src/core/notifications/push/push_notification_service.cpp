#include "core/notifications/push/push_notification_service.h"

#include "core/notifications/push/background_push_worker.h"
#include "core/notifications/push/summary_card_presenter.h"
#include "platform/matrix/api/push_api.h"
#include "platform/matrix/client/client.h"
#include "platform/services/preferences_service.h"

#include <QPointer>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString typeOf(const std::exception& error)
{
    return QString::fromLatin1(typeid(error).name());
}

} // namespace

QString toString(MatrixPusherRegistrationState state)
{
    switch (state) {
    case MatrixPusherRegistrationState::idle:
        return u"idle"_s;
    case MatrixPusherRegistrationState::waitingForClient:
        return u"waitingForClient"_s;
    case MatrixPusherRegistrationState::waitingForToken:
        return u"waitingForToken"_s;
    case MatrixPusherRegistrationState::registering:
        return u"registering"_s;
    case MatrixPusherRegistrationState::registered:
        return u"registered"_s;
    case MatrixPusherRegistrationState::failed:
        break;
    }
    return u"failed"_s;
}

PushNotificationService::PushNotificationService(Setup setup, QObject* parent)
    : QObject(parent)
    , setup_(std::move(setup))
    , queue_(std::make_unique<PushRequestStore>(setup_.databaseDirectory, setup_.databases, setup_.preferences,
          setup_.clock))
    , digest_(std::make_unique<BackgroundPushDigest>(setup_.preferences, setup_.clock))
    , foreground_(std::make_unique<AppForegroundState>(setup_.preferences, setup_.clock))
    , presenter_(std::make_unique<SummaryCardPresenter>(setup_.notifications))
{
}

PushNotificationService::~PushNotificationService()
{
    if (worker_)
        worker_->stop();
}

QCoro::Task<void> PushNotificationService::initialize()
{
    if (state_ == PushNotificationState::ready)
        co_return;
    state_ = PushNotificationState::initializing;
    // Once; a second start while it runs waits for the same preparation.
    if (!worker_ && setup_.makeTransport && setup_.prepareTransport) {
        if (!transportPreparation_) {
            auto promise = std::make_shared<QPromise<void>>();
            transportPreparation_ = promise->future();
            promise->start();
            auto preparing = setup_.prepareTransport();
            co_await std::move(preparing);
            promise->finish();
        } else {
            QFuture<void> pending = *transportPreparation_;
            co_await pending;
        }
    }
    try {
        if (!worker_ && setup_.makeTransport) {
            BackgroundPushWorker::Setup worker;
            worker.databaseDirectory = setup_.databaseDirectory;
            worker.databases = setup_.databases;
            std::shared_ptr<platform::PreferencesService> shared = setup_.preferences;
            worker.openPreferences = [shared] {
                std::shared_ptr<platform::PreferencesService> own = shared ? shared->openAnother() : nullptr;
                if (!own)
                    return shared;
                return own;
            };
            worker.makeTransport = setup_.makeTransport;
            worker.isAppActive = [this] { return appActive_.load(); };
            worker.presentation = setup_.presentation;
            if (!worker.presentation.show) {
                SummaryCardPresenter* presenter = presenter_.get();
                worker.presentation.show = [presenter](const SummaryCard& card) { return presenter->show(card); };
            }
            worker.foreground = setup_.foreground;
            worker.clock = setup_.clock;
            worker_ = std::make_unique<BackgroundPushWorker>(std::move(worker));
            worker_->start();
        }
    } catch (const std::exception& error) {
        notificationConsole(u"ℹ️ Firebase FCM optional notice: "_s + QString::fromUtf8(error.what()));
    }
    try {
        auto registering = registerMatrixPusher(nullptr);
        co_await std::move(registering);
        state_ = PushNotificationState::ready;
    } catch (...) {
        state_ = PushNotificationState::error;
    }
}

QCoro::Task<bool> PushNotificationService::requestPermission()
{
    if (state_ == PushNotificationState::uninitialized) {
        auto initializing = initialize();
        co_await std::move(initializing);
    }
    co_return true;
}

QCoro::Task<bool> PushNotificationService::areNotificationsEnabled()
{
    if (state_ == PushNotificationState::uninitialized) {
        auto initializing = initialize();
        co_await std::move(initializing);
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> PushNotificationService::getToken()
{
    matrix::Client* client = nullptr;
    if (setup_.currentClient)
        client = setup_.currentClient();
    if (client && worker_)
        token_ = worker_->tokenFor(client->homeserver());
    co_return token_;
}

std::optional<QUrl> PushNotificationService::notifyUrl() const
{
    if (!worker_)
        return std::nullopt;
    return worker_->notifyUrl();
}

void PushNotificationService::setPusherState(MatrixPusherRegistrationState state)
{
    pusherState_ = state;
    Q_EMIT pusherStateChanged(state);
}

QCoro::Task<bool> PushNotificationService::shouldAppendPusherForAccounts(QString activeUserId,
    std::function<QCoro::Task<QStringList>()> loadSavedAccountUserIds)
{
    QStringList saved;
    try {
        if (loadSavedAccountUserIds) {
            auto loading = loadSavedAccountUserIds();
            saved = co_await std::move(loading);
        }
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [Matrix Pusher] Account vault unreadable, appending to protect other accounts: "_s
            + typeOf(error));
        co_return true;
    }
    for (const QString& user : std::as_const(saved)) {
        if (user != activeUserId)
            co_return true;
    }
    if (saved.contains(activeUserId))
        co_return false;
    notificationConsole(u"⚠️ [Matrix Pusher] Account vault did not report the active account; appending to protect "
                        "any other signed-in account"_s);
    co_return true;
}

QCoro::Task<void> PushNotificationService::registerMatrixPusher(matrix::Client* clientOverride)
{
    matrix::Client* client = clientOverride;
    if (!client && setup_.currentClient)
        client = setup_.currentClient();
    if (!client || !client->isLogged()) {
        setPusherState(MatrixPusherRegistrationState::waitingForClient);
        notificationConsole(u"ℹ️ Matrix client not logged in, skipping pusher registration"_s);
        co_return;
    }
    // The token depends on the client's homeserver on this platform: asked each time.
    std::optional<QString> token;
    if (worker_)
        token = worker_->tokenFor(client->homeserver());
    token_ = token;
    std::optional<QUrl> url;
    if (worker_)
        url = worker_->notifyUrl();
    if (!token || token->isEmpty() || !url) {
        setPusherState(MatrixPusherRegistrationState::waitingForToken);
        notificationConsole(u"ℹ️ FCM token not available, skipping pusher registration"_s);
        co_return;
    }
    setPusherState(MatrixPusherRegistrationState::registering);
    QPointer<PushNotificationService> self(this);
    try {
        matrix::Pusher pusher;
        pusher.appId = kAppId;
        pusher.pushkey = *token;
        pusher.kind = u"http"_s;
        pusher.appDisplayName = kAppDisplayName;
        pusher.deviceDisplayName = client->deviceName();
        if (pusher.deviceDisplayName.trimmed().isEmpty())
            pusher.deviceDisplayName = kDefaultDeviceName;
        pusher.lang = kLanguage;
        pusher.data = nlohmann::json{{"format", "event_id_only"}, {"url", url->toString().toStdString()}};
        // The account list may take a request; the session can end meanwhile (signed out, switched, or its token
        // refused by the server), and its client go with it.
        const QPointer<matrix::Client> guarded(client);
        const QString userId = client->userId();
        auto appending = shouldAppendPusherForAccounts(userId, setup_.savedAccountUserIds);
        bool append = co_await std::move(appending);
        if (!self)
            co_return;
        std::shared_ptr<matrix::Api> api;
        if (guarded && guarded->isLogged() && guarded->userId() == userId)
            api = guarded->sharedApi();
        if (!api || api->isAccessTokenRejected()) {
            setPusherState(MatrixPusherRegistrationState::waitingForClient);
            notificationConsole(u"ℹ️ Matrix session ended before the pusher was registered"_s);
            co_return;
        }
        auto setting = matrix::setPusher(*api, pusher, append);
        co_await std::move(setting);
        if (!self)
            co_return;
        setPusherState(MatrixPusherRegistrationState::registered);
        if (setup_.ensureSocialPushRules)
            setup_.ensureSocialPushRules();
        QString appendText = u"false"_s;
        if (append)
            appendText = u"true"_s;
        notificationConsole(u"[NOTIFDIAG] isolate=main stage=pusher_registered append="_s + appendText);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        setPusherState(MatrixPusherRegistrationState::failed);
        notificationConsole(u"⚠️ [Matrix Pusher] Pusher registration note: "_s + typeOf(error));
    }
}

QCoro::Task<void> PushNotificationService::unregisterMatrixPusher(matrix::Client* client)
{
    if (!client && setup_.currentClient)
        client = setup_.currentClient();
    if (!client || !client->isLogged() || !token_ || token_->isEmpty())
        co_return;
    try {
        std::shared_ptr<matrix::Api> api = client->sharedApi();
        auto removing = matrix::removePusher(*api, kAppId, *token_);
        co_await std::move(removing);
        notificationConsole(u"[NOTIFDIAG] isolate=main stage=pusher_removed"_s);
    } catch (const std::exception& error) {
        notificationConsole(u"⚠️ [Matrix Pusher] Error removing pusher: "_s + typeOf(error));
    }
}

void PushNotificationService::setApplicationActive(bool active)
{
    appActive_ = active;
}

void PushNotificationService::cancelBackgroundSummaryOnResume()
{
    presenter_->withdraw();
    digest_->clear();
    queue_->tombstoneAlerts();
}

} // namespace zv
