#pragma once

#include "tests/support/wait_until.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace zv::test {

// The system browser as a sign-on sees it: it records the pages it was asked to open and answers as told.
struct BrowserStandIn {
    enum class Answer { yes, no, fail };
    Answer answer = Answer::yes;
    QList<QUrl> opened;

    std::function<QCoro::Task<bool>(QUrl)> opener()
    {
        return [this](QUrl url) -> QCoro::Task<bool> { return open(std::move(url)); };
    }

private:
    QCoro::Task<bool> open(QUrl url)
    {
        opened.append(url);
        if (answer == Answer::fail)
            throw std::runtime_error("no browser");
        co_return answer == Answer::yes;
    }
};

// One HTTP answer as a browser receives it; status 0 when nothing answered (connection refused or dropped).
struct HttpAnswer {
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QString body;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

inline HttpAnswer parseHttpAnswer(const QByteArray& raw)
{
    HttpAnswer answer;
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return answer;
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    answer.status = statusLine.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            answer.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    answer.body = QString::fromUtf8(raw.mid(headEnd + 4));
    return answer;
}

// Sends GET requests for `targets` to 127.0.0.1:port, all written before any answer is read (as a browser
// with several tabs would), and collects each answer once its connection closes. Runs the event loop meanwhile.
inline QList<HttpAnswer> httpGetTogether(quint16 port, const QList<QByteArray>& targets)
{
    QList<QTcpSocket*> sockets;
    QList<QByteArray> received(targets.size());
    QList<bool> closed(targets.size(), false);
    for (qsizetype i = 0; i < targets.size(); ++i) {
        auto* socket = new QTcpSocket;
        QObject::connect(socket, &QTcpSocket::readyRead, [socket, &received, i] { received[i] += socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, [&closed, i] { closed[i] = true; });
        QObject::connect(socket, &QTcpSocket::errorOccurred, [&closed, i] { closed[i] = true; });
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        sockets.append(socket);
    }
    waitUntil([&] {
        for (qsizetype i = 0; i < sockets.size(); ++i)
            if (!closed[i] && sockets[i]->state() != QAbstractSocket::ConnectedState)
                return false;
        return true;
    }, std::chrono::seconds(5));
    for (qsizetype i = 0; i < sockets.size(); ++i)
        if (sockets[i]->state() == QAbstractSocket::ConnectedState)
            sockets[i]->write("GET " + targets[i] + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n");
    waitUntil([&] { return !closed.contains(false); }, std::chrono::seconds(10));
    QList<HttpAnswer> answers;
    for (qsizetype i = 0; i < sockets.size(); ++i) {
        received[i] += sockets[i]->readAll();
        answers.append(parseHttpAnswer(received[i]));
        delete sockets[i];
    }
    return answers;
}

inline HttpAnswer httpGet(quint16 port, const QByteArray& target)
{
    return httpGetTogether(port, {target}).value(0);
}

} // namespace zv::test
