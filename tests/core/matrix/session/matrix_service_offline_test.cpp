// The Matrix service without a homeserver: which stored session a start restores, the fallback chain of an
// account switch, how sync failures are told apart, and a sign-out while the server cannot be reached.
// Real keyring (a service name of this test alone), real preferences file, real SQLite files.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/services/app_log_service.h"
#include "platform/matrix/client/client.h"
#include "platform/prefs/preferences.h"
#include "tests/support/fault_server.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

// Nothing listens there: every request of the session is refused at once.
const QString kUnreachable = u"http://127.0.0.1:9"_s;
// No host: a client cannot open a session on it.
const QString kBroken = u"http://"_s;

class RecordingHooks final : public MatrixSessionHooks
{
public:
    void reportSyncSuccess() override { ++successes; }
    void reportSyncError(std::exception_ptr) override { ++errors; }
    QCoro::Task<void> checkNewDevices(matrix::Client*) override
    {
        ++deviceChecks;
        co_return;
    }

    int successes = 0;
    int errors = 0;
    int deviceChecks = 0;
};

MatrixAccountSession account(const QString& userId, const QString& homeserver)
{
    MatrixAccountSession session;
    session.userId = userId;
    session.homeserver = homeserver;
    session.accessToken = u"syt_token_of_"_s + MatrixAccountSession::localPartOf(userId);
    session.deviceId = u"DEV"_s + MatrixAccountSession::localPartOf(userId).toUpper();
    session.lastActive = QDateTime::currentDateTime();
    return session;
}

QString credentialsJson(const MatrixAccountSession& session)
{
    MatrixCredentials credentials;
    credentials.userId = session.userId;
    credentials.accessToken = session.accessToken;
    credentials.deviceId = session.deviceId;
    credentials.homeserver = session.homeserver;
    return QString::fromStdString(credentials.toJson().dump());
}

void save(const MatrixAccountSession& session)
{
    runTask(MatrixSecureStore::instance().saveAccount(session));
}

QStringList failedSwitches()
{
    QStringList ids;
    for (const auto& entry : AppLogService::logs()) {
        if (entry.message.startsWith(u"Chuyển tài khoản "_s) && entry.message.endsWith(u" thất bại"_s))
            ids << entry.message.mid(17).chopped(9);
    }
    return ids;
}

using MatrixServiceOffline = MatrixSessionFixture;

struct RestoreCase {
    const char* name;
    std::function<void()> arrange;
    const char* userId;
    const char* homeserver;
    friend void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }
};
class RestoreSource : public MatrixSessionFixture, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreSource, StartRestoresTheExpectedSession)
{
    GetParam().arrange();
    MatrixService& service = startService();
    runTask(service.initialize());
    ASSERT_TRUE(service.isLoggedIn());
    EXPECT_EQ(service.client().userId(), QString::fromUtf8(GetParam().userId));
    EXPECT_EQ(service.client().homeserver().toString(), QString::fromUtf8(GetParam().homeserver));
    EXPECT_EQ(service.databaseName(), MatrixService::dbNameForUser(service.client().userId()));
    // A start makes the restored account the active one, and the session is saved everywhere.
    EXPECT_EQ(runTask(MatrixSecureStore::instance().getActiveUserId()), service.client().userId());
    const auto stored = runTask(MatrixSecureStore::instance().readCredentials());
    ASSERT_TRUE(stored);
    EXPECT_EQ(MatrixCredentials::fromJson(nlohmann::json::parse(stored->toStdString())).userId,
        service.client().userId());
    EXPECT_FALSE(platform::prefs::Preferences().contains(u"matrix_credentials"_s));
}

INSTANTIATE_TEST_SUITE_P(Table, RestoreSource, ::testing::Values(
    RestoreCase{"CredentialsItemWinsOverTheAccountList", [] {
            save(account(u"@a:hs"_s, kUnreachable));
            save(account(u"@b:hs"_s, kUnreachable));
            runTask(MatrixSecureStore::instance().setActiveUserId(u"@a:hs"_s));
            runTask(MatrixSecureStore::instance().storeCredentials(credentialsJson(account(u"@b:hs"_s, kUnreachable))));
        }, "@b:hs", "http://127.0.0.1:9"},
    RestoreCase{"ActiveAccountOfTheList", [] {
            save(account(u"@a:hs"_s, kUnreachable));
            save(account(u"@b:hs"_s, kUnreachable));
            runTask(MatrixSecureStore::instance().setActiveUserId(u"@b:hs"_s));
        }, "@b:hs", "http://127.0.0.1:9"},
    RestoreCase{"FirstAccountWithoutAnActiveOne", [] {
            save(account(u"@a:hs"_s, u"hs.home"_s));
            save(account(u"@b:hs"_s, kUnreachable));
        }, "@a:hs", "https://hs.home"},
    RestoreCase{"PlainPreferencesCopyIsMovedIntoTheKeyring", [] {
            platform::prefs::Preferences().setString(u"matrix_credentials"_s,
                credentialsJson(account(u"@legacy:hs"_s, kUnreachable)));
        }, "@legacy:hs", "http://127.0.0.1:9"},
    RestoreCase{"SingleSessionEntriesUseTheDefaultHomeserver", [] {
            runTask(MatrixSecureStore::instance().storeSession(u"syt_single"_s, u"DEVS"_s, std::nullopt, QString(),
                std::nullopt, u"@single:hs"_s));
        }, "@single:hs", "https://hs.invalid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatrixServiceOffline, NothingStoredStartsSignedOut)
{
    MatrixService& service = startService();
    runTask(service.initialize());
    EXPECT_EQ(service.state(), MatrixServiceState::loggedOut);
    EXPECT_FALSE(service.isLoggedIn());
    EXPECT_EQ(service.databaseName(), u"vanu_matrix_db"_s);
}

TEST_F(MatrixServiceOffline, SwitchTriesEverySavedAccountOnceAndReportsTheFirst)
{
    for (const char* id : {"@a:hs", "@b:hs", "@c:hs"})
        save(account(QString::fromUtf8(id), kBroken));
    MatrixService& service = startService();
    runTask(service.initialize());
    AppLogService::clear();

    try {
        runTask(service.switchAccount(u"@b:hs"_s));
        FAIL() << "a switch to a broken account succeeded";
    } catch (const MatrixServiceError& error) {
        EXPECT_EQ(error.message(), u"Không thể khôi phục phiên cho @b:hs. Vui lòng thử lại."_s);
        EXPECT_TRUE(error.cause());
    }
    EXPECT_EQ(service.state(), MatrixServiceState::error);
    EXPECT_EQ(failedSwitches(), (QStringList{u"@b:hs"_s, u"@a:hs"_s, u"@c:hs"_s}));

    // A set that already holds the id is a loop.
    try {
        runTask(service.switchAccount(u"@a:hs"_s, QSet<QString>{u"@a:hs"_s}));
        FAIL() << "a loop was not refused";
    } catch (const MatrixServiceError& error) {
        EXPECT_EQ(error.message(), u"Vòng lặp khôi phục tài khoản: @a:hs đã được thử."_s);
    }
}

TEST_F(MatrixServiceOffline, SwitchFallsBackToTheFirstAccountThatRestores)
{
    save(account(u"@a:hs"_s, kUnreachable));
    save(account(u"@b:hs"_s, kBroken));
    save(account(u"@c:hs"_s, kBroken));
    runTask(MatrixSecureStore::instance().setActiveUserId(u"@a:hs"_s));
    MatrixService& service = startService();
    runTask(service.initialize());
    AppLogService::clear();

    runTask(service.switchAccount(u"@b:hs"_s));
    ASSERT_TRUE(service.isLoggedIn());
    EXPECT_EQ(service.client().userId(), u"@a:hs"_s);
    EXPECT_EQ(service.state(), MatrixServiceState::syncing);
    EXPECT_EQ(failedSwitches(), QStringList{u"@b:hs"_s});
}

struct SyncFailureCase {
    const char* name;
    bool unreachable;
    bool outageLine;
    friend void PrintTo(const SyncFailureCase& c, std::ostream* os) { *os << c.name; }
};
class SyncFailure : public MatrixSessionFixture, public ::testing::WithParamInterface<SyncFailureCase> {};

TEST_P(SyncFailure, IsReportedToConnectivityAndLoggedByKind)
{
    FaultServer server;
    server.on("/_matrix/client/v3/sync", FaultReply::body(500, R"({"errcode":"M_UNKNOWN","error":"boom"})",
        "application/json"));
    const QString homeserver = GetParam().unreachable ? kUnreachable : server.url(u""_s).toString();
    save(account(u"@sync:hs"_s, homeserver));
    auto hooks = std::make_shared<RecordingHooks>();
    MatrixService& service = startService(hooks);
    runTask(service.initialize());
    ASSERT_TRUE(waitUntil([&] { return hooks->errors > 0; }, 30s));
    EXPECT_EQ(hooks->successes, 0);
    EXPECT_EQ(service.state(), MatrixServiceState::syncing);

    // One line opens the outage, whoever saw the failure first (the request layer or sync); an error answer
    // is an error of its own.
    bool outage = false;
    bool syncError = false;
    for (const auto& entry : AppLogService::logs()) {
        syncError = syncError || (entry.tag == u"MATRIX"_s && entry.message.startsWith(u"Matrix Sync Lỗi: "_s));
        outage = outage || (entry.level == LogLevel::warn && entry.message.startsWith(u"Mất kết nối máy chủ"_s));
    }
    EXPECT_EQ(outage, GetParam().outageLine);
    EXPECT_EQ(syncError, !GetParam().outageLine);
}

INSTANTIATE_TEST_SUITE_P(Table, SyncFailure, ::testing::Values(
    SyncFailureCase{"UnreachableServerOpensAnOutage", true, true},
    SyncFailureCase{"ServerErrorIsLoggedAsAnError", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatrixServiceOffline, SyncResultsOfTheClientReachConnectivityAndTheDeviceCheck)
{
    save(account(u"@feed:hs"_s, kUnreachable));
    auto hooks = std::make_shared<RecordingHooks>();
    MatrixService& service = startService(hooks);
    runTask(service.initialize());
    ASSERT_TRUE(service.isLoggedIn());
    // The check of every sync start has run.
    ASSERT_TRUE(waitUntil([&] { return hooks->deviceChecks == 1; }));
    matrix::Client& client = service.client();
    const int errorsBefore = hooks->errors;

    using matrix::SyncStatus;
    for (SyncStatus status : {SyncStatus::WaitingForResponse, SyncStatus::Processing, SyncStatus::CleaningUp,
             SyncStatus::Finished})
        emit client.syncStatusChanged(matrix::SyncStatusUpdate{status, nullptr});
    EXPECT_EQ(hooks->successes, 2); // processing and finished
    EXPECT_EQ(hooks->errors, errorsBefore);
    const auto logs = AppLogService::logs();
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const LogEntry& entry) {
        return entry.message == u"Matrix Sync cập nhật thành công (Số phòng: 0)"_s;
    }));

    // Device-list changes of other users start no check; one of the account's own does.
    emit client.syncUpdate(nlohmann::json::parse(R"({"device_lists":{"changed":["@other:hs"]}})"));
    QCoreApplication::processEvents();
    EXPECT_EQ(hooks->deviceChecks, 1);
    emit client.syncUpdate(nlohmann::json::parse(R"({"device_lists":{"changed":["@other:hs","@feed:hs"]}})"));
    EXPECT_TRUE(waitUntil([&] { return hooks->deviceChecks == 2; }));
}

TEST_F(MatrixServiceOffline, SignOutWithoutNetworkCompletesLocally)
{
    save(account(u"@gone:hs"_s, kUnreachable));
    MatrixService& service = startService();
    runTask(service.initialize());
    ASSERT_TRUE(service.isLoggedIn());
    const qint64 generation = service.sessionGeneration();

    runTask(service.logout(), 60s);
    EXPECT_EQ(service.state(), MatrixServiceState::loggedOut);
    EXPECT_EQ(service.currentClient(), nullptr);
    EXPECT_GE(service.sessionGeneration(), generation + 2);
    expectNothingOfTheAccountLeft();
}

TEST_F(MatrixServiceOffline, RemovingAnAccountWithoutVaultEntryPurgesItsDatabase)
{
    save(account(u"@kept:hs"_s, kUnreachable));
    const QString orphan = MatrixDatabaseHelper::claimDatabaseForUser(u"@orphan:hs"_s);
    MatrixService& service = startService();
    runTask(service.initialize());
    ASSERT_TRUE(databaseFiles().contains(orphan + u".db"_s));

    runTask(service.removeSavedAccount(u"@orphan:hs"_s));
    EXPECT_FALSE(databaseFiles().contains(orphan + u".db"_s));
    ASSERT_TRUE(service.isLoggedIn());
    EXPECT_EQ(service.client().userId(), u"@kept:hs"_s);
}

} // namespace
} // namespace zv::test
