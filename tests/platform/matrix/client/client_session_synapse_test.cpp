// The client's session against the local homeserver: logins, the sync loop filling the rooms, restoring from
// the store without the network, logging out, and two clients talking to each other.
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/event_content.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/uia.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/api/receipt_api.h"
#include "platform/matrix/timeline/event_sender.h"

#include "tests/platform/matrix/client/client_test_fixture.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using matrix::Api;
using matrix::Client;
using matrix::Event;
using matrix::LoginState;
using matrix::Membership;
using matrix::test::ClientSynapse;
using matrix::test::CountingInterceptor;
using matrix::test::waitUntil;
using zv::platform::json::readString;
using zv::test::homeserverUrl;
using zv::test::runTask;

namespace {

TEST_F(ClientSynapse, PasswordLoginOpensASyncingSessionAndStoresIt)
{
    QObject scope;  // ends the test's signal connections before the fixture tears down
    const auto user = runTask(zv::test::registerUser(u"mc-login"_s));
    Client& client = makeClient(u"login"_s);
    std::vector<LoginState> states;
    QObject::connect(&client, &Client::loginStateChanged, &scope, [&](LoginState state) { states.push_back(state); });

    runTask(client.loginWithPassword(homeserverUrl(), user.localpart, user.password, u"Test device"_s));

    EXPECT_TRUE(client.isLogged());
    EXPECT_EQ(client.userId(), user.userId);
    EXPECT_FALSE(client.deviceId().isEmpty());
    EXPECT_NE(client.deviceId(), user.deviceId);  // a new device of its own
    EXPECT_EQ(client.deviceName(), u"Test device"_s);
    EXPECT_EQ(client.homeserver(), homeserverUrl());
    EXPECT_EQ(states, (std::vector<LoginState>{LoginState::LoggedIn, LoginState::Syncing}));
    EXPECT_EQ(client.loginState(), LoginState::Syncing);

    const auto record = client.store().clientRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->userId, user.userId);
    EXPECT_EQ(record->deviceId, client.deviceId());
    EXPECT_EQ(record->accessToken, client.accessToken());
    EXPECT_EQ(QUrl(record->homeserverUrl), homeserverUrl());

    const nlohmann::json whoami = runTask(client.request("GET", Api::clientPath({u"account"_s, u"whoami"_s})));
    EXPECT_EQ(readString(whoami, "user_id"), user.userId);
    EXPECT_EQ(readString(whoami, "device_id"), client.deviceId());
}

TEST_F(ClientSynapse, WrongPasswordLeavesTheClientLoggedOut)
{
    const auto user = runTask(zv::test::registerUser(u"mc-wrong"_s));
    Client& client = makeClient(u"wrong"_s);
    try {
        runTask(client.loginWithPassword(homeserverUrl(), user.localpart, u"not the password"_s));
        FAIL() << "a wrong password logged in";
    } catch (const matrix::MatrixException& error) {
        EXPECT_TRUE(error.isForbidden());
    }
    EXPECT_FALSE(client.isLogged());
    EXPECT_EQ(client.loginState(), LoginState::LoggedOut);
    EXPECT_THROW(runTask(client.request("GET", Api::clientPath({u"account"_s, u"whoami"_s}))), std::logic_error);
}

TEST_F(ClientSynapse, TokenLoginOpensASessionOfTheSameUser)
{
    const auto user = runTask(zv::test::registerUser(u"mc-token"_s));
    Api existing(std::make_shared<zv::platform::http::HttpClient>(), homeserverUrl(), user.accessToken);
    matrix::UiaResponder password = [&](const matrix::UiaState& state) -> QCoro::Task<std::optional<nlohmann::json>> {
        co_return matrix::uiaPasswordAuth(state.session, user.userId, user.password);
    };
    const matrix::LoginToken token = runTask(matrix::withUia<matrix::LoginToken>(
        [&](auto auth) { return matrix::generateLoginToken(existing, std::move(auth)); }, password));

    Client& client = makeClient(u"token"_s);
    runTask(client.loginWithToken(homeserverUrl(), token.token));
    EXPECT_TRUE(client.isLogged());
    EXPECT_EQ(client.userId(), user.userId);
    EXPECT_NE(client.deviceId(), user.deviceId);
}

TEST_F(ClientSynapse, CheckHomeserverAcceptsTheTestServer)
{
    Client& client = makeClient(u"check"_s);
    EXPECT_NO_THROW(runTask(client.checkHomeserver(homeserverUrl())));
    EXPECT_THROW(runTask(client.checkHomeserver(QUrl(u"ftp://example.org"_s))), std::invalid_argument);
}

TEST_F(ClientSynapse, SyncFillsTheRoomsAndTheStore)
{
    QObject scope;  // ends the test's signal connections before the fixture tears down
    Client& client = loggedInClient(u"rooms"_s);
    std::vector<matrix::SyncStatus> statuses;
    QObject::connect(&client, &Client::syncStatusChanged, &scope,
        [&](const matrix::SyncStatusUpdate& update) { statuses.push_back(update.status); });

    const QString roomId = createRoom(client, {{"name", "Lobby"}, {"topic", "Where it starts"}});
    const auto room = client.room(roomId);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->membership(), Membership::Join);
    EXPECT_EQ(room->displayName(), u"Lobby"_s);
    EXPECT_EQ(room->topic(), u"Where it starts"_s);
    EXPECT_TRUE(client.store().rooms().room(roomId).has_value());
    EXPECT_FALSE(client.store().syncToken().isEmpty());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), matrix::SyncStatus::Finished), statuses.end());

    EXPECT_FALSE(runTask(client.waitForRoomJoined(u"!never:localhost"_s, 1500ms)));
}

TEST_F(ClientSynapse, RestoresTheSessionAndRoomsFromTheStoreWithoutAnyRequest)
{
    zv::test::TestUser user;
    QString roomId;
    QString deviceId;
    QString token;
    {
        Client& first = loggedInClient(u"restore"_s, &user);
        roomId = createRoom(first, {{"name", "Kept room"}});
        deviceId = first.deviceId();
        token = first.accessToken();
        runTask(first.dispose());
        EXPECT_FALSE(first.isLogged());
    }

    auto network = std::make_shared<CountingInterceptor>();
    network->offline = true;
    Client& second = makeClient(u"restore"_s, {network}, /*backgroundSync*/ false);
    EXPECT_TRUE(runTask(second.restore()));

    EXPECT_EQ(network->count, 0);
    EXPECT_TRUE(second.isLogged());
    EXPECT_EQ(second.userId(), user.userId);
    EXPECT_EQ(second.deviceId(), deviceId);
    EXPECT_EQ(second.accessToken(), token);
    EXPECT_EQ(second.loginState(), LoginState::LoggedIn);
    const auto room = second.room(roomId);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->displayName(), u"Kept room"_s);
    EXPECT_EQ(room->membership(), Membership::Join);

    // With the network back the restored session syncs on from where it stopped.
    network->offline = false;
    runTask(second.oneShotSync(20s), 30s);
    EXPECT_GT(network->count, 0);
}

TEST_F(ClientSynapse, RestoreWithoutAStoredSessionStaysLoggedOut)
{
    auto network = std::make_shared<CountingInterceptor>();
    Client& client = makeClient(u"empty"_s, {network});
    runTask(client.init());
    EXPECT_FALSE(runTask(client.restore()));
    EXPECT_FALSE(client.isLogged());
    EXPECT_EQ(network->count, 0);
}

TEST_F(ClientSynapse, AStoreOfAnotherAccountIsClearedForTheNewSession)
{
    Client& first = loggedInClient(u"shared-db"_s);
    const QString roomId = createRoom(first, {{"name", "First user's room"}});
    runTask(first.dispose());

    const auto other = runTask(zv::test::registerUser(u"mc-other"_s));
    Client& second = makeClient(u"shared-db"_s, {}, /*backgroundSync*/ false);
    runTask(second.loginWithPassword(homeserverUrl(), other.localpart, other.password));
    EXPECT_EQ(second.userId(), other.userId);
    EXPECT_FALSE(second.room(roomId));
    EXPECT_FALSE(second.store().rooms().room(roomId).has_value());
}

TEST_F(ClientSynapse, LogoutEndsTheSessionOnTheServerAndClearsTheStore)
{
    Client& client = loggedInClient(u"logout"_s);
    createRoom(client, {{"name", "Soon gone"}});
    const QString token = client.accessToken();

    runTask(client.logout());

    EXPECT_FALSE(client.isLogged());
    EXPECT_EQ(client.loginState(), LoginState::LoggedOut);
    EXPECT_FALSE(client.store().clientRecord().has_value());
    EXPECT_TRUE(client.store().rooms().rooms().empty());
    Api stale(std::make_shared<zv::platform::http::HttpClient>(), homeserverUrl(), token);
    try {
        runTask(matrix::whoami(stale));
        FAIL() << "the token still works after logout";
    } catch (const matrix::MatrixException& error) {
        EXPECT_EQ(error.status(), 401);
        EXPECT_TRUE(error.is("M_UNKNOWN_TOKEN"));
    }
}

TEST_F(ClientSynapse, TwoClientsTalkThroughTheServer)
{
    QObject scope;  // ends the test's signal connections before the fixture tears down
    zv::test::TestUser alice;
    zv::test::TestUser bob;
    Client& aliceClient = loggedInClient(u"alice"_s, &alice);
    Client& bobClient = loggedInClient(u"bob"_s, &bob);

    const QString roomId = createRoom(aliceClient,
        {{"name", "Alice and Bob"}, {"preset", "private_chat"}, {"invite", nlohmann::json::array({bob.userId.toStdString()})}});
    ASSERT_TRUE(waitUntil([&] {
        const auto room = bobClient.room(roomId);
        return room && room->membership() == Membership::Invite;
    }, 20s));
    EXPECT_EQ(bobClient.room(roomId)->inviter(), alice.userId);

    runTask(bobClient.request("POST", Api::clientPath({u"join"_s, roomId})));
    ASSERT_TRUE(runTask(bobClient.waitForRoomJoined(roomId, 20s), 30s));

    std::vector<Event> bobSaw;
    QObject::connect(&bobClient, &Client::timelineEvent, &scope,
        [&](const QString& room, const Event& event) { if (room == roomId) bobSaw.push_back(event); });
    std::vector<Event> aliceSaw;
    QObject::connect(&aliceClient, &Client::timelineEvent, &scope,
        [&](const QString& room, const Event& event) { if (room == roomId) aliceSaw.push_back(event); });

    const QString hello = runTask(aliceClient.sender().sendEvent(roomId, u"m.room.message"_s,
        matrix::content::plain(u"Hi Bob"_s)));
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(bobSaw.begin(), bobSaw.end(), [&](const Event& e) { return e.id() == hello; });
    }, 20s));
    const Event received = *std::find_if(bobSaw.begin(), bobSaw.end(), [&](const Event& e) { return e.id() == hello; });
    EXPECT_EQ(received.sender(), alice.userId);
    EXPECT_EQ(received.body(), u"Hi Bob"_s);
    EXPECT_EQ(received.status(), Event::Status::Synced);

    const QString answer = runTask(bobClient.sender().sendReply(roomId, matrix::content::plain(u"Hi Alice"_s), received));
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(aliceSaw.begin(), aliceSaw.end(),
            [&](const Event& e) { return e.id() == answer && e.status() == Event::Status::Synced; });
    }, 20s));
    const Event reply = *std::find_if(aliceSaw.begin(), aliceSaw.end(), [&](const Event& e) { return e.id() == answer; });
    EXPECT_EQ(reply.sender(), bob.userId);
    EXPECT_EQ(reply.inReplyTo(), hello);
    EXPECT_TRUE(reply.body().startsWith(u"> <"_s + alice.userId + u"> Hi Bob"_s)) << reply.body().toStdString();
}

TEST_F(ClientSynapse, TypingReceiptsAndReadMarkersReachTheOtherClient)
{
    QObject scope;
    zv::test::TestUser alice;
    zv::test::TestUser bob;
    Client& aliceClient = loggedInClient(u"typing-alice"_s, &alice);
    Client& bobClient = loggedInClient(u"typing-bob"_s, &bob);
    const QString roomId = createRoom(aliceClient,
        {{"name", "Receipts"}, {"preset", "private_chat"}, {"invite", nlohmann::json::array({bob.userId.toStdString()})}});
    ASSERT_TRUE(waitUntil([&] { return bobClient.room(roomId) != nullptr; }, 20s));
    runTask(bobClient.request("POST", Api::clientPath({u"join"_s, roomId})));
    ASSERT_TRUE(runTask(bobClient.waitForRoomJoined(roomId, 20s), 30s));

    QStringList typing;
    QObject::connect(&aliceClient, &Client::typingChanged, &scope,
        [&](const QString& room, const QStringList& users) { if (room == roomId) typing = users; });
    runTask(bobClient.sender().setTyping(roomId, true));
    ASSERT_TRUE(waitUntil([&] { return typing.contains(bob.userId); }, 20s));
    runTask(bobClient.sender().setTyping(roomId, false));
    ASSERT_TRUE(waitUntil([&] { return !typing.contains(bob.userId); }, 20s));

    const QString message = runTask(aliceClient.sender().sendWithoutEcho(roomId, u"m.room.message"_s,
        matrix::content::plain(u"read me"_s)));
    std::vector<matrix::Receipt> receipts;
    QObject::connect(&aliceClient, &Client::receiptsChanged, &scope,
        [&](const QString& room, const std::vector<matrix::Receipt>& changed) {
            if (room == roomId)
                receipts.insert(receipts.end(), changed.begin(), changed.end());
        });
    runTask(bobClient.sender().sendReceipt(roomId, message, matrix::ReceiptType::Read, matrix::kMainThread));
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(receipts.begin(), receipts.end(), [&](const matrix::Receipt& r) {
            return r.userId == bob.userId && r.eventId == message && r.type == u"m.read"_s && r.threadId == u"main"_s;
        });
    }, 20s));

    // A private receipt and the read marker stay with bob's own account.
    bool fullyRead = false;
    QObject::connect(&bobClient, &Client::accountDataChanged, &scope,
        [&](const QString& room, const QString& type, const nlohmann::json& content) {
            fullyRead = fullyRead || (room == roomId && type == u"m.fully_read"_s && readString(content, "event_id") == message);
        });
    matrix::ReadMarkers markers;
    markers.fullyRead = message;
    markers.readPrivate = message;
    runTask(bobClient.sender().setReadMarkers(roomId, markers));
    ASSERT_TRUE(waitUntil([&] { return fullyRead; }, 20s));
    EXPECT_TRUE(waitUntil([&] {
        return bobClient.store().receipts().get(roomId, bob.userId, u"m.read.private"_s).has_value();
    }, 20s));
}

} // namespace
