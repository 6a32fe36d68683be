#pragma once

// The call_peer program running beside this process as the other side of a call (see call_peer.cpp), and what it
// has said: its lines, the picture it sees, the level it hears and the steady-clock times of its answer and of its
// first remote picture.
#include "tests/support/homeserver.h"

#include <QColor>
#include <QProcess>
#include <QStringList>

#include <optional>

namespace zv::test {

class CallPeerProcess
{
public:
    // Starts `program` signed in as `user` with its store under `folder`, showing blue and playing 660 Hz, with
    // `extraEnvironment` on top of this process's environment (another sound server, for one).
    CallPeerProcess(const QString& program, const QString& folder, const TestUser& user, QStringList options,
        const QProcessEnvironment& extraEnvironment = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZV_WEBRTC_TEST_SOURCES"), QStringLiteral("blue:660"));
        environment.insert(extraEnvironment);
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                read(QString::fromUtf8(process_.readLine()).trimmed());
        });
        process_.start(program, QStringList {folder, user.localpart, user.password} + options);
    }

    ~CallPeerProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(2000);
        }
    }

    void send(const QString& line) { process_.write((line + QStringLiteral("\n")).toUtf8()); }
    bool said(const QString& line) const { return lines_.contains(line); }
    bool finished() const { return process_.state() == QProcess::NotRunning; }
    int exitCode() const { return process_.exitCode(); }
    const QColor& seen() const { return seen_; }
    double heard() const { return heard_; }
    std::optional<qint64> answeredAt() const { return answeredAt_; }
    std::optional<qint64> firstFrameAt() const { return firstFrameAt_; }

    // Forgets what was said of the call before, ahead of the next.
    void forgetCall()
    {
        lines_.clear();
        seen_ = {};
        heard_ = 0.0;
        answeredAt_ = firstFrameAt_ = std::nullopt;
    }

private:
    void read(const QString& line)
    {
        lines_.append(line);
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 4 && parts[0] == QLatin1String("sees"))
            seen_ = QColor(parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
        if (parts.size() == 2 && parts[0] == QLatin1String("hears"))
            heard_ = parts[1].toDouble();
        if (parts.size() == 2 && parts[0] == QLatin1String("answered"))
            answeredAt_ = parts[1].toLongLong();
        if (parts.size() == 2 && parts[0] == QLatin1String("frame"))
            firstFrameAt_ = parts[1].toLongLong();
    }

    QProcess process_;
    QStringList lines_;
    QColor seen_;
    double heard_ = 0.0;
    std::optional<qint64> answeredAt_;
    std::optional<qint64> firstFrameAt_;
};

} // namespace zv::test
