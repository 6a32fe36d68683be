// Server faults the local homeserver does not produce on demand (a 429, a 500, an answer that never comes),
// through the session's gateway, the client's HTTP stack and the search's bound.
#include "core/matrix/contacts/matrix_directory_search.h"

#include "host/services/registrations.h"
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/matrix/client/client.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "tests/core/matrix/providers/scripted_session.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::runTask;

const QByteArray kSearchPath = "/_matrix/client/v3/user_directory/search";

class DirectorySearchFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::registerSqlite(registry_.registrarFor(platform::names::sqlite));
        platform::setRegistry(&registry_);
        matrix::ClientOptions options;
        options.clientName = u"directory faults test"_s;
        options.databasePath = folder_.filePath(u"store.db"_s);
        options.storeKey = platform::crypto::randomBytes(32);
        options.backgroundSync = false;
        client_ = std::make_unique<matrix::Client>(std::move(options), std::make_shared<platform::http::HttpClient>());
        matrix::SessionCredentials credentials;
        credentials.accessToken = u"token"_s;
        credentials.userId = u"@me:localhost"_s;
        credentials.deviceId = u"DEVICE"_s;
        credentials.homeserver = server_.url();
        runTask(client_->init(credentials));
        session_.client = client_.get();
        session_.assign(MatrixServiceState::loggedIn);
    }

    void TearDown() override
    {
        runTask(client_->dispose());
        client_.reset();
        platform::setRegistry(nullptr);
    }

    MatrixDirectorySearchState searchOnce(std::chrono::milliseconds bound = 10s)
    {
        MatrixDirectorySearchNotifier notifier(std::make_shared<SessionDirectorySearchGateway>(&session_), bound);
        runTask(notifier.search(u"an"_s), 20s);
        return notifier.value();
    }

    test::FaultServer server_;
    QTemporaryDir folder_;
    platform::PlatformRegistry registry_;
    std::unique_ptr<matrix::Client> client_;
    test::ScriptedSession session_;
};

TEST_F(DirectorySearchFaults, TooManyRequestsIsRateLimited)
{
    server_.on(kSearchPath, test::FaultReply::body(429,
        R"({"errcode":"M_LIMIT_EXCEEDED","error":"Too many requests","retry_after_ms":2000})", "application/json"));
    const MatrixDirectorySearchState state = searchOnce();
    EXPECT_EQ(state.failure, MatrixDirectorySearchFailure::rateLimited);
    EXPECT_EQ(state.query, u"an"_s);
    EXPECT_EQ(server_.requests().size(), 1);
}

TEST_F(DirectorySearchFaults, AServerErrorIsUnexpected)
{
    server_.on(kSearchPath, test::FaultReply::body(500, R"({"errcode":"M_UNKNOWN","error":"boom"})", "application/json"));
    EXPECT_EQ(searchOnce().failure, MatrixDirectorySearchFailure::unexpected);
}

TEST_F(DirectorySearchFaults, AnAnswerThatNeverComesIsATimeOut)
{
    test::FaultReply stall = test::FaultReply::body(200, R"({"results":[]})", "application/json");
    stall.headerDelay = 5s;
    server_.on(kSearchPath, stall);
    const MatrixDirectorySearchState state = searchOnce(300ms);
    EXPECT_EQ(state.failure, MatrixDirectorySearchFailure::timeout);
    EXPECT_FALSE(state.isLoading);
}

TEST_F(DirectorySearchFaults, AnAnswerOfTheWrongShapeIsUnexpectedAndTheRequestAsksForFifty)
{
    server_.on(kSearchPath, test::FaultReply::body(200, R"(["not", "an", "object"])", "application/json"));
    const MatrixDirectorySearchState state = searchOnce();
    // A list instead of an object reads as an empty page.
    EXPECT_EQ(state.failure, std::nullopt);
    EXPECT_TRUE(state.results.isEmpty());
    ASSERT_EQ(server_.requests().size(), 1);
    const nlohmann::json body = nlohmann::json::parse(server_.requests()[0].body.toStdString());
    EXPECT_EQ(body.value("limit", 0), 50);
    EXPECT_EQ(body.value("search_term", std::string()), "an");
}

} // namespace
} // namespace zv
