#pragma once

// A PulseAudio server of one test's own: no hardware, a null sink as the default output, its socket, runtime and
// state under a temporary folder, stopped with the object. What plays on it can be recorded from the null sink's
// monitor, with nothing of other tests mixed in.
#include "tests/support/sound_streams.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace zv::test {

class PrivateSoundServer
{
public:
    static constexpr const char* kSink = "zv_null_sink";
    static constexpr int kRate = 48000;

    PrivateSoundServer()
    {
        if (!folder_.isValid())
            return;
        const QDir dir(folder_.path());
        dir.mkpath(QStringLiteral("runtime"));
        dir.mkpath(QStringLiteral("state"));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), dir.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("state")));
        environment.remove(QStringLiteral("PULSE_SERVER"));
        // Off the session bus, where another server may hold PulseAudio's name (it would refuse to start).
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("DISPLAY"));
        server_.setProcessEnvironment(environment);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.setStandardOutputFile(dir.filePath(QStringLiteral("server.log")));
        // -n: no default script, so no hardware detection; the null sink is the default output.
        server_.start(QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                QStringLiteral("--load=module-null-sink sink_name=%1").arg(QLatin1String(kSink)),
                QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socketPath()),
                QStringLiteral("--load=module-always-sink")});
        if (!server_.waitForStarted(5000))
            return;
        for (int i = 0; i < 300 && server_.state() == QProcess::Running; ++i) {
            if (QFileInfo(socketPath()).exists())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    ~PrivateSoundServer()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
        server_.waitForFinished(2000);
    }

    bool isRunning() const { return server_.state() == QProcess::Running && QFileInfo(socketPath()).exists(); }
    QString socketPath() const { return QDir(folder_.path()).filePath(QStringLiteral("native")); }
    // The value of PULSE_SERVER that reaches this server.
    QString address() const { return QStringLiteral("unix:") + socketPath(); }
    QString log() const
    {
        QFile file(QDir(folder_.path()).filePath(QStringLiteral("server.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // What the null sink plays for `length`, as mono 16-bit samples at 48 kHz, recorded from its monitor.
    std::vector<qint16> record(std::chrono::milliseconds length) const
    {
        QProcess recorder;
        recorder.start(QStringLiteral("parec"),
            {QStringLiteral("--server=") + address(), QStringLiteral("--device=%1.monitor").arg(QLatin1String(kSink)),
                QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--channels=1"),
                QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
        QByteArray bytes;
        const auto deadline = std::chrono::steady_clock::now() + length;
        if (recorder.waitForStarted(5000)) {
            while (std::chrono::steady_clock::now() < deadline && recorder.state() == QProcess::Running) {
                recorder.waitForReadyRead(50);
                bytes += recorder.readAllStandardOutput();
            }
        }
        recorder.terminate();
        recorder.waitForFinished(3000);
        bytes += recorder.readAllStandardOutput();
        std::vector<qint16> samples(static_cast<std::size_t>(bytes.size()) / sizeof(qint16));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(qint16));
        return samples;
    }

private:
    QTemporaryDir folder_;
    mutable QProcess server_;
};

// The frequency of a steady tone in `samples` (at `rate`), from the time between its first and last rising zero
// crossings; a small band around zero keeps noise from counting as crossings. 0 without two crossings.
inline double toneFrequency(const std::vector<qint16>& samples, int rate)
{
    // The median time between rising zero crossings: a stretch the sound server dropped (a busy machine) makes a
    // few long gaps, which would pull an average over the whole recording down but leave the median alone.
    const int band = std::max(64, static_cast<int>(peakLevel(samples) * 32768.0 * 0.1));
    std::vector<double> crossings;
    bool below = false;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i] < -band)
            below = true;
        if (below && samples[i - 1] < 0 && samples[i] >= 0) {
            // Between the two samples, where the line through them meets zero.
            crossings.push_back((i - 1) + double(-samples[i - 1]) / double(samples[i] - samples[i - 1]));
            below = false;
        }
    }
    if (crossings.size() < 3)
        return 0.0;
    std::vector<double> periods;
    for (std::size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return double(rate) / periods[periods.size() / 2];
}

} // namespace zv::test
