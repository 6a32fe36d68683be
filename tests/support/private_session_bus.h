#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace zv::test {

// A private session bus for this test process, with the project's test keyring on it, so that the shared keyring
// of the other keyring tests is never touched. Add it as a global test environment: the bus is set up before
// anything in the process talks to a session bus (the keychain library keeps the first bus it connects to).
class PrivateSessionBus : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Without a display, so that an unlock prompt the keyring asks the bus to start can never show.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        bus_.setProcessEnvironment(environment);
        bus_.setProgram(QStringLiteral("dbus-daemon"));
        bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        bus_.start();
        if (!bus_.waitForStarted(10000))
            throw std::runtime_error("dbus-daemon did not start");
        QByteArray address;
        while (!address.contains('\n') && bus_.waitForReadyRead(10000))
            address += bus_.readAllStandardOutput();
        address = address.trimmed();
        if (address.isEmpty())
            throw std::runtime_error("dbus-daemon gave no address");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }

    void TearDown() override
    {
        keyring(QStringLiteral("stop"));
        bus_.terminate();
        bus_.waitForFinished(5000);
    }

    // Runs the test keyring script (scripts/lib/test-keyring) with `command` on this bus; its output when it
    // fails.
    static std::optional<QString> keyring(const QString& command)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(qEnvironmentVariable("ZV_SOURCE_DIR") + QStringLiteral("/scripts/lib/test-keyring"),
            {command, state().path()});
        if (!script.waitForFinished(60000) || script.exitCode() != 0)
            return QString::fromUtf8(script.readAll());
        return std::nullopt;
    }

private:
    static QTemporaryDir& state()
    {
        static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zv-private-keyring-XXXXXX"));
        return dir;
    }

    QProcess bus_;
};

} // namespace zv::test
