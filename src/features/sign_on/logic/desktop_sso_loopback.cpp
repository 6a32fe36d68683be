#include "features/sign_on/logic/desktop_sso_loopback.h"

#include <QByteArray>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <QCoro/QCoroTimer>

#include <array>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

const DesktopSsoResult DesktopSsoResult::cancelled{DesktopSsoOutcome::cancelled, std::nullopt};
const DesktopSsoResult DesktopSsoResult::timedOut{DesktopSsoOutcome::timedOut, std::nullopt};
const DesktopSsoResult DesktopSsoResult::browserFailed{DesktopSsoOutcome::browserFailed, std::nullopt};

namespace {

// A browser sends its request line and headers at once; anything longer or slower is not a callback.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;
constexpr auto kRequestTimeLimit = 10s;
// How long a sent success page may take to leave before the attempt ends anyway.
constexpr auto kSendTimeLimit = 3s;

QByteArray page(const QString& heading, const QString& paragraph)
{
    const QString html =
        u"<!DOCTYPE html><html lang=\"vi\"><head><meta charset=\"utf-8\"><title>i-Zentrivo@QVR</title></head>"
        u"<body style=\"font-family:system-ui,sans-serif;max-width:32rem;margin:15vh auto;padding:0 1.5rem;"
        u"line-height:1.6\"><h1 style=\"font-size:1.4rem\">"_s
        + heading + u"</h1><p>"_s + paragraph + u"</p></body></html>"_s;
    return html.toUtf8();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 410:
        return "Gone";
    default:
        return "Error";
    }
}

// The request target of a complete request head ("GET /sso-callback?state=... HTTP/1.1"); none while the
// head is incomplete, an empty target when it is malformed.
std::optional<QByteArray> requestTarget(const QByteArray& received)
{
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0 && received.indexOf("\n\n") < 0)
        return std::nullopt;
    const qsizetype lineEnd = received.indexOf('\n');
    const QList<QByteArray> parts = received.left(lineEnd).trimmed().split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/"))
        return QByteArray();
    return parts[1];
}

} // namespace

DesktopSsoLoopback::DesktopSsoLoopback(AuthorizationUrlBuilder authorizationUrl, BrowserOpener openBrowser,
                                       std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , authorizationUrl_(std::move(authorizationUrl))
    , openBrowser_(std::move(openBrowser))
    , timeout_(timeout)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { finish(DesktopSsoResult::timedOut); });
}

DesktopSsoLoopback::~DesktopSsoLoopback()
{
    finish(DesktopSsoResult::cancelled);
}

QCoro::Task<DesktopSsoResult> DesktopSsoLoopback::start()
{
    if (completion_)
        throw DesktopSsoStateError(kSecondStartMessage);
    completion_.emplace();
    const sign_on::OneShot<DesktopSsoResult> completion = *completion_;
    state_ = randomState();

    // The socket is bound from the event loop, so an owner that cancels right after starting is heard first.
    const QPointer<DesktopSsoLoopback> self(this);
    auto bindTurn = QCoro::sleepFor(0ms);
    co_await bindTurn;
    if (!self || completion.isSet())
        co_return *completion.value();
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        const QString error = server->errorString();
        finishing_ = true;
        handled_ = true;
        throw DesktopSsoBindError(error);
    }
    server_ = std::move(server);
    redirectUrl_ = loopbackUri(server_->serverPort());
    connect(server_.get(), &QTcpServer::newConnection, this, &DesktopSsoLoopback::accept);
    timer_.start(timeout_);

    QUrl authorization;
    try {
        authorization = authorizationUrl_(redirectUrl_);
    } catch (...) {
        authorization = QUrl();
    }
    auto opening = safeOpen(authorization);
    const bool opened = co_await opening;
    if (self && !opened)
        finish(DesktopSsoResult::browserFailed);
    const DesktopSsoResult result = co_await completion;
    co_return result;
}

QCoro::Task<bool> DesktopSsoLoopback::reopenBrowser()
{
    if (redirectUrl_.isEmpty() || handled_)
        co_return false;
    QUrl authorization;
    try {
        authorization = authorizationUrl_(redirectUrl_);
    } catch (...) {
        co_return false;
    }
    auto opening = safeOpen(authorization);
    const bool opened = co_await opening;
    co_return opened;
}

void DesktopSsoLoopback::cancel()
{
    finish(DesktopSsoResult::cancelled);
}

bool DesktopSsoLoopback::isListening() const
{
    return server_ && server_->isListening();
}

QString DesktopSsoLoopback::randomState()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool DesktopSsoLoopback::sameState(const QString& candidate, const QString& state)
{
    if (candidate.size() != state.size())
        return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < state.size(); ++i)
        difference |= candidate.at(i).unicode() ^ state.at(i).unicode();
    return difference == 0;
}

int DesktopSsoLoopback::validate(const QString& target, const QString& state)
{
    const QUrl url = QUrl::fromEncoded(target.toUtf8());
    if (url.path() != QLatin1StringView(kCallbackPath))
        return 404;
    const QUrlQuery query(url);
    const QString token = query.queryItemValue(u"loginToken"_s, QUrl::FullyDecoded);
    const QString candidate = query.queryItemValue(u"state"_s, QUrl::FullyDecoded);
    // An empty attempt state (before start) accepts nothing.
    if (state.isEmpty() || !sameState(candidate, state) || token.isEmpty())
        return 400;
    return 200;
}

QByteArray DesktopSsoLoopback::response(int status)
{
    const QByteArray body = status == 200
        ? page(u"Đăng nhập xong"_s, u"Bạn có thể đóng tab này và quay lại ứng dụng i-Zentrivo@QVR."_s)
        : page(u"Liên kết đăng nhập không hợp lệ"_s,
               u"Hãy quay lại ứng dụng và bấm Đăng nhập với QVR SSO để thử lại."_s);
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    answer += "Content-Type: text/html; charset=utf-8\r\n";
    answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    answer += "Connection: close\r\n";
    answer += "cache-control: no-store\r\n";
    answer += "referrer-policy: no-referrer\r\n\r\n";
    return answer + body;
}

void DesktopSsoLoopback::finish(const DesktopSsoResult& result)
{
    if (!completion_ || completion_->isSet() || finishing_)
        return;
    finishing_ = true;
    handled_ = true;
    timer_.stop();
    redirectUrl_.clear();
    // Closing the server stops the listening; deleting it drops every connection still open on it (its
    // sockets are its children). Deleted from the event loop: this may run inside one of those sockets' signals.
    if (auto server = std::move(server_)) {
        server->close();
        server.release()->deleteLater();
    }
    completion_->set(result);
}

QCoro::Task<bool> DesktopSsoLoopback::safeOpen(QUrl url)
{
    if (!url.isValid() || url.isEmpty() || !openBrowser_)
        co_return false;
    try {
        auto opening = openBrowser_(url);
        const bool opened = co_await opening;
        co_return opened;
    } catch (...) {
        co_return false;
    }
}

QUrl DesktopSsoLoopback::loopbackUri(quint16 port) const
{
    QUrl url;
    url.setScheme(u"http"_s);
    url.setHost(u"127.0.0.1"_s);
    url.setPort(port);
    url.setPath(QString::fromLatin1(kCallbackPath));
    url.setQuery(u"state="_s + state_);
    return url;
}

void DesktopSsoLoopback::accept()
{
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        // A client that never finishes its request is dropped.
        auto* limit = new QTimer(socket);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, socket, &QTcpSocket::abort);
        limit->start(kRequestTimeLimit);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (socket->property("answered").toBool())
                return;
            QByteArray received = socket->property("received").toByteArray() + socket->readAll();
            const std::optional<QByteArray> target = requestTarget(received);
            if (!target) {
                if (received.size() > kMaxRequestBytes)
                    respond(socket, 400);
                else
                    socket->setProperty("received", received);
                return;
            }
            handle(socket, *target);
        });
    }
}

void DesktopSsoLoopback::handle(QTcpSocket* socket, const QByteArray& target)
{
    const int status = handled_ ? 410 : validate(QString::fromUtf8(target), state_);
    if (status != 200) {
        respond(socket, status);
        return;
    }
    // Set before the page goes out: a second callback that arrives meanwhile is answered 410.
    handled_ = true;
    timer_.stop();
    const QString token =
        QUrlQuery(QUrl::fromEncoded(target)).queryItemValue(u"loginToken"_s, QUrl::FullyDecoded);
    const DesktopSsoResult result = DesktopSsoResult::success(token);
    respond(socket, 200);
    auto* sent = new QTimer(socket);
    sent->setSingleShot(true);
    const auto done = [this, result] { finish(result); };
    connect(sent, &QTimer::timeout, this, done);
    connect(socket, &QTcpSocket::disconnected, this, done);
    connect(socket, &QObject::destroyed, this, done);
    sent->start(kSendTimeLimit);
}

void DesktopSsoLoopback::respond(QTcpSocket* socket, int status)
{
    socket->setProperty("answered", true);
    socket->write(response(status));
    // Waits for the answer to leave, then closes the connection.
    socket->disconnectFromHost();
}

} // namespace zv
