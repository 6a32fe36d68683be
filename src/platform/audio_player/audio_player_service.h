#pragma once

#include "platform/services/platform_service.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace zv::platform {

// Why a player gave up, as the media engine reports it.
enum class AudioPlaybackError { resource, format, network, accessDenied, other };

// What one player reports, on the main thread.
struct AudioPlaybackCallbacks {
    // Whether it plays now, and whether it has just played its source to the end.
    std::function<void(bool playing, bool completed)> state;
    std::function<void(qint64 positionMs)> position;
    // Every duration the engine learns of the source (0 while unknown).
    std::function<void(qint64 durationMs)> duration;
    // The engine could not load or play the source; `text` is its own technical description.
    std::function<void(AudioPlaybackError error, const QString& text)> error;
};

// One audio player with one source at a time. Destroying it stops playback and releases the source.
class AudioPlayback
{
public:
    virtual ~AudioPlayback() = default;

    // Plays the bytes from memory; `mimeType` helps the engine pick its demuxer. Nothing is written to disk.
    virtual void setSourceBytes(const QByteArray& bytes, const QString& mimeType) = 0;
    // Plays a local file.
    virtual void setSourceFile(const QString& path) = 0;
    // 1.0 is normal speed.
    virtual void setSpeed(double speed) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
};

// The audio player of the platform: makes players that play into the system's default output. Main thread only.
class AudioPlayerService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.audio_player/1";
    const char* interfaceId() const override { return kInterfaceId; }

    // A new player; null when the engine cannot make one.
    virtual std::unique_ptr<AudioPlayback> create(AudioPlaybackCallbacks callbacks) = 0;
    // Whether the system has an audio output to play into. Without one a player plays into nothing and says
    // nothing of it, so a caller that must be heard uses another way.
    virtual bool hasOutputDevice() { return true; }
};

} // namespace zv::platform
