#pragma once

#include "platform/audio_recorder/audio_recorder_service.h"

namespace zv::platform {

// The recorder over GStreamer: <source> ! level ! audioconvert ! audioresample ! <rate, channels> ! voaacenc !
// mp4mux ! filesink. Pausing takes the pipeline to PAUSED, so its running time stops and the file has no gap;
// stopping sends end-of-stream into the encoder side and waits for the muxer to finish the file. Made only
// inside the plugin libzv_engine_audio_recorder.so; the rest of the program reaches it through
// LazyAudioRecorderService.
class GstAudioRecorderService final : public AudioRecorderService
{
public:
    // `source`: the description of the input element(s); empty takes "autoaudiosrc".
    explicit GstAudioRecorderService(QString source);

    bool isAvailable() const override;
    QString unavailableReason() const override;

    // With the system's microphone source: an "Audio/Source" device is present. With a configured source: that
    // source can be built.
    QFuture<bool> hasPermission() override;
    std::unique_ptr<AudioRecording> start(const QString& path, const AudioRecordConfig& config,
        AudioRecordingCallbacks callbacks, QString* error) override;

private:
    QString source_;
    QString missing_;
};

} // namespace zv::platform
