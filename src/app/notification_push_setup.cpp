#include "app/notification_push_setup.h"

#include "app/notification_presentation_setup.h"
#include "app/social_service_setup.h"
#include "core/notifications/presentation/message_notification_presenter.h"

#include "core/matrix/accounts/account_notification_stores.h"
#include "core/matrix/accounts/matrix_secure_store.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/notifications/context/notification_context_writer_service.h"
#include "core/notifications/push/push_account_stores.h"
#include "core/notifications/push/push_notification_service.h"
#include "core/notifications/push/store_ownership_keeper.h"
#include "platform/db/database.h"
#include "platform/push/loopback_push_gateway.h"
#include "platform/services/database_factory.h"
#include "platform/services/local_notification_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/preferences_service.h"
#include "platform/services/service_names.h"

#include <QGuiApplication>

namespace zv {

namespace {

NotificationPushSetup* living = nullptr;

} // namespace

NotificationPushSetup::NotificationPushSetup(MatrixService& matrix, QObject* parent)
    : QObject(parent)
{
    auto& registry = platform::registry();
    auto preferences = registry.require<platform::PreferencesService>(platform::names::preferences);
    auto databases = registry.require<platform::DatabaseFactory>(platform::names::sqlite);
    const QString directory = databases->databaseDirectory();

    PushNotificationService::Setup setup;
    setup.preferences = preferences;
    setup.databases = databases;
    setup.databaseDirectory = directory;
    // The gateway's key comes from the secure store before the gateway starts on its thread.
    auto pushKey = std::make_shared<QString>();
    setup.prepareTransport = [pushKey, preferences]() -> QCoro::Task<void> {
        auto loading = platform::LoopbackPushGateway::loadPushKey(platform::SecureStore(), preferences);
        *pushKey = co_await std::move(loading);
    };
    setup.makeTransport = [pushKey] {
        auto gateway = std::make_unique<platform::LoopbackPushGateway>(*pushKey);
        gateway->start();
        return gateway;
    };
    setup.currentClient = [&matrix] { return matrix.currentClient(); };
    setup.savedAccountUserIds = [&matrix]() -> QCoro::Task<QStringList> {
        auto loading = matrix.getSavedAccounts();
        QList<MatrixAccountSession> accounts = co_await std::move(loading);
        QStringList users;
        for (const MatrixAccountSession& account : accounts)
            users.append(account.userId);
        co_return users;
    };
    setup.notifications = [] {
        return platform::registry().service<platform::LocalNotificationService>(platform::names::localNotifications);
    };
    // Each registered pusher has the social push rules follow the user's notification settings.
    setup.ensureSocialPushRules = [] { runQuietly(configuredSocialService().ensureSocialPushRulesConfigured()); };
    push_ = std::make_unique<PushNotificationService>(std::move(setup));

    PushNotificationService* push = push_.get();
    keeper_ = std::make_unique<StoreOwnershipKeeper>(preferences, [] {
        NotificationPushSetup* setup = NotificationPushSetup::current();
        if (setup)
            setup->cancelBackgroundSummaryOnResume();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        push_->setApplicationActive(app->applicationState() == Qt::ApplicationActive);
        connect(app, &QGuiApplication::applicationStateChanged, this,
            [push](Qt::ApplicationState state) { push->setApplicationActive(state == Qt::ApplicationActive); });
    }

    contextStore_ = std::make_shared<NotificationContextStore>(directory, databases);
    writer_ = std::make_shared<NotificationContextWriterService>(contextStore_, preferences);
    accountStores_ = std::make_shared<PushAccountStores>(*push_, writer_);
    MatrixSecureStore::instance().setNotificationStores(accountStores_);
    living = this;
}

NotificationPushSetup::~NotificationPushSetup()
{
    if (living == this)
        living = nullptr;
    MatrixSecureStore::instance().setNotificationStores(nullptr);
}

NotificationPushSetup* NotificationPushSetup::current()
{
    return living;
}

QCoro::Task<void> NotificationPushSetup::initializePushNotifications()
{
    auto initializing = push_->initialize();
    co_await std::move(initializing);
}

QCoro::Task<void> NotificationPushSetup::startStoreOwnershipKeeper()
{
    keeper_->start();
    co_return;
}

void NotificationPushSetup::cancelBackgroundSummaryOnResume()
{
    push_->cancelBackgroundSummaryOnResume();
    // The presenter's queued summary work and its waits for pending claims become stale with the resume.
    [](std::shared_ptr<MessageNotificationPresenter> presenter) -> QCoro::Task<void> {
        co_await presenter->cancelBackgroundSummaryOnResume();
    }(NotificationPresentationSetup::instance().presenter());
}

void NotificationPushSetup::purgeNotificationContextIfDue()
{
    writer_->purgeIfDue();
}

} // namespace zv
