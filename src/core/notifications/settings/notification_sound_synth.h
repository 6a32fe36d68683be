#pragma once

#include "core/notifications/notification_settings.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace zv {

// The built-in notification tones, synthesized as short mono 16-bit PCM WAV clips at 22050 samples per second.
class NotificationToneWaveforms
{
public:
    NotificationToneWaveforms() = delete;

    static constexpr int kSampleRate = 22050;

    // The WAV clip of the preset stored as `presetId`; ids without a tone of their own (the device sound, a
    // custom file, anything unknown) get the plain 880 Hz fallback tone.
    static QByteArray forPresetId(const QString& presetId);
    // The 44-byte RIFF header followed by the samples, little-endian.
    static QByteArray encodeWav(const QVector<qint16>& samples);

    // The samples of the tones (exposed for the WAV encoder and for inspection).
    static QVector<qint16> sweep(int milliseconds, double decay, double endHz, double startHz);
    static QVector<qint16> twoToneChime(int secondToneMs, int milliseconds, double firstHz, double secondHz);
    // The number of samples in a duration, rounded half away from zero.
    static int samplesFor(int milliseconds);
};

// The tones as "data:audio/wav;base64,..." addresses for the audio player, each built once per process.
class NotificationSoundSynth
{
public:
    NotificationSoundSynth() = delete;

    static QString getWavDataUrl(NotificationSoundPreset preset);
    static QByteArray generateWavBytes(NotificationSoundPreset preset);
};

} // namespace zv
