#pragma once

#include "platform/audio_player/audio_player_service.h"
#include "platform/services/engine_plugin.h"

namespace zv::platform {

// The audio player the host registers. The player (Qt Multimedia over GStreamer, QtAudioPlayerService) lives in
// the plugin libzv_engine_audio_player.so, which this proxy loads when the first player is made, so that a
// session that never plays a voice message maps no media engine.
class LazyAudioPlayerService final : public AudioPlayerService
{
public:
    static constexpr const char* kPluginFile = "libzv_engine_audio_player.so";

    // `pluginFile` is looked for as EnginePlugin says; tests name a missing one.
    explicit LazyAudioPlayerService(QString pluginFile = QString::fromLatin1(kPluginFile));

    bool isAvailable() const override;
    QString unavailableReason() const override;

    // Null as well when the engine cannot be loaded.
    std::unique_ptr<AudioPlayback> create(AudioPlaybackCallbacks callbacks) override;
    // Loads the engine to ask it; false when it cannot be loaded.
    bool hasOutputDevice() override;

    bool isEngineLoaded() const { return plugin_.isLoaded(); }

private:
    EnginePlugin plugin_;
};

} // namespace zv::platform
