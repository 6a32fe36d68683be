#include "call_test_peers.h"

#include "core/voip_media/turn_credentials_service.h"
#include "platform/matrix/api/voip_api.h"

#include "tests/support/homeserver.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zv;
using zv::test::CallPeer;
using zv::test::runTask;

namespace {

// A TURN credentials service on the test homeserver's TURN request, as `user` signed in.
TurnCredentialsService serviceFor(const test::TestUser& user, std::shared_ptr<matrix::Api> api)
{
    return TurnCredentialsService({
        .currentUserId = [id = user.userId]() -> std::optional<QString> { return id; },
        .sessionGeneration = [] { return qint64(1); },
        .request = [api]() -> QCoro::Task<TurnServerReply> {
            const matrix::TurnServer answer = co_await matrix::getTurnServer(*api);
            co_return TurnServerReply {answer.username, answer.password, answer.uris, answer.ttl};
        },
        .clock = [] { return QDateTime::currentDateTime(); },
        .hosts = {},
        .timeout = std::chrono::milliseconds(8000),
    });
}

TEST(TurnSynapse, TheHomeserverHandsOutTimeLimitedCredentialsForItsRelay)
{
    const test::TestUser user = runTask(test::registerUser(u"turn"_s));
    auto api = std::make_shared<matrix::Api>(nullptr, test::homeserverUrl(), user.accessToken);
    TurnCredentialsService service = serviceFor(user, api);

    const std::optional<TurnCredentials> credentials = runTask(service.getCredentials());
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->source, u"matrix"_s);
    EXPECT_TRUE(credentials->username.endsWith(u":"_s + user.userId)) << credentials->username.toStdString();
    EXPECT_FALSE(credentials->credential.isEmpty());
    ASSERT_FALSE(credentials->urls.isEmpty());
    EXPECT_TRUE(credentials->urls.front().startsWith(u"turn:127.0.0.1:"_s));
    // The user name's epoch and the time to live agree on about an hour.
    const qint64 left = QDateTime::currentDateTime().secsTo(credentials->expiresAt);
    EXPECT_GT(left, 3500);
    EXPECT_LE(left, 3600);
    EXPECT_TRUE(credentials->isUsable());
}

// Only relayed candidates are allowed: the call connects through coturn with the homeserver's credentials.
TEST(TurnSynapse, ARelayOnlyCallConnectsThroughTheRelay)
{
    const test::TestUser user = runTask(test::registerUser(u"relay"_s));
    auto api = std::make_shared<matrix::Api>(nullptr, test::homeserverUrl(), user.accessToken);
    TurnCredentialsService service = serviceFor(user, api);
    const std::optional<TurnCredentials> credentials = runTask(service.fetchFromMatrix());
    ASSERT_TRUE(credentials);

    const platform::webrtc::IceServer server = credentials->toIceServer();
    nlohmann::json urls = nlohmann::json::array();
    for (const QString& url : server.urls)
        urls.push_back(url.toStdString());
    const nlohmann::json relayOnly = {
        {"iceServers", {{{"urls", urls}, {"username", server.username.toStdString()}, {"credential", server.credential.toStdString()}}}},
        {"iceTransportPolicy", "relay"},
    };
    CallPeer caller(u"red:440"_s, relayOnly);
    CallPeer callee(u"blue:660"_s, relayOnly);
    test::callEachOther(caller, callee);

    EXPECT_TRUE(test::exchangeMedia(caller, Qt::red, callee, Qt::blue));
    EXPECT_TRUE(caller.relayCandidateSent());
    for (const auto& candidate : caller.candidates)
        EXPECT_TRUE(candidate.candidate.value_or(QString()).contains(u" typ relay"_s)) << candidate.candidate->toStdString();
    runTask(caller.service.hangUp());
    runTask(callee.service.hangUp());
}

} // namespace
