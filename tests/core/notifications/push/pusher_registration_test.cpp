#include "core/notifications/push/push_notification_service.h"

#include "tests/core/notifications/background/background_test_support.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

struct AppendCase
{
    const char* name;
    QStringList saved;
    bool unreadable;
    bool append;
};

class PusherAppendRule : public ::testing::TestWithParam<AppendCase> {};

TEST_P(PusherAppendRule, KeepsThePushersOfOtherAccountsOnThisDevice)
{
    const AppendCase c = GetParam();
    auto loader = [c]() -> QCoro::Task<QStringList> {
        if (c.unreadable)
            throw std::runtime_error("vault locked");
        co_return c.saved;
    };
    EXPECT_EQ(runTask(PushNotificationService::shouldAppendPusherForAccounts(u"@me:hs"_s, loader)), c.append) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, PusherAppendRule, ::testing::Values(
    AppendCase{"only the active account", {u"@me:hs"_s}, false, false},
    AppendCase{"another account too", {u"@me:hs"_s, u"@other:hs"_s}, false, true},
    AppendCase{"another account only", {u"@other:hs"_s}, false, true},
    AppendCase{"no account", {}, false, true},
    AppendCase{"unreadable vault", {}, true, true}));

class PusherStateTest : public BackgroundStoreTest
{
protected:
    PushNotificationService::Setup setup()
    {
        PushNotificationService::Setup setup;
        setup.preferences = preferences_;
        setup.databases = factory_;
        setup.databaseDirectory = folder();
        setup.clock = clock_.function();
        return setup;
    }
};

TEST_F(PusherStateTest, WithoutASignedInClientTheRegistrationWaitsAndNothingIsRemoved)
{
    PushNotificationService service(setup());
    runTask(service.initialize());
    EXPECT_EQ(service.state(), PushNotificationState::ready);
    EXPECT_EQ(service.pusherState(), MatrixPusherRegistrationState::waitingForClient);
    EXPECT_TRUE(runTask(service.requestPermission()));
    EXPECT_FALSE(runTask(service.getToken()));
    runTask(service.unregisterMatrixPusher(nullptr)); // no client, no cached token: nothing to send
    EXPECT_FALSE(service.token());
}

} // namespace
} // namespace zv::test
