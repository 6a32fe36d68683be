#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

class QTcpSocket;

namespace zv::test {

// A piece of a response body, written after a pause.
struct FaultChunk {
    std::chrono::milliseconds delay{0};
    QByteArray data;
};

// How the fault server answers one path.
struct FaultReply {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds headerDelay{0};  // pause before the status line
    QList<FaultChunk> chunks;                  // the body, written piece by piece
    std::optional<qint64> contentLength;       // declared length; the sum of the chunks when unset
    bool keepOpen = false;  // after the last chunk, hold the connection open instead of closing it
    QByteArray raw;         // when set, written instead of a response (after headerDelay), then closed

    // A complete response in one piece.
    static FaultReply body(int status, QByteArray data, QByteArray contentType = "text/plain; charset=utf-8");
    static FaultReply redirect(int status, QByteArray location);
};

// A request as the fault server received it.
struct FaultRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

// A small HTTP/1.1 server on 127.0.0.1 for faults a real server does not produce on demand: late headers,
// bodies that stall or break off, 5xx, malformed replies, redirect chains and loops. Each path gets a
// scripted reply (404 otherwise); every response closes its connection. Runs on the test's event loop.
class FaultServer : public QObject
{
    Q_OBJECT

public:
    FaultServer();
    // On another loopback address (127.0.0.2 ...), so that servers standing in for different hosts differ by host.
    explicit FaultServer(const QHostAddress& address);
    ~FaultServer() override;

    // http://<address>:<port> followed by pathAndQuery.
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;
    // Answers requests for path (the query is ignored when matching) with reply.
    void on(const QByteArray& path, FaultReply reply);
    // Answers the first requests for path with the replies in order; the last one answers every later request.
    void onEach(const QByteArray& path, QList<FaultReply> replies);

    const QList<FaultRequest>& requests() const { return requests_; }
    // Body chunks written so far, over all responses.
    int chunksWritten() const { return chunksWritten_; }

signals:
    // A whole request has arrived (it is the last of requests()).
    void requestReceived();
    // A body chunk has been handed to the connection (chunksWritten() counts it).
    void chunkWritten();

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const FaultReply& reply);
    void writeChunks(QTcpSocket* socket, const FaultReply& reply, qsizetype index);

    QTcpServer server_;
    QHash<QByteArray, FaultReply> replies_;
    QHash<QByteArray, QList<FaultReply>> queued_;  // replies of onEach still to give, before replies_
    QHash<QTcpSocket*, QByteArray> pending_;
    QList<FaultRequest> requests_;
    int chunksWritten_ = 0;
};

} // namespace zv::test
