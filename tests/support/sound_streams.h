#pragma once

// What plays on the sound server that PULSE_SERVER names (the "pulseaudio" fixture's null sink), stream by
// stream: each program's streams, and what one stream plays, recorded from that stream alone so that nothing
// another test plays on the same sink is mixed in.
#include "platform/async/event_wait.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace zv::test {

// One stream playing on the server (a sink input).
struct SoundStream {
    int index = -1;
    QString applicationName;
    QString binary;
    qint64 processId = 0;
};

// Runs the event loop until `process` has ended, or has begun when `toBegin`: a player of this process that is
// starved of the loop reports an underrun.
inline bool pumpUntil(QProcess& process, bool toBegin, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (toBegin ? process.state() == QProcess::Running : process.state() == QProcess::NotRunning)
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
        platform::async::processEventsFor(std::chrono::milliseconds(5));
    }
    return false;
}

// The streams playing now; empty when no server answers.
inline QList<SoundStream> soundStreams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pumpUntil(pactl, false))
        return {};
    QList<SoundStream> streams;
    const auto value = [](const QString& line) {
        const qsizetype equals = line.indexOf(u'=');
        return line.mid(equals + 1).trimmed().remove(u'"');
    };
    for (const QString& raw : QString::fromUtf8(pactl.readAllStandardOutput()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(QStringLiteral("Sink Input #"))) {
            streams.append(SoundStream{line.mid(12).toInt(), {}, {}, 0});
            continue;
        }
        if (streams.isEmpty())
            continue;
        if (line.startsWith(QStringLiteral("application.name =")))
            streams.last().applicationName = value(line);
        else if (line.startsWith(QStringLiteral("application.process.binary =")))
            streams.last().binary = value(line);
        else if (line.startsWith(QStringLiteral("application.process.id =")))
            streams.last().processId = value(line).toLongLong();
    }
    return streams;
}

// Runs the event loop until a stream that `matches` plays; none when `limit` passes first.
inline std::optional<SoundStream> waitForSoundStream(const std::function<bool(const SoundStream&)>& matches,
                                                     std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const SoundStream& stream : soundStreams())
            if (matches(stream))
                return stream;
        platform::async::processEventsFor(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// What the stream plays for up to `length` (less when it ends first), as mono 16-bit samples at 48 kHz; the
// event loop runs meanwhile, so that a player of this process goes on feeding it.
inline std::vector<qint16> recordSoundStream(int index, std::chrono::milliseconds length)
{
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
        {QStringLiteral("--monitor-stream=%1").arg(index), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"), QStringLiteral("--raw"),
            QStringLiteral("--latency-msec=20")});
    QByteArray bytes;
    const auto deadline = std::chrono::steady_clock::now() + length;
    if (pumpUntil(recorder, true)) {
        while (std::chrono::steady_clock::now() < deadline && recorder.state() == QProcess::Running) {
            platform::async::processEventsFor(std::chrono::milliseconds(20));
            bytes += recorder.readAllStandardOutput();
        }
    }
    recorder.terminate();
    pumpUntil(recorder, false);
    bytes += recorder.readAllStandardOutput();
    std::vector<qint16> samples(static_cast<std::size_t>(bytes.size()) / sizeof(qint16));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(qint16));
    return samples;
}

// The peak of `samples`, 0 (silence) to 1.
inline double peakLevel(const std::vector<qint16>& samples);

// The loudest that the streams which `match` play within `limit`, 0 to 1: each playing one is recorded for a
// moment in turn, anew as streams come and go, until one is heard above `heard`.
inline double loudestOf(const std::function<bool(const SoundStream&)>& matches, std::chrono::milliseconds limit,
                        double heard = 0.02)
{
    double loudest = 0.0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (loudest <= heard && std::chrono::steady_clock::now() < deadline) {
        for (const SoundStream& stream : soundStreams())
            if (matches(stream))
                loudest = std::max(loudest, peakLevel(recordSoundStream(stream.index, std::chrono::milliseconds(400))));
        platform::async::processEventsFor(std::chrono::milliseconds(20));
    }
    return loudest;
}

// The peak of `samples`, 0 (silence) to 1.
inline double peakLevel(const std::vector<qint16>& samples)
{
    int peak = 0;
    for (qint16 sample : samples)
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    return peak / 32768.0;
}

} // namespace zv::test
