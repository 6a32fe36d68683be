#pragma once

#include "platform/services/platform_service.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zv::platform {

// How a recording is encoded and how often its input level is reported.
struct AudioRecordConfig {
    int bitRate = 128000;
    int sampleRate = 44100;
    int channels = 1;
    int levelIntervalMs = 60;
};

// What the recorder itself says of a recording, as it happens.
enum class AudioRecorderNotice { recording, paused, stopped };

// What a recording reports, on the thread that started it.
struct AudioRecordingCallbacks {
    // The input level in dB relative to full scale (0 is the loudest), every levelIntervalMs of running time.
    std::function<void(double dbfs)> level;
    std::function<void(AudioRecorderNotice)> notice;
};

// One recording into one AAC (.m4a) file, from start() to its destruction (which discards it unless stopped).
class AudioRecording
{
public:
    virtual ~AudioRecording() = default;

    // Holds the input: the paused time is not part of the file and leaves no gap in it.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Finishes the file; the future gives its path, or none when nothing usable was written. Once only.
    virtual QFuture<std::optional<QString>> stop() = 0;
    // Ends the recording at once and deletes its file.
    virtual void cancel() = 0;
};

// The microphone recorder of the platform. Main thread only.
class AudioRecorderService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.audio_recorder/1";
    const char* interfaceId() const override { return kInterfaceId; }

    // Whether recording may start: an input device exists. Answered off the main thread.
    virtual QFuture<bool> hasPermission() = 0;
    // Starts recording into `path` (overwritten); null when it could not start, with the reason in `error`.
    virtual std::unique_ptr<AudioRecording> start(const QString& path, const AudioRecordConfig& config,
        AudioRecordingCallbacks callbacks, QString* error) = 0;
};

} // namespace zv::platform
