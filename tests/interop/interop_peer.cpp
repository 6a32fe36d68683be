#include "tests/interop/interop_peer.h"
#include "platform/async/event_wait.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <stdexcept>

namespace zv::test {

InteropPeer::InteropPeer()
{
    const QString node = QStringLiteral(ZV_NODE_EXECUTABLE);
    const QString script = QStringLiteral(ZV_INTEROP_DIR "/peer.mjs");
    const QString modules = QStringLiteral(ZV_INTEROP_DIR "/node_modules/@matrix-org/matrix-sdk-crypto-wasm");
    if (!QFileInfo(node).isExecutable())
        throw std::runtime_error("Node.js was not found when the build was configured: run scripts/install-deps");
    if (!QFileInfo::exists(modules))
        throw std::runtime_error("the interop peer's packages are not installed: run scripts/install-deps");

    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(node, {script});
    if (!process_.waitForStarted(10000))
        fail(QStringLiteral("the peer did not start: ") + process_.errorString());
    const nlohmann::json hello = readLine(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    if (!hello.value("ready", false))
        fail(QStringLiteral("the peer greeted with ") + QString::fromStdString(hello.dump()));
}

InteropPeer::~InteropPeer()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel(); // the peer exits when its input ends
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

nlohmann::json InteropPeer::call(nlohmann::json request, std::chrono::milliseconds limit)
{
    const int id = ++nextId_;
    request["id"] = id;
    const QByteArray line = QByteArray::fromStdString(request.dump()) + '\n';
    if (process_.write(line) != line.size())
        fail(QStringLiteral("cannot write to the peer"));

    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        nlohmann::json answer = readLine(deadline);
        if (answer.value("id", -1) != id)
            continue; // an answer to an earlier command whose caller gave up
        if (!answer.value("ok", false)) {
            fail(QStringLiteral("%1 failed: %2")
                     .arg(QString::fromStdString(request.value("cmd", std::string())),
                          QString::fromStdString(answer.value("error", std::string("no reason given")))));
        }
        return answer;
    }
}

nlohmann::json InteropPeer::readLine(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        pending_ += process_.readAllStandardOutput();
        errors_ += process_.readAllStandardError();
        const qsizetype end = pending_.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            nlohmann::json parsed = nlohmann::json::parse(line.toStdString(), nullptr, false);
            if (parsed.is_discarded() || !parsed.is_object())
                fail(QStringLiteral("the peer wrote a line that is not a JSON object: ") + QString::fromUtf8(line));
            return parsed;
        }
        if (process_.state() == QProcess::NotRunning)
            fail(QStringLiteral("the peer exited with code %1").arg(process_.exitCode()));
        if (std::chrono::steady_clock::now() > deadline)
            fail(QStringLiteral("the peer did not answer in time"));
        zv::platform::async::processEventsFor(std::chrono::milliseconds(20));
    }
}

QString InteropPeer::diagnostics()
{
    errors_ += process_.readAllStandardError();
    return QString::fromUtf8(errors_);
}

void InteropPeer::fail(const QString& what)
{
    throw std::runtime_error((what + QStringLiteral("\n--- peer diagnostics ---\n") + diagnostics()).toStdString());
}

} // namespace zv::test
