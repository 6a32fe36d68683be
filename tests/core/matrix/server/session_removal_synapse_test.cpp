#include "core/matrix/server/local_http_interceptor.h"
#include "core/matrix/server/session_removal_uia.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/device_api.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using zv::SessionRemovalUia;
using zv::test::runTask;

bool hasDevice(const std::vector<matrix::Device>& devices, const QString& id)
{
    return std::any_of(devices.begin(), devices.end(), [&](const matrix::Device& device) { return device.deviceId == id; });
}

// Signs a device of the account out the way the session screen and the new-device alert do: the server asks
// for the password, the runner answers it, and the device is gone.
TEST(SessionRemovalOnSynapse, RemovesADeviceThroughThePasswordStep)
{
    const zv::test::TestUser user = runTask(zv::test::registerUser(u"removal"_s));
    auto client = zv::LocalHttpInterceptor::makeClient(std::make_shared<zv::LocalHttpInterceptor>());
    auto api = std::make_shared<matrix::Api>(client, zv::test::homeserverUrl(), user.accessToken);

    matrix::Api otherSession(client, zv::test::homeserverUrl());
    const matrix::LoginResponse other = runTask(matrix::loginWithPassword(otherSession, user.localpart, user.password));
    ASSERT_TRUE(hasDevice(runTask(matrix::getDevices(*api)), other.deviceId));

    int prompts = 0;
    int fallbacks = 0;
    SessionRemovalUia::Request request;
    request.homeserver = zv::test::homeserverUrl();
    request.isCurrent = [&api] { return api->hasAccessToken(); };
    request.askPassword = [&prompts, &user]() -> QCoro::Task<std::optional<QString>> {
        ++prompts;
        std::optional<QString> password = user.password;
        co_return password;
    };
    request.openFallback = [&fallbacks](QUrl) -> QCoro::Task<bool> {
        ++fallbacks;
        co_return false;
    };
    request.deleteDevices = SessionRemovalUia::deleteDevicesWith(api);
    request.deviceIds = {other.deviceId, other.deviceId};
    request.userId = user.userId;

    SessionRemovalUia uia;
    EXPECT_EQ(runTask(uia.run(std::move(request))), 1);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(fallbacks, 0);

    const auto devices = runTask(matrix::getDevices(*api));
    EXPECT_FALSE(hasDevice(devices, other.deviceId));
    EXPECT_TRUE(hasDevice(devices, user.deviceId));
    EXPECT_THROW(runTask(matrix::whoami(otherSession)), matrix::MatrixException) << "the removed session still works";
}

TEST(SessionRemovalOnSynapse, AWrongPasswordAsksAgain)
{
    const zv::test::TestUser user = runTask(zv::test::registerUser(u"removal"_s));
    auto api = std::make_shared<matrix::Api>(nullptr, zv::test::homeserverUrl(), user.accessToken);
    matrix::Api otherSession(nullptr, zv::test::homeserverUrl());
    const matrix::LoginResponse other = runTask(matrix::loginWithPassword(otherSession, user.localpart, user.password));

    QStringList answers{u"not-the-password"_s, user.password};
    SessionRemovalUia::Request request;
    request.homeserver = zv::test::homeserverUrl();
    request.askPassword = [&answers]() -> QCoro::Task<std::optional<QString>> { co_return answers.takeFirst(); };
    request.openFallback = [](QUrl) -> QCoro::Task<bool> { co_return false; };
    request.deleteDevices = SessionRemovalUia::deleteDevicesWith(api);
    request.deviceIds = {other.deviceId};
    request.userId = user.userId;

    SessionRemovalUia uia;
    EXPECT_EQ(runTask(uia.run(std::move(request))), 1);
    EXPECT_TRUE(answers.isEmpty()) << "the password was asked for twice";
    EXPECT_FALSE(hasDevice(runTask(matrix::getDevices(*api)), other.deviceId));
}

} // namespace
