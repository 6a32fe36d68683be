#pragma once

// The recording notification server in a process of its own, as the desktop's server is: the figures' process CPU
// time then holds only the client's side of each Notify (its call, the bus round trip it waits for), not the
// server's handling of it as well. The benchmark program runs itself again in server mode.

#include <QString>

#include <optional>

class QProcess;

namespace zv::bench {

// What the server recorded since the last report.
struct NotificationServerCounts
{
    int notifies = 0;
    int popups = 0; // Notify calls that replaced no earlier notification
};

class NotificationServerProcess
{
public:
    // Starts the server under `service` on the session bus; `running()` tells whether it came up.
    explicit NotificationServerProcess(const QString& service);
    ~NotificationServerProcess();

    bool running() const;
    // The counts since the last report, which start afresh; none when the server does not answer.
    std::optional<NotificationServerCounts> report();

private:
    QProcess* process_ = nullptr;
    bool running_ = false;
};

// The server mode: when the arguments ask for it, serves until its standard input closes and returns the exit
// code; none otherwise.
std::optional<int> runNotificationServerMode(int argc, char** argv);

} // namespace zv::bench
