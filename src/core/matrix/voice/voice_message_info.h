#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QtGlobal>

#include <chrono>
#include <vector>

namespace zv {

// One finished voice recording.
struct VoiceMessageInfo {
    // The whole recorded .m4a file, never empty.
    QByteArray bytes;
    qint64 durationMs = 0;
    // Exactly 64 values within 0.05..1 (0.1 each when no level was sampled).
    std::vector<double> waveform;
    // When the stop completed.
    QDateTime recordedAt;

    std::chrono::milliseconds duration() const { return std::chrono::milliseconds(durationMs); }
};

enum class VoiceRecordingState { idle, preparing, recording, paused, stopped, error };

} // namespace zv

Q_DECLARE_METATYPE(zv::VoiceMessageInfo)
Q_DECLARE_METATYPE(zv::VoiceRecordingState)
