// Sign-in, restore after a restart, two accounts, sign-out and registration of the Matrix service against the
// local homeserver.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/accounts/matrix_credentials.h"
#include "host/services/known_values_secure_storage.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/device_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/uia.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/store/matrix_store.h"
#include "tests/support/recording_secure_storage.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class MatrixSessionSynapse : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserver();
    }

    static QString homeserver() { return homeserverUrl().toString(); }
};

QString createRoom(MatrixService& service, const char* name)
{
    const nlohmann::json body{{"name", name}};
    const nlohmann::json answer =
        runTask(service.client().request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
    const QString roomId = platform::json::readString(answer, "room_id");
    EXPECT_TRUE(runTask(service.client().waitForRoomJoined(roomId, 20s), 30s));
    return roomId;
}

// The Curve25519 identity key the server holds for the device; empty when it has none.
QString deviceIdentityKey(const QString& accessToken, const QString& userId, const QString& deviceId)
{
    matrix::Api api(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), accessToken);
    const nlohmann::json body{{"device_keys", {{userId.toStdString(), nlohmann::json::array()}}}};
    const nlohmann::json answer =
        runTask(api.request("POST", matrix::Api::clientPath({u"keys"_s, u"query"_s}), {}, body));
    const auto& keys = answer["device_keys"][userId.toStdString()][deviceId.toStdString()]["keys"];
    const std::string name = "curve25519:" + deviceId.toStdString();
    return keys.contains(name) ? QString::fromStdString(keys[name].get<std::string>()) : QString();
}

QStringList savedUserIds(MatrixService& service)
{
    QStringList ids;
    for (const auto& account : runTask(service.getSavedAccounts()))
        ids << account.userId;
    return ids;
}

TEST_F(MatrixSessionSynapse, PasswordSignInOfABareNameIsRestoredAfterARestartOnTheSameDevice)
{
    const auto user = runTask(registerUser(u"ms-restore"_s));
    MatrixService& first = startService();
    runTask(first.initialize());
    ASSERT_EQ(first.state(), MatrixServiceState::loggedOut);

    // The bare name is qualified by the server, not by the address typed: the session ends up in the database
    // of the id the server returned.
    // The registration's own session never uploaded device keys, so it is no device to restore keys from: the
    // user is not asked about restoring.
    EXPECT_FALSE(runTask(first.loginWithPassword(homeserver(), user.password, user.localpart), 60s));
    EXPECT_EQ(first.state(), MatrixServiceState::syncing);
    ASSERT_TRUE(first.isLoggedIn());
    EXPECT_EQ(first.client().userId(), user.userId);
    const QString deviceId = first.client().deviceId();
    EXPECT_EQ(first.databaseName(), MatrixService::dbNameForUser(user.userId));
    EXPECT_TRUE(QFileInfo::exists(MatrixDatabaseHelper::databasePath(MatrixService::dbNameForUser(user.userId))));
    const QString roomId = createRoom(first, "Phòng trước khi khởi động lại");
    // Encryption started: the device's keys are on the server.
    const QString identityKey = deviceIdentityKey(first.client().accessToken(), user.userId, deviceId);
    EXPECT_FALSE(identityKey.isEmpty());
    const auto keptAccount = runTask(MatrixSecureStore::instance().getOlmAccount(user.userId));
    EXPECT_TRUE(keptAccount && !keptAccount->isEmpty());

    // Sync start gives the device its recognisable name.
    matrix::Api api(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), first.client().accessToken());
    EXPECT_TRUE(waitUntil([&] {
        const auto device = runTask(matrix::getDevice(api, deviceId));
        return device.displayName == MatrixConfig::deviceDisplayNameFor(deviceId);
    }, 30s));
    stopService(first);

    MatrixService& second = startService();
    QSignalSpy assigned(&second, &MatrixService::stateAssigned);
    runTask(second.initialize(), 60s);
    ASSERT_TRUE(second.isLoggedIn());
    EXPECT_EQ(second.client().userId(), user.userId);
    EXPECT_EQ(second.client().deviceId(), deviceId);
    EXPECT_EQ(deviceIdentityKey(second.client().accessToken(), user.userId, deviceId), identityKey);
    EXPECT_EQ(second.databaseName(), MatrixService::dbNameForUser(user.userId));
    // The rooms come from the store, before any sync of this run.
    EXPECT_TRUE(second.client().room(roomId) != nullptr);
    // The restored client keeps the room list's and headers' state loaded for every room, not the members.
    const QStringList important = second.client().options().importantStateTypes;
    EXPECT_EQ(important, chatImportantStateEvents());
    EXPECT_EQ(QSet<QString>(important.begin(), important.end()).size(), 12);
    // The social partition decides whether a room is listed at all.
    EXPECT_TRUE(important.contains(u"app.social.partition"_s));
    EXPECT_FALSE(important.contains(u"m.room.member"_s));
    EXPECT_TRUE(important.contains(u"m.room.pinned_events"_s) && important.contains(u"m.room.history_visibility"_s));
    EXPECT_TRUE(waitUntil([&] { return second.state() == MatrixServiceState::syncing; }));
    ASSERT_GE(assigned.count(), 3);
    EXPECT_EQ(assigned.at(0).at(0).value<MatrixServiceState>(), MatrixServiceState::initializing);
    EXPECT_EQ(assigned.at(1).at(0).value<MatrixServiceState>(), MatrixServiceState::loggedIn);
    EXPECT_EQ(assigned.at(2).at(0).value<MatrixServiceState>(), MatrixServiceState::syncing);
}

// A restore saves the session it has just read: what the keyring holds already is not sent to it again, while
// the account list (its last-active time moved) and a token changed afterwards still reach it.
TEST_F(MatrixSessionSynapse, ARestoreSendsTheKeyringOnlyWhatChanged)
{
    const auto user = runTask(registerUser(u"ms-resave"_s));
    stopService(startSignedIn(user));

    // The next run of the application: its own secure storage layer, which has read nothing yet.
    auto keyring =
        std::make_shared<RecordingSecureStorage>(std::make_shared<host::KeychainSecureStorage>(serviceName_));
    registry_.registrarFor(platform::names::secureStorage)
        .provide(std::make_shared<host::KnownValuesSecureStorage>(keyring));
    MatrixService& restored = startService();
    runTask(restored.initialize(), 60s);
    ASSERT_TRUE(restored.isLoggedIn());
    const QStringList restoreWrites = keyring->writtenKeys();

    for (const QString& unchanged : {u"matrix_credentials"_s, u"vanu_matrix_access_token"_s, u"vanu_matrix_device_id"_s,
             u"vanu_matrix_homeserver"_s, u"vanu_matrix_user_id"_s, u"vanu_matrix_active_user_id"_s})
        EXPECT_FALSE(restoreWrites.contains(unchanged))
            << unchanged.toStdString() << " in " << restoreWrites.join(u' ').toStdString();
    EXPECT_TRUE(restoreWrites.contains(u"vanu_matrix_accounts_list"_s)) << restoreWrites.join(u' ').toStdString();

    runTask(MatrixSecureStore::instance().storeAccessToken(u"syt_changed"_s));
    EXPECT_EQ(keyring->writtenKeys().count(u"vanu_matrix_access_token"_s), 1);
    platform::SecureStore elsewhere(std::make_shared<host::KeychainSecureStorage>(serviceName_));
    EXPECT_EQ(runTask(elsewhere.read(u"vanu_matrix_access_token"_s)), QByteArray("syt_changed"));
}

TEST_F(MatrixSessionSynapse, ConcurrentInitialisationsShareOneRun)
{
    MatrixService& service = startService();
    QSignalSpy assigned(&service, &MatrixService::stateAssigned);
    auto first = service.initialize();
    auto second = service.initialize();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(service.state(), MatrixServiceState::loggedOut);
    ASSERT_EQ(assigned.count(), 2);
    EXPECT_EQ(assigned.at(0).at(0).value<MatrixServiceState>(), MatrixServiceState::initializing);
    EXPECT_EQ(assigned.at(1).at(0).value<MatrixServiceState>(), MatrixServiceState::loggedOut);

    // With a client in place a later call changes nothing.
    const qint64 generation = service.sessionGeneration();
    runTask(service.initialize());
    EXPECT_EQ(assigned.count(), 2);
    EXPECT_EQ(service.sessionGeneration(), generation);
}

TEST_F(MatrixSessionSynapse, TwoAccountsSwitchBothWays)
{
    const auto alice = runTask(registerUser(u"ms-switch-a"_s));
    const auto bob = runTask(registerUser(u"ms-switch-b"_s));
    MatrixService& service = startService();
    runTask(service.initialize());
    runTask(service.loginWithPassword(homeserver(), alice.password, alice.userId), 60s);
    const QString aliceDevice = service.client().deviceId();
    runTask(service.loginWithPassword(homeserver(), bob.password, bob.userId), 60s);
    ASSERT_EQ(service.client().userId(), bob.userId);
    EXPECT_EQ(savedUserIds(service), (QStringList{alice.userId, bob.userId}));

    for (const auto& [target, other] : {std::pair{alice, bob}, std::pair{bob, alice}}) {
        SCOPED_TRACE(target.userId.toStdString());
        const qint64 generation = service.sessionGeneration();
        runTask(service.switchAccount(target.userId), 60s);
        EXPECT_EQ(service.state(), MatrixServiceState::syncing);
        ASSERT_TRUE(service.isLoggedIn());
        EXPECT_EQ(service.client().userId(), target.userId);
        EXPECT_EQ(service.databaseName(), MatrixService::dbNameForUser(target.userId));
        EXPECT_GE(service.sessionGeneration(), generation + 2);
        EXPECT_EQ(runTask(MatrixSecureStore::instance().getActiveUserId()), target.userId);
        // The other account stays saved and signed in at the server.
        EXPECT_TRUE(savedUserIds(service).contains(other.userId));
    }
    EXPECT_NE(service.client().deviceId(), aliceDevice); // bob is active again, on his own device

    // Switching to the account that is already syncing does nothing.
    const qint64 generation = service.sessionGeneration();
    runTask(service.switchAccount(bob.userId));
    EXPECT_EQ(service.sessionGeneration(), generation);
}

TEST_F(MatrixSessionSynapse, SignOutLeavesNoKeyNoFileAndNoServerSession)
{
    const auto user = runTask(registerUser(u"ms-logout"_s));
    MatrixService& service = startService();
    runTask(service.initialize());
    runTask(service.loginWithPassword(homeserver(), user.password, user.userId), 60s);
    const QString token = service.client().accessToken();
    ASSERT_FALSE(keyringKeys().isEmpty());
    ASSERT_FALSE(databaseFiles().isEmpty());

    runTask(service.logout(), 60s);
    EXPECT_EQ(service.state(), MatrixServiceState::loggedOut);
    EXPECT_EQ(service.currentClient(), nullptr);
    expectNothingOfTheAccountLeft();
    EXPECT_FALSE(tokenWorks(token));

    // The next run starts signed out.
    stopService(service);
    MatrixService& next = startService();
    runTask(next.initialize());
    EXPECT_EQ(next.state(), MatrixServiceState::loggedOut);
}

TEST_F(MatrixSessionSynapse, FailedSignInRestoresThePreviousAccount)
{
    const auto alice = runTask(registerUser(u"ms-rollback-a"_s));
    const auto bob = runTask(registerUser(u"ms-rollback-b"_s));
    MatrixService& service = startService();
    runTask(service.initialize());
    runTask(service.loginWithPassword(homeserver(), alice.password, alice.userId), 60s);

    try {
        runTask(service.loginWithPassword(homeserver(), u"not the password"_s, bob.userId), 60s);
        FAIL() << "a wrong password signed in";
    } catch (const MatrixServiceError& error) {
        EXPECT_EQ(error.code(), u"M_FORBIDDEN"_s);
        EXPECT_FALSE(error.message().isEmpty());
    }
    EXPECT_EQ(service.state(), MatrixServiceState::syncing);
    ASSERT_TRUE(service.isLoggedIn());
    EXPECT_EQ(service.client().userId(), alice.userId);
    EXPECT_EQ(runTask(MatrixSecureStore::instance().getActiveUserId()), alice.userId);
    EXPECT_EQ(savedUserIds(service), QStringList{alice.userId});
}

TEST_F(MatrixSessionSynapse, MistypedPasswordOfTheActiveAccountKeepsItsDeviceAndKeys)
{
    const auto user = runTask(registerUser(u"ms-mistyped"_s));
    MatrixService& service = startService();
    runTask(service.initialize());
    runTask(service.loginWithPassword(homeserver(), user.password, user.userId), 60s);
    const QString deviceId = service.client().deviceId();
    const auto account = runTask(MatrixSecureStore::instance().getOlmAccount(user.userId));
    ASSERT_TRUE(account && !account->isEmpty());
    const QString pickleKey = runTask(MatrixSecureStore::instance().getOrCreatePickleKey(user.userId));

    EXPECT_THROW(runTask(service.loginWithPassword(homeserver(), u"mistyped"_s, user.userId), 60s), MatrixServiceError);
    ASSERT_TRUE(service.isLoggedIn());
    EXPECT_EQ(service.client().deviceId(), deviceId);
    EXPECT_EQ(runTask(MatrixSecureStore::instance().getPickleKey(user.userId)), pickleKey);
    EXPECT_TRUE(runTask(MatrixSecureStore::instance().getOlmAccount(user.userId)).has_value());
    EXPECT_EQ(service.client().store().clientRecord().value_or(matrix::ClientRecord{}).deviceId, deviceId);
}

TEST_F(MatrixSessionSynapse, FailedFirstSignInEndsInError)
{
    const auto user = runTask(registerUser(u"ms-first-fail"_s));
    MatrixService& service = startService();
    runTask(service.initialize());
    EXPECT_THROW(runTask(service.loginWithPassword(homeserver(), u"wrong"_s, user.userId), 60s), MatrixServiceError);
    EXPECT_EQ(service.state(), MatrixServiceState::error);
    EXPECT_TRUE(runTask(service.getSavedAccounts()).isEmpty());
}

TEST_F(MatrixSessionSynapse, RegistrationSignsTheNewAccountIn)
{
    MatrixService& service = startService();
    runTask(service.initialize());
    const QString name = u"ms-register-"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    runTask(service.registerAccount(homeserver(), u"a long passphrase 42"_s, name), 60s);
    ASSERT_TRUE(service.isLoggedIn());
    const QString userId = service.client().userId();
    EXPECT_TRUE(userId.startsWith(u"@"_s + name + u":"_s));
    EXPECT_EQ(service.databaseName(), MatrixService::dbNameForUser(userId));
    EXPECT_TRUE(waitUntil([&] { return service.state() == MatrixServiceState::syncing; }));
    EXPECT_EQ(savedUserIds(service), QStringList{userId});
    EXPECT_TRUE(tokenWorks(service.client().accessToken()));

    // The same name again: the server's refusal keeps its code, and the signed-in account comes back.
    try {
        runTask(service.registerAccount(homeserver(), u"another passphrase"_s, name), 60s);
        FAIL() << "a taken name registered";
    } catch (const MatrixServiceError& error) {
        EXPECT_EQ(error.code(), u"M_USER_IN_USE"_s);
    }
    ASSERT_TRUE(service.isLoggedIn());
    EXPECT_EQ(service.client().userId(), userId);
}

TEST_F(MatrixSessionSynapse, TokenSignInMovesTheSessionToTheUsersDatabase)
{
    const auto user = runTask(registerUser(u"ms-token"_s));
    matrix::Api existing(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), user.accessToken);
    matrix::UiaResponder password = [&](const matrix::UiaState& state) -> QCoro::Task<std::optional<nlohmann::json>> {
        co_return matrix::uiaPasswordAuth(state.session, user.userId, user.password);
    };
    const matrix::LoginToken token = runTask(matrix::withUia<matrix::LoginToken>(
        [&](auto auth) { return matrix::generateLoginToken(existing, std::move(auth)); }, password));

    MatrixService& service = startService();
    runTask(service.initialize());
    runTask(service.loginWithToken(homeserver(), token.token), 60s);
    ASSERT_TRUE(service.isLoggedIn());
    EXPECT_EQ(service.client().userId(), user.userId);
    EXPECT_EQ(service.databaseName(), MatrixService::dbNameForUser(user.userId));
    EXPECT_TRUE(runTask(service.isSsoSession()));
    // The temporary database is gone.
    for (const QString& file : databaseFiles())
        EXPECT_FALSE(file.startsWith(u"vanu_matrix_sso_"_s)) << file.toStdString();

    const QString deviceId = service.client().deviceId();
    stopService(service);
    MatrixService& next = startService();
    runTask(next.initialize(), 60s);
    ASSERT_TRUE(next.isLoggedIn());
    EXPECT_EQ(next.client().deviceId(), deviceId);
}

TEST_F(MatrixSessionSynapse, RemovingAnInactiveAccountPurgesOnlyThatAccount)
{
    const auto alice = runTask(registerUser(u"ms-remove-a"_s));
    const auto bob = runTask(registerUser(u"ms-remove-b"_s));
    MatrixService& service = startService();
    runTask(service.initialize());
    runTask(service.loginWithPassword(homeserver(), alice.password, alice.userId), 60s);
    const QString aliceToken = service.client().accessToken();
    runTask(service.loginWithPassword(homeserver(), bob.password, bob.userId), 60s);
    const QString aliceFile = MatrixService::dbNameForUser(alice.userId) + u".db"_s;
    ASSERT_TRUE(databaseFiles().contains(aliceFile));

    runTask(service.removeSavedAccount(alice.userId), 60s);
    EXPECT_FALSE(databaseFiles().contains(aliceFile));
    EXPECT_EQ(savedUserIds(service), QStringList{bob.userId});
    EXPECT_EQ(service.client().userId(), bob.userId);
    EXPECT_EQ(service.state(), MatrixServiceState::syncing);
    EXPECT_TRUE(waitUntil([&] { return !tokenWorks(aliceToken); }, 10s));

    // Removing the only account left signs it out.
    runTask(service.removeSavedAccount(bob.userId), 60s);
    EXPECT_EQ(service.state(), MatrixServiceState::loggedOut);
    expectNothingOfTheAccountLeft();
}

} // namespace
} // namespace zv::test
