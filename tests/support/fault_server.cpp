#include "tests/support/fault_server.h"

#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace zv::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Splits one complete request off the front of buffer; nothing while it is still incomplete.
std::optional<FaultRequest> takeRequest(QByteArray& buffer)
{
    const auto headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    FaultRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qint64 contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (sameName(name, "Content-Length"))
            contentLength = value.toLongLong();
    }
    const qsizetype bodyStart = headerEnd + 4;
    if (buffer.size() - bodyStart < contentLength)
        return std::nullopt;
    request.body = buffer.mid(bodyStart, contentLength);
    buffer.remove(0, bodyStart + contentLength);
    return request;
}

} // namespace

FaultReply FaultReply::body(int status, QByteArray data, QByteArray contentType)
{
    FaultReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", std::move(contentType)}};
    reply.chunks = {{std::chrono::milliseconds(0), std::move(data)}};
    return reply;
}

FaultReply FaultReply::redirect(int status, QByteArray location)
{
    FaultReply reply;
    reply.status = status;
    reply.headers = {{"Location", std::move(location)}};
    return reply;
}

QByteArray FaultRequest::header(QByteArrayView name) const
{
    for (const auto& [fieldName, value] : headers) {
        if (sameName(fieldName, name))
            return value;
    }
    return {};
}

bool FaultRequest::hasHeader(QByteArrayView name) const
{
    for (const auto& field : headers) {
        if (sameName(field.first, name))
            return true;
    }
    return false;
}

FaultServer::FaultServer()
    : FaultServer(QHostAddress(QHostAddress::LocalHost))
{
}

FaultServer::FaultServer(const QHostAddress& address)
{
    if (!address.isLoopback() || !server_.listen(address, 0))
        throw std::runtime_error("FaultServer: cannot listen on " + address.toString().toStdString());
    connect(&server_, &QTcpServer::newConnection, this, &FaultServer::accept);
}

FaultServer::~FaultServer()
{
    server_.close();
    // Close the connections while the state their handlers use still exists.
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

QUrl FaultServer::url(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("http://%1:%2%3")
                    .arg(server_.serverAddress().toString())
                    .arg(server_.serverPort())
                    .arg(pathAndQuery));
}

void FaultServer::on(const QByteArray& path, FaultReply reply)
{
    replies_.insert(path, std::move(reply));
}

void FaultServer::onEach(const QByteArray& path, QList<FaultReply> replies)
{
    if (replies.isEmpty())
        return;
    replies_.insert(path, replies.takeLast());
    queued_.insert(path, std::move(replies));
}

void FaultServer::accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        pending_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            pending_.remove(socket);
            socket->deleteLater();
        });
    }
}

void FaultServer::readFrom(QTcpSocket* socket)
{
    auto found = pending_.find(socket);
    if (found == pending_.end())
        return;
    found->append(socket->readAll());
    std::optional<FaultRequest> request = takeRequest(*found);
    if (!request)
        return;
    pending_.erase(found);  // one request per connection: every response closes it
    requests_.append(*request);
    emit requestReceived();
    const QByteArray path = request->target.split('?').first();
    FaultReply reply = replies_.value(path, FaultReply::body(404, "no such path"));
    if (auto queued = queued_.find(path); queued != queued_.end() && !queued->isEmpty())
        reply = queued->takeFirst();
    QTimer::singleShot(reply.headerDelay, socket, [this, socket, reply] { respond(socket, reply); });
}

void FaultServer::respond(QTcpSocket* socket, const FaultReply& reply)
{
    if (!reply.raw.isEmpty()) {
        socket->write(reply.raw);
        socket->disconnectFromHost();
        return;
    }
    qint64 length = 0;
    for (const FaultChunk& chunk : reply.chunks)
        length += chunk.data.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.contentLength.value_or(length)) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    writeChunks(socket, reply, 0);
}

void FaultServer::writeChunks(QTcpSocket* socket, const FaultReply& reply, qsizetype index)
{
    if (index == reply.chunks.size()) {
        if (!reply.keepOpen)
            socket->disconnectFromHost();
        return;
    }
    QTimer::singleShot(reply.chunks[index].delay, socket, [this, socket, reply, index] {
        socket->write(reply.chunks[index].data);
        ++chunksWritten_;
        emit chunkWritten();
        writeChunks(socket, reply, index + 1);
    });
}

} // namespace zv::test
