// Blocking through the account's ignored-users list, the company directory, the fast room list's window
// fetch and the administrator role, over real clients of the local homeserver.
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/l10n/l10n_providers.h"
#include "core/matrix/providers/admin_providers.h"
#include "core/matrix/providers/sliding_room_list_providers.h"
#include "platform/http/http_client.h"
#include "core/matrix/providers/timeline_notifier.h"
#include "core/matrix/providers/company_directory.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/matrix_user_provider.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/state/provider_container.h"

#include "tests/core/matrix/providers/scripted_session.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zv;
using zv::test::runTask;
using zv::test::TestUser;

namespace {

class ProvidersSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        me_ = runTask(zv::test::registerUser(u"prov-me"_s));
        session_.client = clients_.open(&me_);
        session_.assign(MatrixServiceState::loggedIn);
        container_.overrideWith(matrixServiceProvider,
            [this](platform::state::Ref&) -> MatrixSessionAccess* { return &session_; });
    }

    static void setName(const TestUser& user, const QString& name)
    {
        matrix::Api api(nullptr, zv::test::homeserverUrl(), user.accessToken);
        runTask(matrix::setDisplayName(api, user.userId, name));
    }

    // A room of the signed-in user that every guest joins; the client syncs until it holds them all.
    QString roomWith(const std::vector<const TestUser*>& guests)
    {
        matrix::Client& client = *session_.client;
        const nlohmann::json body{{"preset", "public_chat"}};
        const nlohmann::json answer =
            runTask(client.request("POST", matrix::Api::clientPath({u"createRoom"_s}), {}, body));
        const QString roomId = platform::json::readString(answer, "room_id");
        for (const TestUser* guest : guests) {
            matrix::Api api(nullptr, zv::test::homeserverUrl(), guest->accessToken);
            runTask(api.request("POST", matrix::Api::clientPath({u"join"_s, roomId}), {}, nlohmann::json::object()));
        }
        const auto holdsAll = [&] {
            const auto room = client.room(roomId);
            if (!room)
                return false;
            for (const TestUser* guest : guests)
                if (!room->member(guest->userId))
                    return false;
            return true;
        };
        for (int i = 0; i < 10 && !holdsAll(); ++i)
            runTask(client.oneShotSync(10s), 20s);
        EXPECT_TRUE(holdsAll());
        return roomId;
    }

    void say(const QString& roomId, const QString& text)
    {
        const nlohmann::json body{{"msgtype", "m.text"}, {"body", text.toStdString()}};
        runTask(session_.client->request("PUT",
            matrix::Api::clientPath({u"rooms"_s, roomId, u"send"_s, u"m.room.message"_s, matrix::Client::newTransactionId()}),
            {}, body));
    }

    template <typename Done>
    static bool waitFor(Done done, std::chrono::milliseconds limit = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    zv::test::SignedInClients clients_;
    TestUser me_;
    zv::test::ScriptedSession session_;
    platform::state::ProviderContainer container_;
};

TEST_F(ProvidersSynapse, BlockingAndUnblockingEditTheIgnoredUsersList)
{
    const TestUser peer = runTask(zv::test::registerUser(u"prov-blocked"_s));
    auto users = container_.read(matrixUserProvider);
    EXPECT_TRUE(runTask(users->getBlockedUsers()).isEmpty());

    runTask(users->blockUser(peer.userId));
    EXPECT_EQ(runTask(users->getBlockedUsers()), QStringList{peer.userId});
    // The library's copy follows without a sync.
    const auto held = session_.client->rooms().accountData(u"m.ignored_user_list"_s);
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE((*held)["ignored_users"].contains(peer.userId.toStdString()));

    EXPECT_THROW(runTask(users->blockUser(u"not-a-user-id"_s)), std::invalid_argument);
    runTask(users->unblockUser(peer.userId));
    EXPECT_TRUE(runTask(users->getBlockedUsers()).isEmpty());
    EXPECT_THROW(runTask(users->unblockUser(peer.userId)), std::invalid_argument);
}

TEST_F(ProvidersSynapse, TwoQuickBlockChangesBothReachTheServer)
{
    const TestUser first = runTask(zv::test::registerUser(u"prov-quick1"_s));
    const TestUser second = runTask(zv::test::registerUser(u"prov-quick2"_s));
    auto users = container_.read(matrixUserProvider);
    // Both start before either has read the list: each must read it in its own turn.
    auto one = users->blockUser(first.userId);
    auto two = users->blockUser(second.userId);
    runTask(std::move(one));
    runTask(std::move(two));
    QStringList blocked = runTask(users->getBlockedUsers());
    blocked.sort();
    QStringList expected{first.userId, second.userId};
    expected.sort();
    EXPECT_EQ(blocked, expected);

    // A block and an unblock issued together end as issued.
    auto unblock = users->unblockUser(first.userId);
    auto block = users->blockUser(first.userId);
    runTask(std::move(unblock));
    runTask(std::move(block));
    blocked = runTask(users->getBlockedUsers());
    blocked.sort();
    EXPECT_EQ(blocked, expected);
}

TEST_F(ProvidersSynapse, DirectoryListsEachPersonOnceWithTheirFirstNameAndNeverTheViewer)
{
    const TestUser lan = runTask(zv::test::registerUser(u"prov-lan"_s));
    const TestUser raw = runTask(zv::test::registerUser(u"prov-raw"_s));
    const TestUser known = runTask(zv::test::registerUser(u"prov-known"_s));
    setName(lan, u"Lan Nguyễn"_s);
    setName(raw, raw.userId);
    setName(known, known.userId);
    roomWith({&lan, &raw});
    const QString second = roomWith({&lan, &known});
    // A name of Lan's own in the second room only: the first room's name must win.
    matrix::Api lanApi(nullptr, zv::test::homeserverUrl(), lan.accessToken);
    const nlohmann::json nick{{"membership", "join"}, {"displayname", "Lan Mới"}};
    runTask(lanApi.request("PUT",
        matrix::Api::clientPath({u"rooms"_s, second, u"state"_s, u"m.room.member"_s, lan.userId}), {}, nick));
    const auto nickArrived = [&] {
        const auto member = session_.client->room(second)->member(lan.userId);
        return member && member->rawDisplayName() == u"Lan Mới"_s;
    };
    for (int i = 0; i < 10 && !nickArrived(); ++i)
        runTask(session_.client->oneShotSync(10s), 20s);
    ASSERT_TRUE(nickArrived());

    ViewerPeerIdentityStore identities(clients_.preferences());
    runTask(identities.loadForViewer(me_.userId));
    identities.remember(std::nullopt, u"Anh Khánh"_s, known.userId);

    const auto rooms = session_.client->rooms().rooms();
    const CompanyDirectory directory = buildCompanyDirectory(me_.userId, rooms, identities);

    QHash<QString, QString> names;
    QStringList order;
    for (const MatrixProfile& entry : directory.entries) {
        order.append(entry.userId);
        names.insert(entry.userId, entry.displayName.value_or(QString()));
    }
    EXPECT_EQ(order, (QStringList{lan.userId, raw.userId, known.userId}));
    EXPECT_EQ(names.value(lan.userId), u"Lan Nguyễn"_s);
    EXPECT_EQ(names.value(raw.userId), raw.localpart);
    EXPECT_EQ(names.value(known.userId), u"Anh Khánh"_s);
    // Good names met are remembered for next time.
    ASSERT_TRUE(identities.get(lan.userId).has_value());
    EXPECT_EQ(identities.get(lan.userId)->displayName, u"Lan Nguyễn"_s);
}

TEST_F(ProvidersSynapse, SessionProvidersReadTheSignedInClient)
{
    EXPECT_EQ(container_.read(currentUserIdProvider), me_.userId);
    const QString roomId = roomWith({});
    const auto rooms = container_.read(roomsProvider);
    EXPECT_TRUE(std::any_of(rooms.begin(), rooms.end(), [&](const auto& room) { return room->id() == roomId; }));
}

TEST_F(ProvidersSynapse, TheFirstWindowOfTheFastListNamesTheUsersRooms)
{
    const QString roomId = roomWith({});
    auto service = std::make_shared<SlidingSyncService>(std::make_shared<platform::http::HttpClient>());
    const SlidingSyncResult result = runTask(fetchSlidingRoomWindow(&session_, service, {0, 49}), 40s);
    ASSERT_NE(result.status, SlidingSyncResult::Status::failed) << result.reason.toStdString();
    if (result.status == SlidingSyncResult::Status::unsupported)
        GTEST_SKIP() << "the homeserver has no simplified sliding sync";
    ASSERT_TRUE(result.response.has_value());
    EXPECT_NE(std::find(result.response->roomIds.begin(), result.response->roomIds.end(), roomId),
        result.response->roomIds.end());
    EXPECT_TRUE(service->position().has_value()) << "the server's position is kept for the next window";
}

TEST_F(ProvidersSynapse, TheAdministratorRoleFollowsTheUserAndDropsAnAnswerForAnEarlierOne)
{
    const TestUser admin = runTask(zv::test::registerUser(u"prov-admin"_s, true));
    matrix::Client* meClient = session_.client;
    matrix::Client* adminClient = clients_.open(&admin);
    MatrixAdminServiceDependencies dependencies;
    dependencies.session = std::make_shared<SessionAdminAccess>(session_);
    dependencies.preferences = clients_.preferences();
    MatrixAdminService service(dependencies);
    container_.overrideWith(matrixAdminServiceProvider, [&service](platform::state::Ref&) { return &service; });
    int evaluations = 0;
    auto subscription = container_.listen(systemAdminRoleProvider, [&] { ++evaluations; });
    const auto settled = [&](bool expected) {
        return waitFor([&] {
            const auto value = container_.read(systemAdminRoleProvider);
            return value.hasValue() && value.value().isSystemAdmin == expected;
        });
    };
    EXPECT_TRUE(settled(false)) << "a member is no administrator";

    session_.switchTo(adminClient);
    EXPECT_TRUE(settled(true));

    // The administrator's answer is still on its way when the member signs in again; it must not land.
    session_.switchTo(meClient);
    session_.switchTo(adminClient);
    session_.switchTo(meClient);
    EXPECT_TRUE(settled(false));
    QTest::qWait(500);
    EXPECT_FALSE(container_.read(systemAdminRoleProvider).value().isSystemAdmin);

    // The developer switch makes the role be asked again; it grants nothing by itself.
    session_.switchTo(adminClient);
    EXPECT_TRUE(settled(true));
    const int before = evaluations;
    container_.read(developerModeProvider).setEnabled(true);
    EXPECT_TRUE(settled(true));
    EXPECT_GT(evaluations, before);
    session_.switchTo(meClient);
    EXPECT_TRUE(settled(false));
}

} // namespace
