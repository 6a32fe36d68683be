#pragma once

#include "platform/services/platform_service.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zv::platform {

// What a video player shows of itself at one moment.
struct VideoPlayerValue
{
    // The media is loaded: its duration and size are known and it can play.
    bool initialized = false;
    bool playing = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    // Width over height of the frames; 0 until the size is known.
    double aspectRatio = 0;
    // Why the media cannot be played; set once, after which the player does nothing more.
    std::optional<QString> error;
};

// One video, from its creation to its destruction (which stops it and releases the engine's resources and the
// bytes). Main thread only; the listener runs on the main thread.
class VideoPlayer
{
public:
    virtual ~VideoPlayer() = default;

    virtual VideoPlayerValue value() const = 0;
    // The newest decoded frame; a null image before the first.
    virtual QImage currentFrame() const = 0;
    // `changed` is called after every change of value() and every new frame, until it is removed by the id
    // this returns. A view sharing the player (a full-window page) adds a listener of its own.
    virtual int addListener(std::function<void()> changed) = 0;
    virtual void removeListener(int id) = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekTo(qint64 positionMs) = 0;
    virtual void setLooping(bool looping) = 0;
    // 0 (silent) to 1.
    virtual void setVolume(double volume) = 0;
    virtual void setPlaybackSpeed(double speed) = 0;
};

// The platform's video player: plays a video whose bytes the caller holds in memory, so a decrypted video is
// never written to a file.
class VideoPlayerService : public PlatformService
{
public:
    static constexpr const char* kInterfaceId = "zv.video_player/1";
    const char* interfaceId() const override { return kInterfaceId; }

    // Starts loading the bytes (`fileName` only helps the engine guess the container). Null, with the reason in
    // `error`, when the engine cannot be used.
    virtual std::unique_ptr<VideoPlayer> open(QByteArray bytes, const QString& fileName, QString* error) = 0;
};

} // namespace zv::platform
