#include "core/notifications/settings/notification_sound_synth.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Clamped to the symmetric range (never -32768) and cut towards zero.
qint16 toSample(double value)
{
    return static_cast<qint16>(std::trunc(std::clamp(value, -32767.0, 32767.0)));
}

void appendLe32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLe16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

int NotificationToneWaveforms::samplesFor(int milliseconds)
{
    return static_cast<int>(std::lround(static_cast<double>(milliseconds) * kSampleRate / 1000.0));
}

QVector<qint16> NotificationToneWaveforms::sweep(int milliseconds, double decay, double endHz, double startHz)
{
    const int count = samplesFor(milliseconds);
    QVector<qint16> samples(count);
    for (int i = 0; i < count; ++i) {
        const double progress = static_cast<double>(i) / count;
        const double frequency = (endHz - startHz) * progress + startHz;
        const double envelope = std::exp(-decay * progress);
        samples[i] = toSample(std::sin(kTwoPi * frequency * i / kSampleRate) * envelope * 28000.0);
    }
    return samples;
}

QVector<qint16> NotificationToneWaveforms::twoToneChime(int secondToneMs, int milliseconds, double firstHz,
                                                        double secondHz)
{
    const int count = samplesFor(milliseconds);
    const int second = samplesFor(secondToneMs);
    QVector<qint16> samples(count);
    for (int i = 0; i < count; ++i) {
        double value = 0.0;
        if (i < 2 * second)
            value += std::sin(kTwoPi * firstHz * i / kSampleRate) * std::exp(-3.0 * i / (2.0 * second));
        if (i >= second) {
            const int t = i - second;
            value += std::sin(kTwoPi * secondHz * t / kSampleRate) * std::exp(-2.5 * t / (count - second));
        }
        samples[i] = toSample(value * 24000.0);
    }
    return samples;
}

QByteArray NotificationToneWaveforms::encodeWav(const QVector<qint16>& samples)
{
    const auto dataSize = static_cast<quint32>(samples.size() * 2);
    QByteArray wav;
    wav.reserve(44 + static_cast<qsizetype>(dataSize));
    wav.append("RIFF", 4);
    appendLe32(wav, dataSize + 36);
    wav.append("WAVE", 4);
    wav.append("fmt ", 4);
    appendLe32(wav, 16);
    appendLe16(wav, 1);
    appendLe16(wav, 1);
    appendLe32(wav, kSampleRate);
    appendLe32(wav, kSampleRate * 2);
    appendLe16(wav, 2);
    appendLe16(wav, 16);
    wav.append("data", 4);
    appendLe32(wav, dataSize);
    for (const qint16 sample : samples)
        appendLe16(wav, static_cast<quint16>(sample));
    return wav;
}

QByteArray NotificationToneWaveforms::forPresetId(const QString& presetId)
{
    if (presetId == u"water_drop")
        return encodeWav(sweep(140, 5.0, 750.0, 1400.0));
    if (presetId == u"subtle_pop")
        return encodeWav(sweep(70, 4.0, 220.0, 520.0));
    if (presetId == u"enterprise_tone")
        return encodeWav(twoToneChime(90, 280, 659.25, 830.61));
    if (presetId == u"vanu_chime")
        return encodeWav(twoToneChime(100, 320, 587.33, 880.0));
    return encodeWav(sweep(120, 2.5, 880.0, 880.0));
}

QByteArray NotificationSoundSynth::generateWavBytes(NotificationSoundPreset preset)
{
    return NotificationToneWaveforms::forPresetId(NotificationSoundPresets::id(preset));
}

QString NotificationSoundSynth::getWavDataUrl(NotificationSoundPreset preset)
{
    static QHash<QString, QString> cache;
    const QString id = NotificationSoundPresets::id(preset);
    const auto found = cache.constFind(id);
    if (found != cache.cend())
        return *found;
    QString url = u"data:audio/wav;base64,"_s + QString::fromLatin1(generateWavBytes(preset).toBase64());
    cache.insert(id, url);
    return url;
}

} // namespace zv
