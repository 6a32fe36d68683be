#pragma once

#include "platform/audio_player/audio_player_service.h"

namespace zv::platform {

// The audio player on Qt Multimedia: each player is a QMediaPlayer with a QAudioOutput on the default device.
// Bytes play from memory (a QBuffer the player reads as its source device), so decrypted audio never touches
// the disk. Main thread only.
class QtAudioPlayerService final : public AudioPlayerService
{
public:
    std::unique_ptr<AudioPlayback> create(AudioPlaybackCallbacks callbacks) override;
    bool hasOutputDevice() override;
};

} // namespace zv::platform
