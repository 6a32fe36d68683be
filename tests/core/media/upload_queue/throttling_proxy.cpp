#include "tests/core/media/upload_queue/throttling_proxy.h"

namespace zv::test {

namespace {
constexpr int kTickMs = 10;
}

struct ThrottlingProxy::Link
{
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    QByteArray toUpstream; // read from the client, not yet passed on
    bool uploading = false;
    bool closing = false;
};

ThrottlingProxy::ThrottlingProxy(quint16 port, QString upstreamHost, quint16 upstreamPort)
    : upstreamHost_(std::move(upstreamHost))
    , upstreamPort_(upstreamPort)
{
    connect(&server_, &QTcpServer::newConnection, this, &ThrottlingProxy::accept);
    server_.listen(QHostAddress::LocalHost, port);
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &ThrottlingProxy::pump);
    tick_.start();
}

ThrottlingProxy::~ThrottlingProxy()
{
    for (const auto& link : links_) {
        if (link->client)
            link->client->abort();
        if (link->upstream)
            link->upstream->abort();
    }
}

void ThrottlingProxy::accept()
{
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        auto link = std::make_shared<Link>();
        link->client = client;
        link->upstream = new QTcpSocket(this);
        client->setParent(this);
        links_.append(link);
        Link* raw = link.get();
        connect(client, &QTcpSocket::readyRead, this, [raw] {
            const QByteArray chunk = raw->client->readAll();
            // A request line of a media upload: what follows on this connection is its body.
            if (chunk.contains("POST /_matrix/media/") && chunk.contains("/upload"))
                raw->uploading = true;
            raw->toUpstream += chunk;
        });
        connect(link->upstream, &QTcpSocket::readyRead, this, [raw] {
            if (raw->client)
                raw->client->write(raw->upstream->readAll());
        });
        const auto close = [raw] {
            raw->closing = true;
            if (raw->client)
                raw->client->disconnectFromHost();
            if (raw->upstream)
                raw->upstream->disconnectFromHost();
        };
        connect(client, &QTcpSocket::disconnected, this, close);
        connect(link->upstream, &QTcpSocket::disconnected, this, close);
        link->upstream->connectToHost(upstreamHost_, upstreamPort_);
    }
}

void ThrottlingProxy::pump()
{
    qint64 budget = rate_ > 0 ? rate_ * kTickMs / 1000 : std::numeric_limits<qint64>::max();
    for (qsizetype i = 0; i < links_.size();) {
        Link& link = *links_[i];
        if (link.closing && (!link.client || link.client->state() == QAbstractSocket::UnconnectedState)
            && (!link.upstream || link.upstream->state() == QAbstractSocket::UnconnectedState)) {
            if (link.client)
                link.client->deleteLater();
            if (link.upstream)
                link.upstream->deleteLater();
            links_.removeAt(i);
            continue;
        }
        ++i;
        if (link.toUpstream.isEmpty() || !link.upstream || link.upstream->state() != QAbstractSocket::ConnectedState)
            continue;
        const qint64 size = std::min<qint64>(budget, link.toUpstream.size());
        if (size <= 0)
            continue;
        link.upstream->write(link.toUpstream.constData(), size);
        link.toUpstream.remove(0, size);
        budget -= size;
        if (link.uploading)
            uploadBytes_ += size;
    }
}

} // namespace zv::test
