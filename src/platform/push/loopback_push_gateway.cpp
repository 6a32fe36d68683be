#include "platform/push/loopback_push_gateway.h"

#include "platform/crypto/random.h"
#include "platform/services/preferences_service.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace zv::platform {

namespace {

constexpr qsizetype kMaxHeaderBytes = 8 * 1024;

QByteArray statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Error";
    }
}

QByteArray errorBody(const char* code, const char* message)
{
    return QByteArray(nlohmann::json{{"errcode", code}, {"error", message}}.dump().c_str());
}

bool isPlainId(const QString& id, QChar sigil)
{
    if (id.size() < 2 || id.size() > 255 || id.front() != sigil)
        return false;
    for (const QChar c : id) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// A push key made here: 32 random bytes, base64url without padding (43 characters).
QString newPushKey()
{
    return QString::fromLatin1(
        crypto::randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool isUsablePushKey(const QString& key)
{
    return key.size() >= 32;
}

} // namespace

bool isLoopbackHomeserver(const QUrl& homeserver)
{
    if (!homeserver.isValid())
        return false;
    const QString host = homeserver.host();
    if (host == u"localhost")
        return true;
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    if (address == QHostAddress(QHostAddress::LocalHostIPv6))
        return true;
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 && address.protocol() == QAbstractSocket::IPv4Protocol && (ipv4 >> 24) == 127;
}

LoopbackPushGateway::LoopbackPushGateway(QString pushKey, QObject* parent)
    : PushTransport(parent)
    , pushKey_(std::move(pushKey))
{
    qRegisterMetaType<PushMessage>();
}

LoopbackPushGateway::~LoopbackPushGateway()
{
    stop();
}

bool LoopbackPushGateway::start(quint16 port)
{
    if (server_ && server_->isListening())
        return true;
    if (!server_) {
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                connections_.insert(socket, Connection{});
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    connections_.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }
    return server_->listen(QHostAddress::LocalHost, port);
}

void LoopbackPushGateway::stop()
{
    if (server_)
        server_->close();
    const auto sockets = connections_.keys();
    connections_.clear();
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

quint16 LoopbackPushGateway::port() const
{
    return server_ && server_->isListening() ? server_->serverPort() : 0;
}

QString LoopbackPushGateway::pushKey()
{
    if (pushKey_.isEmpty())
        pushKey_ = newPushKey();
    return pushKey_;
}

QCoro::Task<QString> LoopbackPushGateway::loadPushKey(SecureStore secrets,
    std::shared_ptr<PreferencesService> preferences, QString key)
{
    QString legacy;
    if (preferences) {
        preferences->reload();
        legacy = preferences->value(key).toString();
        if (!isUsablePushKey(legacy))
            legacy.clear();
    }
    // Without a key of its own, this run keeps the one the preferences hold.
    QString value = legacy;
    if (value.isEmpty())
        value = newPushKey();
    try {
        auto reading = secrets.read(key);
        const std::optional<QByteArray> stored = co_await std::move(reading);
        if (stored && isUsablePushKey(QString::fromLatin1(*stored))) {
            if (!legacy.isEmpty())
                preferences->remove(key);
            co_return QString::fromLatin1(*stored);
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Push key unreadable in the secure store [key=%1]: %2"_s.arg(key,
            QString::fromUtf8(error.what()));
        co_return value;
    }

    try {
        auto writing = secrets.write(key, value.toLatin1());
        co_await std::move(writing);
        auto reading = secrets.read(key);
        const std::optional<QByteArray> readBack = co_await std::move(reading);
        if (readBack && QString::fromLatin1(*readBack) == value) {
            if (!legacy.isEmpty())
                preferences->remove(key);
        } else {
            qWarning().noquote() << u"⚠️ Push key not kept by the secure store [key=%1]"_s.arg(key);
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << u"⚠️ Push key not written to the secure store [key=%1]: %2"_s.arg(key,
            QString::fromUtf8(error.what()));
    }
    co_return value;
}

std::optional<QString> LoopbackPushGateway::tokenFor(const QUrl& homeserver)
{
    if (!isLoopbackHomeserver(homeserver) || port() == 0)
        return std::nullopt;
    return pushKey();
}

std::optional<QUrl> LoopbackPushGateway::notifyUrl() const
{
    if (port() == 0)
        return std::nullopt;
    return QUrl(u"http://127.0.0.1:%1%2"_s.arg(port()).arg(kNotifyPath));
}

LoopbackPushGateway::Answer LoopbackPushGateway::answer(const QByteArray& method, const QByteArray& path,
    const QByteArray& body)
{
    if (path != kNotifyPath.toLatin1())
        return {404, errorBody("M_UNRECOGNIZED", "Unrecognized request"), std::nullopt};
    if (method != "POST")
        return {405, errorBody("M_UNRECOGNIZED", "Method not allowed"), std::nullopt};
    if (body.size() > kMaxBodyBytes)
        return {400, errorBody("M_TOO_LARGE", "Body too large"), std::nullopt};
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(body.constBegin(), body.constEnd());
    } catch (const std::exception&) {
        return {400, errorBody("M_NOT_JSON", "Body is not JSON"), std::nullopt};
    }
    const auto notification = json.is_object() ? json.find("notification") : json.end();
    if (notification == json.end() || !notification->is_object())
        return {400, errorBody("M_BAD_JSON", "No notification object"), std::nullopt};
    const auto devices = notification->find("devices");
    if (devices == notification->end() || !devices->is_array())
        return {400, errorBody("M_BAD_JSON", "No devices"), std::nullopt};

    const QString ours = pushKey();
    nlohmann::json rejected = nlohmann::json::array();
    bool forUs = false;
    for (const auto& device : *devices) {
        const auto key = device.is_object() ? device.find("pushkey") : device.end();
        if (key == device.end() || !key->is_string())
            continue;
        const QString pushkey = QString::fromStdString(key->get<std::string>());
        if (pushkey == ours)
            forUs = true;
        else
            rejected.push_back(key->get<std::string>());
    }
    Answer result{200, QByteArray(nlohmann::json{{"rejected", rejected}}.dump().c_str()), std::nullopt};
    if (!forUs)
        return result;
    const auto text = [&notification](const char* key) -> QString {
        const auto it = notification->find(key);
        if (it == notification->end() || !it->is_string())
            return {};
        return QString::fromStdString(it->get<std::string>());
    };
    const QString roomId = text("room_id");
    const QString eventId = text("event_id");
    // A badge-only update carries no event: answered, nothing goes on.
    if (!isValidRoomId(roomId) || !isValidEventId(eventId))
        return result;
    PushMessage push;
    push.messageId = u"loopback-%1"_s.arg(++received_);
    push.data.insert(u"room_id"_s, roomId);
    push.data.insert(u"event_id"_s, eventId);
    result.push = push;
    return result;
}

bool LoopbackPushGateway::isValidRoomId(const QString& id)
{
    return isPlainId(id, u'!');
}

bool LoopbackPushGateway::isValidEventId(const QString& id)
{
    return isPlainId(id, u'$');
}

void LoopbackPushGateway::onReadyRead(QTcpSocket* socket)
{
    auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    it->buffer += socket->readAll();
    const qsizetype headerEnd = it->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (it->buffer.size() > kMaxHeaderBytes)
            reply(socket, 400, errorBody("M_BAD_JSON", "Headers too large"));
        return;
    }
    const QList<QByteArray> lines = it->buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 2) {
        reply(socket, 400, errorBody("M_BAD_JSON", "Bad request line"));
        return;
    }
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0) {
                reply(socket, 400, errorBody("M_BAD_JSON", "Bad length"));
                return;
            }
        } else if (name == "transfer-encoding") {
            reply(socket, 400, errorBody("M_BAD_JSON", "Chunked bodies are not accepted"));
            return;
        }
    }
    if (length > kMaxBodyBytes) {
        reply(socket, 400, errorBody("M_TOO_LARGE", "Body too large"));
        return;
    }
    if (it->buffer.size() - (headerEnd + 4) < length)
        return; // more to come
    const QByteArray body = it->buffer.mid(headerEnd + 4, length);
    QByteArray path = requestLine[1];
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    const Answer result = answer(requestLine[0], path, body);
    reply(socket, result.status, result.body);
    if (result.push)
        Q_EMIT messageReceived(*result.push);
}

void LoopbackPushGateway::reply(QTcpSocket* socket, int status, const QByteArray& body)
{
    connections_.remove(socket);
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    response += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace zv::platform
