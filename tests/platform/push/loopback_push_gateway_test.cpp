#include "platform/push/loopback_push_gateway.h"

#include "tests/support/wait_until.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv::platform {
namespace {

class LoopbackPushGatewayTest : public ::testing::Test
{
protected:
    QByteArray notification(const nlohmann::json& fields, const QStringList& keys) const
    {
        nlohmann::json devices = nlohmann::json::array();
        for (const QString& key : keys)
            devices.push_back({{"app_id", "com.zentrivo.app"}, {"pushkey", key.toStdString()}});
        nlohmann::json body = {{"notification", fields}};
        body["notification"]["devices"] = devices;
        return QByteArray::fromStdString(body.dump());
    }

    LoopbackPushGateway gateway_{QString()};
};

struct HomeserverCase { const char* url; bool loopback; };
class LoopbackHomeserver : public ::testing::TestWithParam<HomeserverCase> {};

TEST_P(LoopbackHomeserver, OnlyThisMachineGetsAToken)
{
    EXPECT_EQ(isLoopbackHomeserver(QUrl(QString::fromUtf8(GetParam().url))), GetParam().loopback) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Table, LoopbackHomeserver, ::testing::Values(
    HomeserverCase{"http://localhost:8008", true}, HomeserverCase{"http://127.0.0.1:8008", true},
    HomeserverCase{"https://127.9.8.7", true}, HomeserverCase{"http://[::1]:8008", true},
    HomeserverCase{"http://localhost.example.org", false}, HomeserverCase{"https://matrix.example.org", false},
    HomeserverCase{"http://128.0.0.1", false}, HomeserverCase{"http://[::ffff:127.0.0.1]", false},
    HomeserverCase{"http://10.0.0.1", false}, HomeserverCase{"", false}));

TEST_F(LoopbackPushGatewayTest, TokenIsTheGatewaysKeyAndOnlyForALoopbackHomeserver)
{
    EXPECT_FALSE(gateway_.tokenFor(QUrl(u"http://127.0.0.1:8008"_s))); // not listening yet
    ASSERT_TRUE(gateway_.start());
    const auto token = gateway_.tokenFor(QUrl(u"http://127.0.0.1:8008"_s));
    ASSERT_TRUE(token);
    EXPECT_GE(token->size(), 32);
    EXPECT_EQ(gateway_.tokenFor(QUrl(u"http://localhost:8008"_s)), token);
    EXPECT_FALSE(gateway_.tokenFor(QUrl(u"https://matrix.example.org"_s)));
    EXPECT_EQ(gateway_.notifyUrl(), QUrl(u"http://127.0.0.1:%1/_matrix/push/v1/notify"_s.arg(gateway_.port())));

    // The install's key, as the secure store gave it; a gateway without one has a key of its own.
    const QString installKey = u"k"_s.repeated(43);
    LoopbackPushGateway loaded(installKey);
    EXPECT_EQ(loaded.pushKey(), installKey);
    EXPECT_NE(LoopbackPushGateway(QString()).pushKey(), *token);
}

struct AnswerCase
{
    const char* name;
    QByteArray method;
    QByteArray path;
    std::function<QByteArray(const QString& ourKey)> body;
    int status;
    bool goesOn;
    std::vector<std::string> rejected;
};

TEST_F(LoopbackPushGatewayTest, AnswersTheHomeserverAndPassesOnlyCheckedIds)
{
    const auto note = [this](nlohmann::json fields, QStringList keys) {
        return [this, fields, keys](const QString& ours) {
            QStringList resolved = keys;
            resolved.replaceInStrings(u"OURS"_s, ours);
            return notification(fields, resolved);
        };
    };
    const nlohmann::json event = {{"room_id", "!room:localhost"}, {"event_id", "$abc_DEF-123"}, {"prio", "high"},
        {"counts", {{"unread", 2}}}};
    const QByteArray notify = "/_matrix/push/v1/notify";
    const std::vector<AnswerCase> cases = {
        {"our key", "POST", notify, note(event, {u"OURS"_s}), 200, true, {}},
        {"another key too", "POST", notify, note(event, {u"OURS"_s, u"stale"_s}), 200, true, {"stale"}},
        {"another key only", "POST", notify, note(event, {u"stale"_s}), 200, false, {"stale"}},
        {"badge update without event", "POST", notify, note({{"counts", {{"unread", 0}}}}, {u"OURS"_s}), 200, false, {}},
        {"room id with blanks", "POST", notify,
            note({{"room_id", "!a b:localhost"}, {"event_id", "$e"}}, {u"OURS"_s}), 200, false, {}},
        {"event id without sigil", "POST", notify,
            note({{"room_id", "!a:localhost"}, {"event_id", "e1"}}, {u"OURS"_s}), 200, false, {}},
        {"event id not text", "POST", notify, note({{"room_id", "!a:localhost"}, {"event_id", 5}}, {u"OURS"_s}), 200,
            false, {}},
        {"not json", "POST", notify, [](const QString&) { return QByteArray("{nope"); }, 400, false, {}},
        {"no notification", "POST", notify, [](const QString&) { return QByteArray("{\"x\":1}"); }, 400, false, {}},
        {"no devices", "POST", notify, [](const QString&) { return QByteArray("{\"notification\":{}}"); }, 400, false, {}},
        {"over 64 KiB", "POST", notify,
            [&](const QString& ours) {
                nlohmann::json big = event;
                big["sender_display_name"] = std::string(64 * 1024, 'x');
                return notification(big, {ours});
            }, 400, false, {}},
        {"wrong method", "GET", notify, [](const QString&) { return QByteArray(); }, 405, false, {}},
        {"other path", "POST", "/_matrix/push/v1/other", note(event, {u"OURS"_s}), 404, false, {}},
    };
    const QString ours = gateway_.pushKey();
    for (const AnswerCase& c : cases) {
        const auto answer = gateway_.answer(c.method, c.path, c.body(ours));
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.push.has_value(), c.goesOn) << c.name;
        if (c.status == 200)
            EXPECT_EQ(nlohmann::json::parse(answer.body.toStdString())["rejected"], nlohmann::json(c.rejected)) << c.name;
        if (answer.push) {
            // Nothing of the homeserver's body but the two ids goes on.
            EXPECT_EQ(answer.push->data, (QHash<QString, QString>{{u"room_id"_s, u"!room:localhost"_s},
                                             {u"event_id"_s, u"$abc_DEF-123"_s}})) << c.name;
            EXPECT_FALSE(answer.push->hasNotificationPart()) << c.name;
        }
    }
}

TEST_F(LoopbackPushGatewayTest, ServesHttpOnTheLoopbackAndRefusesOversizedBodiesUnread)
{
    ASSERT_TRUE(gateway_.start());
    QSignalSpy received(&gateway_, &PushTransport::messageReceived);
    QNetworkAccessManager network;
    QNetworkRequest request(*gateway_.notifyUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    QNetworkReply* reply = network.post(request,
        notification({{"room_id", "!r:localhost"}, {"event_id", "$e1"}}, {gateway_.pushKey()}));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(nlohmann::json::parse(reply->readAll().toStdString()), (nlohmann::json{{"rejected", nlohmann::json::array()}}));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].value<PushMessage>().data.value(u"event_id"_s), u"$e1"_s);
    reply->deleteLater();

    // A declared length over the limit is refused before the body arrives.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, gateway_.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("POST /_matrix/push/v1/notify HTTP/1.1\r\nHost: x\r\nContent-Length: 70000\r\n\r\n{");
    QByteArray answer;
    ASSERT_TRUE(test::waitUntil([&] {
        answer += socket.readAll();
        return answer.contains("\r\n\r\n") && socket.state() != QAbstractSocket::ConnectedState;
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << answer.toStdString();
    EXPECT_EQ(received.size(), 1);
}

} // namespace
} // namespace zv::platform
