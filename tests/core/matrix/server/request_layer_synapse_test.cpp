#include "core/matrix/server/key_upload_cooldown.h"
#include "core/matrix/server/local_http_interceptor.h"
#include "core/services/app_log_service.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/sync_api.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using zv::AppLogService;
using zv::LocalHttpInterceptor;
using zv::LogEntry;
using zv::LogLevel;
using zv::test::runTask;
namespace http = zv::platform::http;

// Counts the requests that get past the layers added before it.
class RequestCounter final : public http::HttpInterceptor
{
public:
    QCoro::Task<http::HttpDecision> beforeSend(http::HttpRequest& request) override
    {
        paths.append(request.url.path());
        co_return http::HttpDecision::proceed();
    }

    QStringList paths;
};

// A registered user whose requests go through the session's request layer.
class RequestLayerSynapseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppLogService::clear();
        user_ = runTask(zv::test::registerUser(u"layer"_s));
        zv::LocalHttpInterceptorOptions options;
        options.trustedHomeserver = [] { return std::optional<QUrl>(zv::test::homeserverUrl()); };
        options.cooldownClock = [this] { return elapsed_; };
        layer_ = std::make_shared<LocalHttpInterceptor>(options);
        auto client = LocalHttpInterceptor::makeClient(layer_);
        client->addInterceptor(counter_);  // inside the layer: sees only what reaches the network
        api_ = std::make_shared<matrix::Api>(client, zv::test::homeserverUrl(), user_.accessToken);
    }

    static QList<LogEntry> linesWith(const QString& fragment)
    {
        QList<LogEntry> found;
        for (const LogEntry& entry : AppLogService::logs()) {
            if (entry.message.contains(fragment))
                found.append(entry);
        }
        return found;
    }

    QCoro::Task<void> uploadOneTimeKey(QString key)
    {
        nlohmann::json body;
        body["one_time_keys"]["signed_curve25519:AAAAAQ"] = {{"key", key.toStdString()}, {"signatures", nlohmann::json::object()}};
        const QString path = matrix::Api::clientPath({u"keys"_s, u"upload"_s});
        auto uploading = api_->request("POST", path, {}, body);
        co_await uploading;
    }

    // One session's keys from the backup; the status the server answered.
    QCoro::Task<int> fetchSessionKeys(int session)
    {
        const QString path = matrix::Api::clientPath(
            {u"room_keys"_s, u"keys"_s, u"!room:localhost"_s, u"s%1"_s.arg(session)});
        const matrix::Query query{{u"version"_s, u"1"_s}};
        try {
            auto fetching = api_->request("GET", path, query);
            co_await fetching;
        } catch (const matrix::MatrixException& error) {
            co_return error.status();
        }
        co_return 200;
    }

    zv::test::TestUser user_;
    std::chrono::microseconds elapsed_{0};
    std::shared_ptr<LocalHttpInterceptor> layer_;
    std::shared_ptr<RequestCounter> counter_ = std::make_shared<RequestCounter>();
    std::shared_ptr<matrix::Api> api_;
};

TEST_F(RequestLayerSynapseTest, LogsOneLinePerRequestOutcome)
{
    runTask(api_->request("GET", u"/_matrix/client/versions"_s));
    EXPECT_THROW(runTask(api_->request("GET", matrix::Api::clientPath({u"profile"_s, u"@nobody-here:localhost"_s}))),
        matrix::MatrixException);
    matrix::SyncRequest first;
    first.timeout = 0ms;
    runTask(matrix::sync(*api_, first));

    const auto versions = linesWith(u"GET 127.0.0.1/_matrix/client/versions"_s);
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(versions[0].level, LogLevel::http);
    EXPECT_TRUE(versions[0].message.startsWith(u"HTTP 200 ("_s)) << versions[0].message.toStdString();
    const auto missing = linesWith(u"/_matrix/client/v3/profile/"_s);
    ASSERT_EQ(missing.size(), 1);
    EXPECT_EQ(missing[0].level, LogLevel::warn);
    EXPECT_TRUE(missing[0].message.startsWith(u"HTTP 404 ("_s));
    const auto sync = linesWith(u"Sync poll hoàn tất -> HTTP 200 ("_s);
    ASSERT_EQ(sync.size(), 1);
    EXPECT_EQ(sync[0].level, LogLevel::matrix);
    for (const LogEntry& entry : AppLogService::logs())
        EXPECT_FALSE(entry.toString().contains(user_.accessToken)) << entry.toString().toStdString();
}

TEST_F(RequestLayerSynapseTest, ADuplicateOneTimeKeyHoldsKeyUploadsBackForAMinute)
{
    runTask(uploadOneTimeKey(u"first-key"_s));
    try {
        runTask(uploadOneTimeKey(u"other-key"_s));
        FAIL() << "the server took a second key under the same id";
    } catch (const matrix::MatrixException& error) {
        EXPECT_EQ(error.status(), 400);
        EXPECT_EQ(error.errcode(), u"M_UNKNOWN"_s);
    }
    EXPECT_TRUE(layer_->keyUploadCooldown().isCoolingDown());
    const auto sentBefore = counter_->paths.count(u"/_matrix/client/v3/keys/upload"_s);
    EXPECT_EQ(sentBefore, 2);

    elapsed_ = 10s;
    try {
        runTask(uploadOneTimeKey(u"third-key"_s));
        FAIL() << "the upload went out during the cooldown";
    } catch (const zv::KeyUploadCooldownException& error) {
        EXPECT_EQ(error.kind(), zv::KeyUploadBlockKind::duplicateOtk);
        EXPECT_EQ(error.retryAfterMs(), 50000);
    }
    EXPECT_EQ(counter_->paths.count(u"/_matrix/client/v3/keys/upload"_s), sentBefore);

    elapsed_ = 61s;
    EXPECT_THROW(runTask(uploadOneTimeKey(u"fourth-key"_s)), matrix::MatrixException) << "sent, and refused again";
    EXPECT_EQ(counter_->paths.count(u"/_matrix/client/v3/keys/upload"_s), sentBefore + 1);
    EXPECT_EQ(linesWith(u"[KEY-UPLOAD-COOLDOWN] expired classification=duplicateOtk suppressed_count=1"_s).size(), 1);
}

TEST_F(RequestLayerSynapseTest, BackupLinesAreLimitedToTheFirstFiveAndEveryFiftieth)
{
    // All at once: the limiter lets four out at a time, and one log window covers them all.
    std::vector<QCoro::Task<int>> fetches;
    for (int i = 0; i < 60; ++i)
        fetches.push_back(fetchSessionKeys(i));
    for (auto& running : fetches)
        EXPECT_EQ(runTask(std::move(running)), 404);

    const auto lines = linesWith(u"Backup GET kind=session status=404 header_wait_ms="_s);
    EXPECT_EQ(lines.size(), 6) << "lines 1-5 and 50";
    EXPECT_EQ(counter_->paths.size(), 60);
    EXPECT_EQ(layer_->backupLimiter().inFlight(), 0);
}

} // namespace
