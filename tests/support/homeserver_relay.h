#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <vector>

class QTcpSocket;

namespace zv::test {

// A TCP relay on 127.0.0.1 in front of the test homeserver, so one test can take "its" server away and bring it
// back without touching the homeserver that other tests share. While up, every connection is piped both ways
// to the homeserver; `stop()` drops the open connections and stops listening, so new ones are refused as by a
// stopped server; `start()` listens again on the same port. Runs on the test's event loop.
class HomeserverRelay : public QObject
{
    Q_OBJECT

public:
    // Starts listening at once; throws std::runtime_error when no port is free.
    HomeserverRelay();
    ~HomeserverRelay() override;

    // http://127.0.0.1:<port>, the relay's address for clients.
    QUrl url() const;
    // Connections relayed so far (a stopped relay counts none).
    int connectionsAccepted() const { return accepted_; }

    void stop();
    // Listens again on the port it had; false when the port was taken meanwhile.
    bool start();
    bool isUp() const { return server_.isListening(); }

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
    };

    void accept();
    void dropAll();

    QTcpServer server_;
    quint16 port_ = 0;
    QUrl upstreamUrl_;
    std::vector<Pair> pairs_;
    int accepted_ = 0;
};

} // namespace zv::test
