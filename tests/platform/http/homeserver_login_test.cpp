#include "platform/http/http_client.h"

#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zv::platform::http;
using zv::test::runTask;
using zv::test::TestUser;

namespace {

QCoro::Task<HttpResponse> login(HttpClient& client, const QString& localpart, const QString& password)
{
    const nlohmann::json body = {
        {"type", "m.login.password"},
        {"identifier", {{"type", "m.id.user"}, {"user", localpart.toStdString()}}},
        {"password", password.toStdString()},
        {"initial_device_display_name", "http layer test"},
    };
    HttpRequest request;
    request.method = "POST";
    request.url = zv::test::homeserverUrl().resolved(QUrl(QStringLiteral("/_matrix/client/v3/login")));
    request.headers.set("Content-Type", "application/json");
    request.body = QByteArray::fromStdString(body.dump());
    co_return co_await client.send(std::move(request));
}

nlohmann::json jsonOf(const HttpResponse& response)
{
    return nlohmann::json::parse(response.text().toStdString());
}

TEST(HomeserverLogin, PasswordLoginGivesATokenThatWhoamiAccepts)
{
    const TestUser user = runTask(zv::test::registerUser(QStringLiteral("httplogin")));
    ASSERT_FALSE(user.userId.isEmpty());
    HttpClient client;

    const HttpResponse loggedIn = runTask(login(client, user.localpart, user.password));
    ASSERT_EQ(loggedIn.status, 200) << loggedIn.body.constData();
    const nlohmann::json session = jsonOf(loggedIn);
    EXPECT_EQ(QString::fromStdString(session.at("user_id").get<std::string>()), user.userId);
    const std::string token = session.at("access_token").get<std::string>();
    ASSERT_FALSE(token.empty());
    EXPECT_NE(QString::fromStdString(token), user.accessToken) << "login opened no new session";

    HttpRequest whoami;
    whoami.url = zv::test::homeserverUrl().resolved(QUrl(QStringLiteral("/_matrix/client/v3/account/whoami")));
    whoami.headers.set("Authorization", "Bearer " + QByteArray::fromStdString(token));
    const HttpResponse me = runTask(client.send(std::move(whoami)));

    ASSERT_EQ(me.status, 200) << me.body.constData();
    const nlohmann::json identity = jsonOf(me);
    EXPECT_EQ(QString::fromStdString(identity.at("user_id").get<std::string>()), user.userId);
    EXPECT_EQ(identity.at("device_id"), session.at("device_id"));
}

TEST(HomeserverLogin, WrongPasswordIsForbidden)
{
    const TestUser user = runTask(zv::test::registerUser(QStringLiteral("httpwrong")));
    HttpClient client;

    const HttpResponse refused = runTask(login(client, user.localpart, user.password + QStringLiteral("x")));

    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(jsonOf(refused).value("errcode", ""), "M_FORBIDDEN") << refused.body.constData();
}

TEST(HomeserverLogin, WhoamiWithoutATokenIsRefused)
{
    HttpClient client;
    HttpRequest whoami;
    whoami.url = zv::test::homeserverUrl().resolved(QUrl(QStringLiteral("/_matrix/client/v3/account/whoami")));

    const HttpResponse refused = runTask(client.send(std::move(whoami)));

    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(jsonOf(refused).value("errcode", ""), "M_MISSING_TOKEN") << refused.body.constData();
}

} // namespace
