#pragma once

// The interoperability test peer: a Node.js process whose encryption is an independent Olm/Megolm
// implementation, driven over its stdin/stdout one JSON object per line.

#include <QProcess>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>

namespace zv::test {

class InteropPeer
{
public:
    // Starts the peer and waits until it has loaded its crypto module. Throws std::runtime_error when Node.js
    // or the peer's installed packages are missing or the process does not come up.
    InteropPeer();
    ~InteropPeer();

    InteropPeer(const InteropPeer&) = delete;
    InteropPeer& operator=(const InteropPeer&) = delete;

    // Sends one command (request["cmd"] and its arguments) and returns the peer's answer. The test's event loop
    // keeps running while it waits. Throws std::runtime_error when the peer answers with an error, exits, or
    // does not answer within limit.
    nlohmann::json call(nlohmann::json request, std::chrono::milliseconds limit = std::chrono::seconds(60));

    // What the peer wrote to stderr so far (its diagnostics), for failure messages.
    QString diagnostics();

private:
    // Waits for the next complete line from the peer's stdout.
    nlohmann::json readLine(std::chrono::steady_clock::time_point deadline);
    [[noreturn]] void fail(const QString& what);

    QProcess process_;
    QByteArray pending_;
    QByteArray errors_;
    int nextId_ = 0;
};

} // namespace zv::test
