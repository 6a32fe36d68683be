#pragma once

#include "platform/audio_recorder/audio_recorder_service.h"
#include "platform/services/engine_plugin.h"

namespace zv::platform {

// The audio recorder the host registers. The recorder (a GStreamer pipeline, GstAudioRecorderService) lives in
// the plugin libzv_engine_audio_recorder.so, which this proxy loads on the first call, so that a session that
// never records maps no GStreamer.
class LazyAudioRecorderService final : public AudioRecorderService
{
public:
    static constexpr const char* kPluginFile = "libzv_engine_audio_recorder.so";
    // The system's default microphone.
    static constexpr const char* kDefaultSource = "autoaudiosrc";

    // `source` is the GStreamer description of the input ("autoaudiosrc" for the microphone; tests name a
    // synthetic live source). `pluginFile` is looked for as EnginePlugin says; tests name a missing one.
    explicit LazyAudioRecorderService(QString source = QString::fromLatin1(kDefaultSource),
        QString pluginFile = QString::fromLatin1(kPluginFile));

    bool isAvailable() const override;
    QString unavailableReason() const override;

    // False as well when the engine cannot be loaded.
    QFuture<bool> hasPermission() override;
    std::unique_ptr<AudioRecording> start(const QString& path, const AudioRecordConfig& config,
        AudioRecordingCallbacks callbacks, QString* error) override;

    bool isEngineLoaded() const { return plugin_.isLoaded(); }

private:
    AudioRecorderService* load();

    EnginePlugin plugin_;
};

} // namespace zv::platform
