// A session the server ended behind the application's back (its device deleted from another client or by an
// administrator): the next start on the saved profile signs the account out on this machine, as the
// application's push service wires the session (its pusher registration lists the saved accounts first), and
// sends nothing more with the dead token.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/notifications/push/push_notification_service.h"
#include "core/services/app_log_service.h"
#include "host/services/settings_preferences.h"
#include "host/services/sqlite_database_factory.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/push_api.h"
#include "platform/matrix/client/client.h"
#include "platform/push/loopback_push_gateway.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

// The session's push hooks as the application has them: a real push service over the loopback gateway whose
// pusher registration asks the session for its saved accounts.
class PushHooks final : public MatrixSessionHooks
{
public:
    PushHooks(MatrixService*& session, const QString& folder)
    {
        PushNotificationService::Setup setup;
        setup.preferences = std::make_shared<host::SettingsPreferences>(folder + u"/push.ini"_s);
        setup.databases = std::make_shared<host::SqliteDatabaseFactory>();
        setup.databaseDirectory = folder;
        setup.makeTransport = [] {
            // A key for the gateway's own lifetime: the test reads no push from it.
            auto gateway = std::make_unique<platform::LoopbackPushGateway>(QString());
            gateway->start();
            return gateway;
        };
        setup.currentClient = [&session] { return session ? session->currentClient() : nullptr; };
        setup.savedAccountUserIds = [&session]() -> QCoro::Task<QStringList> {
            QStringList users;
            if (!session)
                co_return users;
            auto loading = session->getSavedAccounts();
            const QList<MatrixAccountSession> accounts = co_await std::move(loading);
            for (const MatrixAccountSession& account : accounts)
                users.append(account.userId);
            co_return users;
        };
        push = std::make_unique<PushNotificationService>(std::move(setup));
    }

    QCoro::Task<void> registerMatrixPusher(matrix::Client* client) override
    {
        ++registrations;
        auto registering = push->registerMatrixPusher(client);
        co_await std::move(registering);
    }

    QCoro::Task<void> unregisterMatrixPusher(matrix::Client* client) override
    {
        auto removing = push->unregisterMatrixPusher(client);
        co_await std::move(removing);
    }

    std::unique_ptr<PushNotificationService> push;
    int registrations = 0;
};

class RevokedSessionSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
        ASSERT_TRUE(folder_.isValid());
    }

    void TearDown() override
    {
        current_ = nullptr;
        MatrixSessionFixture::TearDown();
    }

    // A run of the application with its push service; `current_` names the run's session for the hooks.
    MatrixService& startWithPush(std::shared_ptr<PushHooks>& hooks)
    {
        hooks = std::make_shared<PushHooks>(current_, folder_.path());
        MatrixService& service = startService(hooks);
        current_ = &service;
        runTask(hooks->push->initialize());
        return service;
    }

    // What the session's request layer logged of its HTTP exchanges so far.
    static QStringList httpLines()
    {
        QStringList lines;
        for (const LogEntry& entry : AppLogService::logs()) {
            if (entry.tag == u"HTTP"_s || entry.message.startsWith(u"HTTP "_s) || entry.message.contains(u" -> HTTP "_s))
                lines.append(entry.message);
        }
        return lines;
    }

    QTemporaryDir folder_;
    MatrixService* current_ = nullptr;
};

// Ends the device's session as an administrator does; its access token dies with it.
void deleteDevice(const TestUser& admin, const QString& userId, const QString& deviceId)
{
    matrix::Api api(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), admin.accessToken);
    const QString path = u"/_synapse/admin/v2/users/"_s + matrix::Api::encodeSegment(userId) + u"/devices/"_s
        + matrix::Api::encodeSegment(deviceId);
    runTask(api.request("DELETE", path));
}

TEST_F(RevokedSessionSynapse, StartOnADeletedDeviceSignsOutHereAndSendsNothingMoreWithItsToken)
{
    const auto user = runTask(registerUser(u"ms-revoked"_s));
    const auto admin = runTask(registerUser(u"ms-revoked-admin"_s, true));
    std::shared_ptr<PushHooks> firstHooks;
    MatrixService& first = startWithPush(firstHooks);
    runTask(first.initialize());
    runTask(first.loginWithPassword(homeserverUrl().toString(), user.password, user.userId), 60s);
    ASSERT_EQ(first.state(), MatrixServiceState::syncing);
    const QString token = first.client().accessToken();
    const QString deviceId = first.client().deviceId();
    // The pusher of the signed-in device is registered as the application does it.
    ASSERT_TRUE(waitUntil(
        [&] { return firstHooks->push->pusherState() == MatrixPusherRegistrationState::registered; }, 30s));
    current_ = nullptr;
    stopService(first);

    deleteDevice(admin, user.userId, deviceId);
    ASSERT_FALSE(tokenWorks(token));

    // The next start on the saved profile.
    AppLogService::clear();
    std::shared_ptr<PushHooks> hooks;
    MatrixService& next = startWithPush(hooks);
    runTask(next.initialize(), 60s);
    ASSERT_TRUE(waitUntil([&] { return next.state() == MatrixServiceState::loggedOut; }, 60s))
        << toString(next.state()).toStdString();
    EXPECT_EQ(next.currentClient(), nullptr);
    EXPECT_EQ(hooks->registrations, 1);
    EXPECT_NE(hooks->push->pusherState(), MatrixPusherRegistrationState::registered);
    expectNothingOfTheAccountLeft();

    // Nothing more goes to the server: not the pusher the start began to register, nor anything later.
    for (const QString& line : httpLines())
        EXPECT_FALSE(line.contains(u"/pushers/set"_s)) << line.toStdString();
    AppLogService::clear();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(httpLines().join(u'\n').toStdString(), "");

    // The run after that starts signed out.
    current_ = nullptr;
    stopService(next);
    MatrixService& after = startService();
    runTask(after.initialize());
    EXPECT_EQ(after.state(), MatrixServiceState::loggedOut);
}

} // namespace
} // namespace zv::test
