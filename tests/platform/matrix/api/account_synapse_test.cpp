// The account-side endpoints against the local homeserver: discovery, login and logout, registration and the
// user-interactive auth loops, devices, profile, directories, presence, VoIP and the admin read.
#include "platform/matrix/api/account_api.h"
#include "platform/matrix/api/admin_api.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/device_api.h"
#include "platform/matrix/api/directory_api.h"
#include "platform/matrix/api/discovery_api.h"
#include "platform/matrix/api/presence_api.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/api/uia.h"
#include "platform/matrix/api/voip_api.h"

#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace matrix;
using zv::test::runTask;
using zv::test::TestUser;

namespace {

std::unique_ptr<Api> apiFor(const QString& token = {})
{
    return std::make_unique<Api>(nullptr, zv::test::homeserverUrl(), token);
}

std::unique_ptr<Api> apiFor(const TestUser& user)
{
    return apiFor(user.accessToken);
}

QString uniqueName(const char* prefix)
{
    return QString::fromUtf8(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

template <class T>
MatrixException expectMatrixError(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const MatrixException& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "the call failed otherwise: " << other.what();
        return MatrixException(0, {}, {});
    }
    ADD_FAILURE() << "the call did not throw MatrixException";
    return MatrixException(0, {}, {});
}

// Answers password stages with this password and dummy stages with a dummy; records what it was asked.
struct PasswordResponder {
    QString user;
    QString password;
    std::vector<UiaState> seen;

    UiaResponder responder()
    {
        return [this](const UiaState& state) -> QCoro::Task<std::optional<nlohmann::json>> {
            seen.push_back(state);
            const QStringList next = state.nextStages();
            if (next.contains(u"m.login.password"_s))
                co_return uiaPasswordAuth(state.session, user, password);
            if (next.contains(u"m.login.dummy"_s))
                co_return uiaDummyAuth(state.session);
            co_return std::nullopt;
        };
    }
};

TEST(HomeserverDiscovery, VersionsAdvertiseWhatTheLayerChoosesBy)
{
    auto api = apiFor();

    const ServerVersions versions = runTask(getVersions(*api));

    EXPECT_TRUE(versions.versions.contains(u"v1.11"_s));
    EXPECT_TRUE(versions.supportsAuthenticatedMedia());
    EXPECT_TRUE(versions.supportsThreadedReceipts());
    EXPECT_TRUE(versions.hasUnstableFeature(u"org.matrix.simplified_msc3575"_s));
    ASSERT_TRUE(api->serverVersions().has_value());
    EXPECT_EQ(api->serverVersions()->versions, versions.versions);
}

TEST(HomeserverDiscovery, WellKnownPointsBackAtTheServerOrIsAbsent)
{
    auto api = apiFor();

    const auto wellKnown = runTask(getWellKnown(*api));

    // The local server publishes its own base URL; a server without the file gives nullopt, not an error.
    if (wellKnown) {
        QUrl expected = zv::test::homeserverUrl();
        expected.setPath(expected.path().chopped(expected.path().endsWith(u'/') ? 1 : 0));
        EXPECT_EQ(wellKnown->homeserverBaseUrl, expected);
    }
}

TEST(HomeserverDiscovery, ProbesDescribeLoginAndRegistration)
{
    const TestUser user = runTask(zv::test::registerUser(u"probe"_s));
    auto anonymous = apiFor();
    auto signedIn = apiFor(user);

    const LoginFlows flows = runTask(getLoginFlows(*anonymous));
    const RegistrationProbe registration = runTask(probeRegistration(*anonymous));
    const Capabilities capabilities = runTask(getCapabilities(*signedIn));
    const auto authMetadata = runTask(getAuthMetadata(*anonymous));

    EXPECT_TRUE(flows.supports(u"m.login.password"_s));
    EXPECT_EQ(registration.outcome, RegistrationProbe::Outcome::Available);
    EXPECT_FALSE(registration.uia.session.isEmpty());
    EXPECT_EQ(registration.uia.nextStages(), QStringList{u"m.login.dummy"_s});
    EXPECT_TRUE(capabilities.changePassword);
    EXPECT_FALSE(capabilities.defaultRoomVersion.isEmpty());
    EXPECT_FALSE(authMetadata.has_value()) << "the local server does not delegate auth";
}

TEST(Login, PasswordLoginOpensASessionThatWhoamiNamesAndLogoutEnds)
{
    const TestUser user = runTask(zv::test::registerUser(u"login"_s));
    auto api = apiFor();

    const LoginResponse session = runTask(loginWithPassword(*api, user.localpart, user.password,
        LoginDevice{{}, u"api test device"_s, false}));
    api->setAccessToken(session.accessToken);
    const WhoAmI me = runTask(whoami(*api));
    runTask(logout(*api));
    const MatrixException afterLogout = expectMatrixError(whoami(*api));

    EXPECT_EQ(session.userId, user.userId);
    EXPECT_NE(session.deviceId, user.deviceId);
    EXPECT_EQ(me.userId, user.userId);
    EXPECT_EQ(me.deviceId, session.deviceId);
    EXPECT_EQ(afterLogout.status(), 401);
    EXPECT_TRUE(afterLogout.is("M_UNKNOWN_TOKEN"));
}

TEST(Login, WrongPasswordIsForbidden)
{
    const TestUser user = runTask(zv::test::registerUser(u"wrongpw"_s));
    auto api = apiFor();

    const MatrixException refused = expectMatrixError(loginWithPassword(*api, user.userId, user.password + u"x"_s));

    EXPECT_EQ(refused.status(), 403);
    EXPECT_TRUE(refused.isForbidden());
}

TEST(Login, ReusedDeviceIdKeepsTheDevice)
{
    const TestUser user = runTask(zv::test::registerUser(u"samedevice"_s));
    auto api = apiFor();

    const LoginResponse again =
        runTask(loginWithPassword(*api, user.localpart, user.password, LoginDevice{user.deviceId, {}, false}));

    EXPECT_EQ(again.deviceId, user.deviceId);
}

TEST(TokenLogin, BogusTokenIsRefused)
{
    auto api = apiFor();

    const MatrixException refused = expectMatrixError(loginWithToken(*api, u"not-a-real-login-token"_s));

    EXPECT_EQ(refused.status(), 403);
    EXPECT_TRUE(refused.isForbidden());
}

TEST(TokenLogin, TokenFromAnExistingSessionLogsInAnotherDevice)
{
    const TestUser user = runTask(zv::test::registerUser(u"tokenlogin"_s));
    auto api = apiFor(user);
    if (!runTask(getCapabilities(*api)).getLoginToken)
        GTEST_SKIP() << "the local homeserver does not issue login tokens (m.get_login_token is off)";
    PasswordResponder answers{user.userId, user.password, {}};

    const LoginToken token = runTask(withUia<LoginToken>(
        [&](auto auth) { return generateLoginToken(*api, std::move(auth)); }, answers.responder()));
    auto fresh = apiFor();
    const LoginResponse session = runTask(loginWithToken(*fresh, token.token));

    EXPECT_EQ(session.userId, user.userId);
    EXPECT_NE(session.deviceId, user.deviceId);
}

TEST(Registration, DummyStageRegistersAndLogsIn)
{
    auto api = apiFor();
    RegisterRequest request;
    request.username = uniqueName("reg").toLower();
    request.password = QUuid::createUuid().toString(QUuid::Id128);
    request.initialDeviceDisplayName = u"registered by test"_s;
    std::vector<QStringList> asked;
    UiaResponder dummy = [&](const UiaState& state) -> QCoro::Task<std::optional<nlohmann::json>> {
        asked.push_back(state.nextStages());
        co_return uiaDummyAuth(state.session);
    };

    const LoginResponse account = runTask(withUia<LoginResponse>(
        [&](auto auth) { return registerAccount(*api, request, std::move(auth)); }, dummy));
    api->setAccessToken(account.accessToken);

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QStringList{u"m.login.dummy"_s});
    EXPECT_EQ(account.userId, u"@"_s + request.username + u":localhost"_s);
    EXPECT_EQ(runTask(whoami(*api)).userId, account.userId);
    EXPECT_EQ(runTask(getDevice(*api, account.deviceId)).displayName, u"registered by test"_s);
}

TEST(Registration, WithoutAuthTheServerAsksForStages)
{
    auto api = apiFor();
    RegisterRequest request;
    request.username = uniqueName("noauth").toLower();
    request.password = u"pw-123456"_s;

    const MatrixException asked = expectMatrixError(registerAccount(*api, request));

    ASSERT_TRUE(asked.isUiaRequired());
    EXPECT_EQ(UiaState::fromException(asked)->nextStages(), QStringList{u"m.login.dummy"_s});
}

// The server refuses with 400, which must reach the caller as the server's answer.
TEST(Registration, TakenUsernameIsRefusedWithItsErrcode)
{
    const TestUser existing = runTask(zv::test::registerUser(u"taken"_s));
    auto api = apiFor();
    RegisterRequest request;
    request.username = existing.localpart;
    request.password = u"pw-123456"_s;
    UiaResponder dummy = [](const UiaState& state) -> QCoro::Task<std::optional<nlohmann::json>> {
        co_return uiaDummyAuth(state.session);
    };

    const MatrixException refused = expectMatrixError(withUia<LoginResponse>(
        [&](auto auth) { return registerAccount(*api, request, std::move(auth)); }, dummy));

    EXPECT_EQ(refused.status(), 400);
    EXPECT_TRUE(refused.is("M_USER_IN_USE")) << refused.what();
}

TEST(Devices, ListRenameAndDeleteWithPasswordAuth)
{
    const TestUser user = runTask(zv::test::registerUser(u"devices"_s));
    auto api = apiFor(user);
    auto other = apiFor();
    const LoginResponse second = runTask(loginWithPassword(*other, user.localpart, user.password));
    PasswordResponder answers{user.userId, user.password + u"-wrong"_s, {}};
    UiaResponder firstWrongThenRight = [&](const UiaState& state) -> QCoro::Task<std::optional<nlohmann::json>> {
        if (!answers.seen.empty())
            answers.password = user.password;
        return answers.responder()(state);
    };

    runTask(setDeviceDisplayName(*api, second.deviceId, u"Laptop cũ"_s));
    const std::vector<Device> before = runTask(getDevices(*api));
    runTask(withUia<void>([&](auto auth) { return deleteDevice(*api, second.deviceId, std::move(auth)); },
        firstWrongThenRight));
    const std::vector<Device> after = runTask(getDevices(*api));

    ASSERT_EQ(before.size(), 2u);
    const auto renamed = std::find_if(before.begin(), before.end(), [&](const Device& d) { return d.deviceId == second.deviceId; });
    ASSERT_NE(renamed, before.end());
    EXPECT_EQ(renamed->displayName, u"Laptop cũ"_s);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[0].nextStages(), QStringList{u"m.login.password"_s});
    EXPECT_TRUE(answers.seen[0].errcode.isEmpty());
    EXPECT_EQ(answers.seen[1].errcode, u"M_FORBIDDEN"_s) << "the wrong password was not reported";
    EXPECT_EQ(answers.seen[1].session, answers.seen[0].session);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].deviceId, user.deviceId);
    EXPECT_EQ(expectMatrixError(whoami(*other)).status(), 401) << "the deleted device's token still works";
}

TEST(Devices, DeleteSeveralNeedsAuthAndPassesThe401Up)
{
    const TestUser user = runTask(zv::test::registerUser(u"bulkdelete"_s));
    auto api = apiFor(user);
    auto other = apiFor();
    const LoginResponse second = runTask(loginWithPassword(*other, user.localpart, user.password));
    const LoginResponse third = runTask(loginWithPassword(*other, user.localpart, user.password));
    PasswordResponder answers{user.userId, user.password, {}};

    const MatrixException asked = expectMatrixError(deleteDevices(*api, {second.deviceId, third.deviceId}));
    runTask(withUia<void>([&](auto auth) { return deleteDevices(*api, {second.deviceId, third.deviceId}, std::move(auth)); },
        answers.responder()));

    EXPECT_TRUE(asked.isUiaRequired());
    EXPECT_EQ(runTask(getDevices(*api)).size(), 1u);
}

TEST(Account, PasswordChangeThroughUiaAndThreepidList)
{
    const TestUser user = runTask(zv::test::registerUser(u"passwd"_s));
    auto api = apiFor(user);
    PasswordResponder answers{user.userId, user.password, {}};
    const QString newPassword = QUuid::createUuid().toString(QUuid::Id128);

    runTask(withUia<void>(
        [&](auto auth) { return changePassword(*api, newPassword, false, std::move(auth)); }, answers.responder()));
    auto fresh = apiFor();

    EXPECT_EQ(runTask(loginWithPassword(*fresh, user.localpart, newPassword)).userId, user.userId);
    EXPECT_EQ(expectMatrixError(loginWithPassword(*fresh, user.localpart, user.password)).status(), 403);
    EXPECT_EQ(runTask(whoami(*api)).userId, user.userId) << "logout_devices=false ended this session";
    EXPECT_TRUE(runTask(getThreepids(*api)).empty());
}

TEST(Account, DeactivationThroughUiaEndsTheAccount)
{
    const TestUser user = runTask(zv::test::registerUser(u"deactivate"_s));
    auto api = apiFor(user);
    PasswordResponder answers{user.userId, user.password, {}};

    runTask(withUia<void>([&](auto auth) { return deactivateAccount(*api, false, std::move(auth)); }, answers.responder()));
    auto fresh = apiFor();

    EXPECT_EQ(expectMatrixError(loginWithPassword(*fresh, user.localpart, user.password)).status(), 403);
}

TEST(Profile, DisplayNameAvatarAndCustomField)
{
    const TestUser user = runTask(zv::test::registerUser(u"profile"_s));
    const TestUser other = runTask(zv::test::registerUser(u"profileother"_s));
    auto api = apiFor(user);
    runTask(getVersions(*api));
    const nlohmann::json field = {{"bio", "Xin chào"}, {"links", {"https://example.org"}}, {"v", 2}};

    runTask(setDisplayName(*api, user.userId, u"Nguyễn Văn A"_s));
    runTask(setAvatarUrl(*api, user.userId, u"mxc://localhost/avatarMediaId"_s));
    runTask(setProfileField(*api, user.userId, u"im.vanu.profile"_s, field));
    const Profile profile = runTask(getProfile(*api, user.userId));
    const auto readBack = runTask(getProfileField(*api, user.userId, u"im.vanu.profile"_s));
    const auto absent = runTask(getProfileField(*api, other.userId, u"im.vanu.profile"_s));

    EXPECT_EQ(profile.displayName, u"Nguyễn Văn A"_s);
    EXPECT_EQ(profile.avatarUrl, u"mxc://localhost/avatarMediaId"_s);
    EXPECT_EQ(profile.fields.value("im.vanu.profile", nlohmann::json()), field);
    ASSERT_TRUE(readBack.has_value());
    EXPECT_EQ(*readBack, field);
    EXPECT_FALSE(absent.has_value());
    EXPECT_TRUE(expectMatrixError(getProfile(*api, u"@nobody-here:localhost"_s)).isNotFound());
}

QCoro::Task<UserDirectoryResult> searchUntilFound(Api& api, QString term, QString userId)
{
    // The directory is indexed in the background; give it a few seconds.
    UserDirectoryResult found;
    for (int attempt = 0; attempt < 50; ++attempt) {
        found = co_await searchUserDirectory(api, term, 15);
        for (const auto& entry : found.results) {
            if (entry.userId == userId)
                co_return found;
        }
        co_await QCoro::sleepFor(100ms);
    }
    co_return found;
}

TEST(Directory, UserSearchFindsADisplayName)
{
    const TestUser target = runTask(zv::test::registerUser(u"findme"_s));
    const TestUser searcher = runTask(zv::test::registerUser(u"searcher"_s));
    auto targetApi = apiFor(target);
    auto api = apiFor(searcher);
    const QString name = uniqueName("Tìm ");
    runTask(setDisplayName(*targetApi, target.userId, name));

    const UserDirectoryResult found = runTask(searchUntilFound(*api, name, target.userId));

    const auto hit = std::find_if(found.results.begin(), found.results.end(),
        [&](const UserDirectoryEntry& entry) { return entry.userId == target.userId; });
    ASSERT_NE(hit, found.results.end());
    EXPECT_EQ(hit->displayName, name);
}

TEST(Directory, PublicRoomAliasAndListing)
{
    const TestUser user = runTask(zv::test::registerUser(u"publicroom"_s));
    auto api = apiFor(user);
    const QString roomName = uniqueName("Phòng ");
    const nlohmann::json createBody = {
        {"preset", "public_chat"}, {"visibility", "public"}, {"name", roomName.toStdString()}};
    const nlohmann::json created = runTask(api->request("POST", Api::clientPath({u"createRoom"_s}), {}, createBody));
    const QString roomId = QString::fromStdString(created.value("room_id", ""));
    const QString alias = u"#"_s + uniqueName("alias").toLower() + u":localhost"_s;

    runTask(setRoomAlias(*api, alias, roomId));
    const RoomAlias resolved = runTask(getRoomAlias(*api, alias));
    PublicRoomsRequest query;
    query.searchTerm = roomName;
    query.limit = 50;
    // The homeserver lists a new room once its background statistics have taken it in.
    PublicRoomsResult listing = runTask(queryPublicRooms(*api, query));
    for (int attempt = 0; attempt < 60 && listing.rooms.empty(); ++attempt) {
        QTest::qWait(500);
        listing = runTask(queryPublicRooms(*api, query));
    }

    EXPECT_EQ(resolved.roomId, roomId);
    EXPECT_TRUE(resolved.servers.contains(u"localhost"_s));
    ASSERT_EQ(listing.rooms.size(), 1u);
    EXPECT_EQ(listing.rooms[0].roomId, roomId);
    EXPECT_EQ(listing.rooms[0].name, roomName);
    EXPECT_EQ(listing.rooms[0].numJoinedMembers, 1);
    EXPECT_TRUE(expectMatrixError(getRoomAlias(*api, u"#no-such-alias-here:localhost"_s)).isNotFound());
}

TEST(Presence, SetThenReadBack)
{
    const TestUser user = runTask(zv::test::registerUser(u"presence"_s));
    auto api = apiFor(user);

    runTask(setPresence(*api, user.userId, u"online"_s, u"Bận"_s));
    const Presence busy = runTask(getPresence(*api, user.userId));
    runTask(setPresence(*api, user.userId, u"unavailable"_s));
    const Presence away = runTask(getPresence(*api, user.userId));

    EXPECT_EQ(busy.presence, u"online"_s);
    EXPECT_EQ(busy.statusMsg, u"Bận"_s);
    EXPECT_EQ(away.presence, u"unavailable"_s);
    EXPECT_TRUE(away.statusMsg.isEmpty());
}

TEST(Voip, TurnServerHandsOutTimeLimitedCredentialsForItsRelay)
{
    const TestUser user = runTask(zv::test::registerUser(u"turn"_s));
    auto api = apiFor(user);

    const TurnServer turn = runTask(getTurnServer(*api));

    // The test homeserver names the test relay and signs a user name of "<expiry>:<user id>" for it.
    ASSERT_FALSE(turn.uris.isEmpty());
    EXPECT_TRUE(turn.uris.front().startsWith(u"turn:127.0.0.1:"_s));
    EXPECT_TRUE(turn.username.endsWith(u":"_s + user.userId)) << turn.username.toStdString();
    EXPECT_FALSE(turn.password.isEmpty());
    EXPECT_GT(turn.ttl, 0);
    EXPECT_EQ(expectMatrixError(getTurnServer(*apiFor())).status(), 401);
}

TEST(Admin, AdminReadsAUserAndOthersAreRefused)
{
    const TestUser admin = runTask(zv::test::registerUser(u"admin"_s, true));
    const TestUser user = runTask(zv::test::registerUser(u"plain"_s));
    auto adminApi = apiFor(admin);
    auto userApi = apiFor(user);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    const AdminUserInfo info = runTask(getAdminUser(*adminApi, user.userId));
    const AdminUserInfo self = runTask(getAdminUser(*adminApi, admin.userId));
    const MatrixException refused = expectMatrixError(getAdminUser(*userApi, admin.userId));

    EXPECT_EQ(info.userId, user.userId);
    EXPECT_FALSE(info.admin);
    EXPECT_FALSE(info.deactivated);
    ASSERT_TRUE(info.creationTsMs.has_value());
    EXPECT_LT(std::abs(*info.creationTsMs - now), 3600 * 1000) << "creation time not in milliseconds";
    EXPECT_TRUE(self.admin);
    EXPECT_EQ(refused.status(), 403);
    EXPECT_TRUE(refused.isForbidden());
}

TEST(Report, ReportingAnEventInAJoinedRoom)
{
    const TestUser user = runTask(zv::test::registerUser(u"reporter"_s));
    auto api = apiFor(user);
    const nlohmann::json created = runTask(api->request("POST", Api::clientPath({u"createRoom"_s}), {},
        nlohmann::json{{"preset", "private_chat"}}));
    const QString roomId = QString::fromStdString(created.value("room_id", ""));
    const nlohmann::json sent = runTask(api->request("PUT",
        Api::clientPath({u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, uniqueName("txn")}), {},
        nlohmann::json{{"msgtype", "m.text"}, {"body", "spam"}}));
    const QString eventId = QString::fromStdString(sent.value("event_id", ""));

    runTask(reportEvent(*api, roomId, eventId, u"Nội dung rác"_s));

    EXPECT_TRUE(expectMatrixError(reportEvent(*api, roomId, u"$missing-event"_s, u"x"_s)).isNotFound());
}

} // namespace
