#include "tests/support/homeserver_relay.h"

#include "tests/support/homeserver.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <stdexcept>

namespace zv::test {

namespace {

// Bytes read on one side go out on the other; a side that closes takes its partner with it once the
// partner's pending bytes are written.
void pipe(QTcpSocket* from, QTcpSocket* to)
{
    QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] {
        if (to->state() == QAbstractSocket::ConnectedState)
            to->write(from->readAll());
    });
    QObject::connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
}

} // namespace

HomeserverRelay::HomeserverRelay() : upstreamUrl_(homeserverUrl())
{
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("homeserver relay: no free port");
    port_ = server_.serverPort();
    connect(&server_, &QTcpServer::newConnection, this, &HomeserverRelay::accept);
}

HomeserverRelay::~HomeserverRelay()
{
    dropAll();
}

QUrl HomeserverRelay::url() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port_);
    return url;
}

void HomeserverRelay::stop()
{
    server_.close();
    dropAll();
}

bool HomeserverRelay::start()
{
    if (server_.isListening())
        return true;
    return server_.listen(QHostAddress::LocalHost, port_);
}

void HomeserverRelay::accept()
{
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        client->setParent(this);
        auto* upstream = new QTcpSocket(this);
        ++accepted_;
        // What the client sends before the homeserver's side is connected waits in the client's buffer.
        connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
            if (client->bytesAvailable() > 0)
                upstream->write(client->readAll());
        });
        connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->abort(); });
        pipe(client, upstream);
        pipe(upstream, client);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(upstream, &QTcpSocket::disconnected, upstream, &QObject::deleteLater);
        upstream->connectToHost(upstreamUrl_.host(), static_cast<quint16>(upstreamUrl_.port(80)));
        pairs_.push_back({client, upstream});
    }
}

void HomeserverRelay::dropAll()
{
    for (Pair& pair : pairs_) {
        if (pair.client)
            pair.client->abort();
        if (pair.upstream)
            pair.upstream->abort();
        delete pair.client.data();
        delete pair.upstream.data();
    }
    pairs_.clear();
}

} // namespace zv::test
