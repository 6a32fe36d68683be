#include "core/matrix/server/homeserver_capability_service.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using zv::HomeserverCapabilities;
using zv::HomeserverCapabilityService;
using zv::test::runTask;
namespace http = zv::platform::http;

// Counts the probe requests that go out, with the Authorization header each carried.
class ProbeCounter final : public http::HttpInterceptor
{
public:
    QCoro::Task<http::HttpDecision> beforeSend(http::HttpRequest& request) override
    {
        sent.append(request.url.path());
        authorized.append(request.headers.contains("Authorization"));
        co_return http::HttpDecision::proceed();
    }

    QStringList sent;
    QList<bool> authorized;
};

// The capability service over the real homeserver, with a clock the test moves.
class CapabilityServiceTest : public ::testing::Test
{
protected:
    CapabilityServiceTest()
    {
        auto client = std::make_shared<http::HttpClient>();
        client->addInterceptor(counter_);
        zv::HomeserverCapabilityServiceOptions options;
        options.http = client;
        options.now = [this] { return now_; };
        service_ = std::make_unique<HomeserverCapabilityService>(options);
    }

    QCoro::Task<HomeserverCapabilities> discover(QString scope, bool force = false, QString token = {})
    {
        return service_->discover(homeserver_, std::move(scope), force, std::move(token));
    }

    const QString homeserver_ = zv::test::homeserverUrl().toString();
    qint64 now_ = QDateTime::currentMSecsSinceEpoch();
    std::shared_ptr<ProbeCounter> counter_ = std::make_shared<ProbeCounter>();
    std::unique_ptr<HomeserverCapabilityService> service_;
};

TEST_F(CapabilityServiceTest, ReadsWhatTheHomeserverOffers)
{
    const auto anonymous = runTask(discover(u"anonymous"_s, true));
    EXPECT_EQ(anonymous.registrationAllowed, true);
    ASSERT_FALSE(anonymous.registrationFlows.empty());
    EXPECT_EQ(anonymous.loginAvailable, true);
    EXPECT_EQ(anonymous.passwordLogin, true);
    EXPECT_FALSE(anonymous.changePasswordEnabled) << "the capabilities need a signed-in user";
    EXPECT_EQ(anonymous.authMetadataAvailable, false);
    EXPECT_FALSE(anonymous.authMetadataProbeFailed);
    EXPECT_EQ(counter_->sent.size(), 4);
    EXPECT_EQ(counter_->authorized.count(true), 0);

    const zv::test::TestUser user = runTask(zv::test::registerUser(u"caps"_s));
    const auto signedIn = runTask(discover(user.userId, false, user.accessToken));
    EXPECT_EQ(signedIn.changePasswordEnabled, true);
    EXPECT_EQ(signedIn.threePidChangesEnabled, true);
    EXPECT_EQ(counter_->authorized.count(true), 1) << "only the capabilities probe carries the token";
}

TEST_F(CapabilityServiceTest, AnswersFromTheCacheFor900Seconds)
{
    const auto probed = runTask(discover(u"anonymous"_s));
    EXPECT_EQ(counter_->sent.size(), 4);
    now_ += 899'000;
    // Every hit answers the whole stored record, and the entry stays whole for the next one.
    for (int hit = 0; hit < 2; ++hit) {
        const auto cached = runTask(discover(u"anonymous"_s));
        EXPECT_EQ(cached.registrationAllowed, probed.registrationAllowed);
        EXPECT_EQ(cached.registrationFlows, probed.registrationFlows);
        EXPECT_EQ(cached.loginAvailable, true);
    }
    EXPECT_EQ(counter_->sent.size(), 4);
    now_ += 2'000;
    runTask(discover(u"anonymous"_s));
    EXPECT_EQ(counter_->sent.size(), 8);
    runTask(discover(u"anonymous"_s, true));
    EXPECT_EQ(counter_->sent.size(), 12) << "a forced query probes again";
    runTask(discover(u"@someone:localhost"_s));
    EXPECT_EQ(counter_->sent.size(), 16) << "each scope has its own entry";
}

TEST_F(CapabilityServiceTest, CallersOfTheSameKeyShareOneProbe)
{
    auto first = discover(u"anonymous"_s);
    auto second = discover(u"anonymous"_s);
    auto forced = discover(u"anonymous"_s, true);
    const auto a = runTask(std::move(first));
    const auto b = runTask(std::move(second));
    const auto c = runTask(std::move(forced));
    EXPECT_EQ(counter_->sent.size(), 4);
    EXPECT_EQ(a.registrationAllowed, true);
    EXPECT_EQ(b.loginAvailable, true);
    EXPECT_EQ(c.authMetadataAvailable, false);
}

TEST_F(CapabilityServiceTest, InvalidatingAScopeDropsItsRecordsOnly)
{
    runTask(discover(u"anonymous"_s));
    auto running = discover(u"@alice:localhost"_s);
    service_->invalidate(u"@alice:localhost"_s);
    const auto answered = runTask(std::move(running));
    EXPECT_EQ(answered.loginAvailable, true) << "the waiting caller still gets the record";
    EXPECT_EQ(counter_->sent.size(), 8);

    runTask(discover(u"@alice:localhost"_s));
    EXPECT_EQ(counter_->sent.size(), 12) << "the invalidated probe was not cached";
    runTask(discover(u"anonymous"_s));
    EXPECT_EQ(counter_->sent.size(), 12) << "other scopes keep their records";

    service_->invalidateAll();
    runTask(discover(u"anonymous"_s));
    runTask(discover(u"@alice:localhost"_s));
    EXPECT_EQ(counter_->sent.size(), 20);
}

TEST_F(CapabilityServiceTest, AProbeStartedAfterAnInvalidationIsNotDroppedByTheOlderOne)
{
    auto older = discover(u"@alice:localhost"_s);
    service_->invalidate(u"@alice:localhost"_s);
    auto newer = discover(u"@alice:localhost"_s);
    auto joiner = discover(u"@alice:localhost"_s);  // shares the newer probe
    runTask(std::move(older));
    runTask(std::move(newer));
    runTask(std::move(joiner));
    EXPECT_EQ(counter_->sent.size(), 8);
    runTask(discover(u"@alice:localhost"_s));
    EXPECT_EQ(counter_->sent.size(), 8) << "the newer probe's record was cached";
}

} // namespace
