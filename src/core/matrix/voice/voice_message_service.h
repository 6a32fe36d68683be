#pragma once

#include "core/matrix/voice/audio_recorder_port.h"
#include "core/matrix/voice/voice_message_info.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

// The one recorder of voice messages in the process. Records one AAC file (AAC-LC, 128 kbit/s, 44.1 kHz, mono)
// at a time through the platform's audio recorder, lets it be paused, resumed, stopped or cancelled, publishes
// its state, the elapsed time (every 100 ms) and the normalised input level as signals, stops by itself at the
// recording limit (5 minutes; paused time does not count) and hands back a VoiceMessageInfo with the file's
// bytes, the duration and a 64-point waveform.
//
// A recording generation grows with every start, effective cancel and invalidatePendingRecordingResult; it is
// compared after each awaited step, so that an overtaken start, automatic stop or cancel does nothing.
// Recordings are written into the signed-in user's private media folder (mode 0700) and deleted as soon as
// their bytes are read or the recording is cancelled; that folder is also emptied at start-up and sign-out.
// Failures never reach the caller: they are printed, and start and stop answer none. Main thread only.
class VoiceMessageService : public QObject
{
    Q_OBJECT

public:
    // What the service talks to; an empty member takes the default.
    struct Environment {
        // The platform recorder; by default the registered "audio_recorder", created on first use.
        std::function<std::unique_ptr<AudioRecorderPort>()> makeRecorder;
        // The wall clock in milliseconds since the Unix epoch.
        std::function<qint64()> nowMs;
        // The folder the recordings go to; by default the media saver's private folder of the signed-in user.
        std::function<QString()> recordingFolder;
    };

    static constexpr qint64 kRecordingLimitMs = 300000;
    static constexpr int kWaveformPoints = 64;
    static constexpr int kVisualWaveformBars = 42;

    // The process-wide service, created on first use and kept for the rest of the process.
    static VoiceMessageService& instance();

    explicit VoiceMessageService(Environment environment = {}, QObject* parent = nullptr);
    ~VoiceMessageService() override;

    // The new recording's generation, or none when permission was refused, the start failed or a newer start,
    // cancel or invalidation overtook it.
    QCoro::Task<std::optional<qint64>> startRecording();
    // Only in state recording.
    QCoro::Task<void> pauseRecording();
    // Only in state paused.
    QCoro::Task<void> resumeRecording();
    // The finished recording; none when nothing usable was recorded.
    QCoro::Task<std::optional<VoiceMessageInfo>> stopRecording();
    // Discards the recording and its file; ignored when `expectedGeneration` is given and is not current.
    QCoro::Task<void> cancelRecording(std::optional<qint64> expectedGeneration = std::nullopt);
    void invalidatePendingRecordingResult();

    VoiceRecordingState state() const { return state_; }
    qint64 recordingGeneration() const { return generation_; }

    // The bars drawn for a voice message that carries no waveform: 42 values within 0.15..0.95, neighbours at
    // most 0.2 apart, the same for the same event id on every run and machine.
    static std::vector<double> generateVisualWaveform(const QString& eventId);
    // A level in dBFS to 0.05..1: clamped to -55..-2 dB, mapped linearly to 0..1, raised to the power 1.2.
    static double normalizeDecibels(double level);
    // Exactly 64 values: 0.1 each without samples; up to 64 samples stretched; more, each point the peak of its
    // bucket, held within 0.05..1.
    static std::vector<double> resampleWaveform(const std::vector<double>& samples);

signals:
    // Every state entered, also when the value does not change.
    void stateChanged(zv::VoiceRecordingState state);
    // The elapsed time of the recording, every 100 ms while recording.
    void durationChanged(qint64 elapsedMs);
    // Each normalised input level, 0.05..1.
    void amplitudeChanged(double level);
    // A recording the limit stopped.
    void autoStoppedRecording(const zv::VoiceMessageInfo& info);

private:
    AudioRecorderPort& recorder();
    void enter(VoiceRecordingState state);
    void onTick(qint64 generation);
    QCoro::Task<void> completeAutoStoppedRecording(qint64 generation);
    void stopListening();
    QString newRecordingPath(const QString& folder) const;
    static void removeFile(const QString& path);

    Environment environment_;
    std::unique_ptr<AudioRecorderPort> recorder_;
    QMetaObject::Connection levelSubscription_;
    QMetaObject::Connection stateSubscription_;
    std::optional<QString> recordingPath_;
    std::optional<qint64> segmentStartMs_;
    qint64 accumulatedMs_ = 0;
    VoiceRecordingState state_ = VoiceRecordingState::idle;
    QTimer elapsedTimer_;
    QMetaObject::Connection tickSubscription_;
    qint64 elapsedMs_ = 0;
    std::vector<double> samples_;
    qint64 generation_ = 0;
};

} // namespace zv
