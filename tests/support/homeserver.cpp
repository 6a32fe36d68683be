#include "tests/support/homeserver.h"

#include "platform/http/http_client.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace zv::test {

namespace {

namespace http = zv::platform::http;

QByteArray readFixtureFile(const char* name)
{
    const QString dir = qEnvironmentVariable("ZV_TEST_HOMESERVER_DIR");
    if (dir.isEmpty())
        throw std::runtime_error("ZV_TEST_HOMESERVER_DIR is not set: run synapse tests through ctest");
    QFile file(dir + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the test homeserver has no " + std::string(name) + " in " + dir.toStdString());
    return file.readAll().trimmed();
}

QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return raw.toHex();
}

nlohmann::json parseJson(const http::HttpResponse& response, const char* what)
{
    nlohmann::json body = nlohmann::json::parse(response.body.toStdString(), nullptr, false);
    if (!response.isSuccess() || !body.is_object()) {
        throw std::runtime_error(std::string(what) + " failed with HTTP " + std::to_string(response.status) + ": "
                                 + response.body.left(300).toStdString());
    }
    return body;
}

} // namespace

QUrl homeserverUrl()
{
    return QUrl(QString::fromUtf8(readFixtureFile("base_url")));
}

QByteArray registrationSharedSecret()
{
    return readFixtureFile("registration_shared_secret");
}

QCoro::Task<TestUser> registerUser(QString prefix, bool admin)
{
    const QUrl registerUrl = homeserverUrl().resolved(QUrl(QStringLiteral("/_synapse/admin/v1/register")));
    const QByteArray secret = registrationSharedSecret();
    http::HttpClient client;

    http::HttpRequest get;
    get.url = registerUrl;
    const auto nonceResponse = co_await client.send(std::move(get));
    const std::string nonce = parseJson(nonceResponse, "fetching a registration nonce").value("nonce", "");

    TestUser user;
    user.localpart = prefix.toLower() + QLatin1Char('-') + QString::fromLatin1(randomHex(8));
    user.password = QString::fromLatin1(randomHex(16));
    const QByteArray adminFlag = admin ? "admin" : "notadmin";

    QMessageAuthenticationCode mac(QCryptographicHash::Sha1, secret);
    mac.addData(QByteArray::fromStdString(nonce) + '\0' + user.localpart.toUtf8() + '\0' + user.password.toUtf8()
                + '\0' + adminFlag);

    const nlohmann::json request = {
        {"nonce", nonce},
        {"username", user.localpart.toStdString()},
        {"password", user.password.toStdString()},
        {"admin", admin},
        {"mac", mac.result().toHex().toStdString()},
    };
    http::HttpRequest post;
    post.method = "POST";
    post.url = registerUrl;
    post.headers.set("Content-Type", "application/json");
    post.body = QByteArray::fromStdString(request.dump());
    const nlohmann::json registered = parseJson(co_await client.send(std::move(post)), "registering a test user");

    user.userId = QString::fromStdString(registered.value("user_id", ""));
    user.accessToken = QString::fromStdString(registered.value("access_token", ""));
    user.deviceId = QString::fromStdString(registered.value("device_id", ""));
    co_return user;
}

QCoro::Task<TestUser> passwordLogin(TestUser user)
{
    const nlohmann::json request = {
        {"type", "m.login.password"},
        {"identifier", {{"type", "m.id.user"}, {"user", user.localpart.toStdString()}}},
        {"password", user.password.toStdString()},
    };
    http::HttpClient client;
    http::HttpRequest post;
    post.method = "POST";
    post.url = homeserverUrl().resolved(QUrl(QStringLiteral("/_matrix/client/v3/login")));
    post.headers.set("Content-Type", "application/json");
    post.body = QByteArray::fromStdString(request.dump());
    const nlohmann::json session = parseJson(co_await client.send(std::move(post)), "a password login");
    user.accessToken = QString::fromStdString(session.value("access_token", ""));
    user.deviceId = QString::fromStdString(session.value("device_id", ""));
    co_return user;
}

QCoro::Task<QString> uploadMedia(const TestUser& user, QByteArray bytes, QByteArray contentType)
{
    http::HttpClient client;
    http::HttpRequest request;
    request.method = "POST";
    request.url = homeserverUrl().resolved(QUrl(QStringLiteral("/_matrix/media/v3/upload")));
    request.headers.set("Authorization", "Bearer " + user.accessToken.toUtf8());
    request.headers.set("Content-Type", contentType);
    request.body = std::move(bytes);
    const nlohmann::json body = parseJson(co_await client.send(std::move(request)), "uploading media");
    if (!body.contains("content_uri") || !body["content_uri"].is_string())
        throw std::runtime_error("the media upload answered no content URI");
    co_return QString::fromStdString(body["content_uri"].get<std::string>());
}

} // namespace zv::test
