// The client without a server: credentials it refuses, the login state through sync start and stop, a
// rejected token ending the session, last events hidden by sync gaps refreshed two at a time, the heavy-work hook
// and the library log.
#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include "tests/platform/matrix/client/scripted_answers.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>
#include <algorithm>
#include <QThread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using matrix::Client;
using matrix::LoginState;
using matrix::SessionCredentials;
using matrix::test::ScriptedAnswer;
using matrix::test::ScriptedAnswers;
using matrix::test::waitUntil;
using zv::test::runTask;

namespace {

class ClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        zv::host::registerSqlite(registry_.registrarFor(zv::platform::names::sqlite));
        zv::platform::setRegistry(&registry_);
        answers_ = std::make_shared<ScriptedAnswers>();
        auto http = std::make_shared<zv::platform::http::HttpClient>();
        http->addInterceptor(answers_);
        matrix::ClientOptions options;
        options.clientName = u"unit"_s;
        options.databasePath = folder_.filePath(u"client.db"_s);
        options.storeKey = zv::platform::crypto::randomBytes(32);
        options.backgroundSync = false;
        options.runsInBackground = [](matrix::HeavyOperation operation) {
            return operation == matrix::HeavyOperation::ImageResize;
        };
        client_ = std::make_unique<Client>(std::move(options), std::move(http));
    }

    void TearDown() override
    {
        runTask(client_->dispose());
        client_.reset();
        zv::platform::setRegistry(nullptr);
    }

    static SessionCredentials credentials()
    {
        SessionCredentials session;
        session.accessToken = u"secret-token"_s;
        session.userId = u"@me:hs.example"_s;
        session.deviceId = u"DEVICE"_s;
        session.deviceName = u"Unit device"_s;
        session.homeserver = QUrl(u"https://hs.example"_s);
        return session;
    }

    QTemporaryDir folder_;
    zv::platform::PlatformRegistry registry_;
    std::shared_ptr<ScriptedAnswers> answers_;
    std::unique_ptr<Client> client_;
};

struct BadCredentialsCase {
    const char* name;
    std::function<void(SessionCredentials&)> spoil;
};

void PrintTo(const BadCredentialsCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClientBadCredentials : public ClientTest, public ::testing::WithParamInterface<BadCredentialsCase> {};

TEST_P(ClientBadCredentials, AreRefusedAndLeaveTheClientLoggedOut)
{
    SessionCredentials session = credentials();
    GetParam().spoil(session);
    EXPECT_THROW(runTask(client_->init(session)), std::invalid_argument);
    EXPECT_FALSE(client_->isLogged());
    EXPECT_TRUE(answers_->requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ClientBadCredentials, ::testing::Values(
    BadCredentialsCase{"NoToken", [](SessionCredentials& s) { s.accessToken.clear(); }},
    BadCredentialsCase{"NoUser", [](SessionCredentials& s) { s.userId.clear(); }},
    BadCredentialsCase{"NoHomeserver", [](SessionCredentials& s) { s.homeserver = QUrl(); }},
    BadCredentialsCase{"FileUrl", [](SessionCredentials& s) { s.homeserver = QUrl(u"file:///etc/passwd"_s); }},
    BadCredentialsCase{"NoHost", [](SessionCredentials& s) { s.homeserver = QUrl(u"https://"_s); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientTest, InitOpensTheSessionWithoutAnyRequest)
{
    runTask(client_->init(credentials()));
    EXPECT_TRUE(client_->isLogged());
    EXPECT_EQ(client_->userId(), u"@me:hs.example"_s);
    EXPECT_EQ(client_->deviceId(), u"DEVICE"_s);
    EXPECT_EQ(client_->deviceName(), u"Unit device"_s);
    EXPECT_EQ(client_->accessToken(), u"secret-token"_s);
    EXPECT_EQ(client_->loginState(), LoginState::LoggedIn);
    EXPECT_TRUE(answers_->requests().empty());
    const auto record = client_->store().clientRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->accessToken, u"secret-token"_s);
}

TEST_F(ClientTest, LoginStateFollowsTheSyncLoopAndItsPresence)
{
    answers_->push(ScriptedAnswer::sync("s1"));
    runTask(client_->init(credentials()));
    std::vector<LoginState> states;
    QObject scope;
    QObject::connect(client_.get(), &Client::loginStateChanged, &scope, [&](LoginState s) { states.push_back(s); });

    client_->setSyncPresence(u"unavailable"_s);
    client_->startSync();
    EXPECT_TRUE(client_->isSyncing());
    ASSERT_TRUE(waitUntil([&] { return answers_->requests().size() >= 2; }));
    runTask(client_->stopSync());
    EXPECT_FALSE(client_->isSyncing());

    EXPECT_EQ(states, (std::vector<LoginState>{LoginState::Syncing, LoginState::LoggedIn}));
    EXPECT_EQ(answers_->requests()[0].query(u"set_presence"_s), u"unavailable"_s);
    EXPECT_TRUE(answers_->requests()[0].query(u"filter"_s).contains(u"lazy_load_members"_s));
    EXPECT_EQ(client_->store().syncToken(), u"s1"_s);
}

TEST_F(ClientTest, RejectedTokenEndsTheSession)
{
    answers_->push(ScriptedAnswer::error(401, {{"errcode", "M_UNKNOWN_TOKEN"}, {"error", "Invalid access token"}}));
    runTask(client_->init(credentials()));
    std::vector<LoginState> states;
    QObject scope;
    QObject::connect(client_.get(), &Client::loginStateChanged, &scope, [&](LoginState s) { states.push_back(s); });
    client_->startSync();
    ASSERT_TRUE(waitUntil([&] { return !client_->isLogged(); }));
    EXPECT_EQ(client_->loginState(), LoginState::LoggedOut);
    EXPECT_EQ(states.back(), LoginState::LoggedOut);
    EXPECT_EQ(answers_->requests().size(), 1u);
}

TEST_F(ClientTest, OneShotSyncAppliesOneResponse)
{
    answers_->push(ScriptedAnswer{200,
        R"({"next_batch":"s9","rooms":{"join":{"!r:hs.example":{"timeline":{"events":[]}}}}})", 0ms});
    runTask(client_->init(credentials()));
    runTask(client_->oneShotSync(5s));
    EXPECT_TRUE(client_->room(u"!r:hs.example"_s));
    EXPECT_TRUE(runTask(client_->waitForRoomJoined(u"!r:hs.example"_s, 1s)));
    EXPECT_EQ(client_->store().syncToken(), u"s9"_s);
    EXPECT_FALSE(client_->isSyncing());
}

// The marked-unread flag: the room takes it at once, the account data is written only when the flag changes,
// and a room the user has not joined is refused without a request.
TEST_F(ClientTest, MarkedUnreadIsWrittenOnlyWhenItChangesAndOnlyForJoinedRooms)
{
    answers_->push(ScriptedAnswer{200,
        R"({"next_batch":"s1","rooms":{"join":{"!r:hs.example":{"timeline":{"events":[]}}},)"
        R"("invite":{"!i:hs.example":{"invite_state":{"events":[]}}}}})", 0ms});
    runTask(client_->init(credentials()));
    runTask(client_->oneShotSync(5s));
    answers_->push(ScriptedAnswer{200, "{}", 0ms});
    const auto writes = [&] {
        return std::count_if(answers_->requests().begin(), answers_->requests().end(), [](const auto& request) {
            return request.method == "PUT" && request.url.path().endsWith(u"/account_data/m.marked_unread"_s);
        });
    };

    runTask(client_->setMarkedUnread(u"!r:hs.example"_s, true));
    EXPECT_TRUE(client_->room(u"!r:hs.example"_s)->isMarkedUnread());
    EXPECT_EQ(writes(), 1);
    runTask(client_->setMarkedUnread(u"!r:hs.example"_s, true));
    EXPECT_EQ(writes(), 1);
    EXPECT_THROW(runTask(client_->setMarkedUnread(u"!i:hs.example"_s, true)), std::invalid_argument);
    EXPECT_THROW(runTask(client_->setMarkedUnread(u"!unknown:hs.example"_s, true)), std::invalid_argument);
    EXPECT_EQ(writes(), 1);
}

// Leaving a room the server does not know for the user removes it here; another refusal keeps it.
TEST_F(ClientTest, LeavingARoomUnknownToTheServerRemovesItLocally)
{
    struct Case
    {
        const char* name;
        int status;
        const char* errcode;
        bool removed;
    };
    const std::vector<Case> cases{
        {"not found", 404, "M_NOT_FOUND", true},
        {"unknown", 400, "M_UNKNOWN", true},
        {"forbidden", 403, "M_FORBIDDEN", false},
    };
    answers_->push(ScriptedAnswer{200,
        R"({"next_batch":"s1","rooms":{"join":{"!a:hs.example":{},"!b:hs.example":{},"!c:hs.example":{}}}})", 0ms});
    runTask(client_->init(credentials()));
    runTask(client_->oneShotSync(5s));
    const QStringList rooms{u"!a:hs.example"_s, u"!b:hs.example"_s, u"!c:hs.example"_s};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        answers_->push(ScriptedAnswer::error(c.status, {{"errcode", c.errcode}, {"error", "refused"}}));
        QStringList forgotten;
        const auto connection = QObject::connect(client_.get(), &Client::roomForgotten,
            [&](const QString& roomId) { forgotten.append(roomId); });
        EXPECT_ANY_THROW(runTask(client_->leaveRoom(rooms[i]))) << c.name;
        QObject::disconnect(connection);
        EXPECT_EQ(client_->room(rooms[i]) == nullptr, c.removed) << c.name;
        EXPECT_EQ(forgotten.contains(rooms[i]), c.removed) << c.name;
    }
}

// A sync whose gaps hid the last event of three rooms refreshes them from history, two at a time; each room
// announces its refreshed last event.
TEST_F(ClientTest, SyncGapsRefreshLastEventsTwoAtATime)
{
    std::string rooms;
    for (const char* id : {"!a:hs.example", "!b:hs.example", "!c:hs.example"}) {
        if (!rooms.empty())
            rooms += ',';
        rooms += std::string("\"") + id + R"(":{"timeline":{"limited":true,"prev_batch":"p","events":[)"
            R"({"event_id":"$topic)" + std::string(id + 1, 1) + R"(","type":"m.room.topic","state_key":"",)"
            R"("sender":"@me:hs.example","origin_server_ts":5,"content":{"topic":"t"}}]}})";
    }
    answers_->push(ScriptedAnswer{200, QByteArray::fromStdString(
        R"({"next_batch":"s1","rooms":{"join":{)" + rooms + "}}}"), 0ms});
    for (int i = 0; i < 3; ++i) {
        const nlohmann::json page = {{"start", "p"}, {"end", "older"}, {"chunk", nlohmann::json::array({
            {{"event_id", "$message" + std::to_string(i)}, {"type", "m.room.message"}, {"sender", "@me:hs.example"},
             {"origin_server_ts", 4}, {"content", {{"msgtype", "m.text"}, {"body", "hidden"}}}}})}};
        answers_->push(ScriptedAnswer{200, QByteArray::fromStdString(page.dump()), 200ms});
    }
    runTask(client_->init(credentials()));
    QStringList refreshed;
    QObject::connect(client_.get(), &Client::lastEventRefreshed, [&](const QString& roomId) { refreshed.append(roomId); });

    runTask(client_->oneShotSync(5s));
    ASSERT_TRUE(waitUntil([&] { return refreshed.size() == 3; }, 5s));

    refreshed.sort();
    EXPECT_EQ(refreshed, (QStringList{u"!a:hs.example"_s, u"!b:hs.example"_s, u"!c:hs.example"_s}));
    for (const auto& roomId : refreshed) {
        ASSERT_TRUE(client_->room(roomId)->lastEvent());
        EXPECT_EQ(client_->room(roomId)->lastEvent()->body(), u"hidden"_s);
    }
    const auto& requests = answers_->requests();
    ASSERT_EQ(requests.size(), 4u);
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_TRUE(requests[i].url.path().endsWith(u"/messages"_s)) << i;
    // The third waits for one of the first two.
    EXPECT_LT(requests[2].atMs - requests[1].atMs, 150);
    EXPECT_GE(requests[3].atMs - requests[1].atMs, 180);
}

TEST_F(ClientTest, DisposeClosesTheStore)
{
    runTask(client_->init(credentials()));
    const QString path = client_->store().path();
    runTask(client_->dispose());
    EXPECT_FALSE(client_->isLogged());
    EXPECT_THROW(client_->store(), std::logic_error);
    EXPECT_TRUE(matrix::MatrixStore::deleteFiles(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ClientTest, HeavyWorkRunsWhereTheHookSays)
{
    const auto threadOf = [] { return reinterpret_cast<quintptr>(QThread::currentThread()); };
    const quintptr here = threadOf();
    EXPECT_NE(runTask(client_->runHeavy(matrix::HeavyOperation::ImageResize, threadOf)), here);
    EXPECT_EQ(runTask(client_->runHeavy(matrix::HeavyOperation::KeyDerivation, threadOf)), here);
}

TEST(MatrixLog, RetainsEventsHandsThemToTheCallbackAndStaysBounded)
{
    auto& logs = matrix::Logs::instance();
    logs.setLevel(matrix::LogLevel::Wtf);  // keep the console quiet
    logs.clearRetained();
    std::vector<matrix::LogEvent> seen;
    logs.setCallback([&](const matrix::LogEvent& event) { seen.push_back(event); });
    logs.w(u"Key upload was rejected"_s, u"HTTP 400"_s);
    logs.d(u"details"_s);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].level, matrix::LogLevel::Warning);
    EXPECT_EQ(seen[0].formatted(), u"Key upload was rejected - HTTP 400"_s);
    EXPECT_EQ(logs.retained().size(), 2u);
    logs.clearRetained();
    EXPECT_TRUE(logs.retained().empty());

    for (std::size_t i = 0; i < matrix::Logs::kRetainLimit + 10; ++i)
        logs.v(QString::number(i));
    EXPECT_EQ(logs.retained().size(), matrix::Logs::kRetainLimit);
    EXPECT_EQ(logs.retained().back().message, QString::number(matrix::Logs::kRetainLimit + 9));
    logs.setCallback({});
    logs.clearRetained();
    logs.setLevel(matrix::LogLevel::Info);
}

} // namespace
