#pragma once

// A loopback TCP proxy in front of the test homeserver that passes requests on at a limited rate, so that a
// large upload is still under way when the test needs it to be, and counts the body bytes of media uploads
// it has passed on.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace zv::test {

class ThrottlingProxy : public QObject
{
    Q_OBJECT
public:
    // Listens on 127.0.0.1:port and forwards every connection to upstream (host and port).
    ThrottlingProxy(quint16 port, QString upstreamHost, quint16 upstreamPort);
    ~ThrottlingProxy() override;

    bool isListening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }
    // Bytes per second passed from clients to the homeserver; 0 lifts the limit.
    void setRate(qint64 bytesPerSecond) { rate_ = bytesPerSecond; }
    // Bytes passed on to the homeserver on connections that began a media upload, since the last reset.
    qint64 uploadBytes() const { return uploadBytes_; }
    void resetCounts() { uploadBytes_ = 0; }

private:
    struct Link;
    void accept();
    void pump();

    QTcpServer server_;
    QString upstreamHost_;
    quint16 upstreamPort_;
    QTimer tick_;
    qint64 rate_ = 0;
    qint64 uploadBytes_ = 0;
    QList<std::shared_ptr<Link>> links_;
};

} // namespace zv::test
