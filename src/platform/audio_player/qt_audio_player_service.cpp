#include "platform/audio_player/qt_audio_player_service.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace zv::platform {

namespace {

AudioPlaybackError errorOf(QMediaPlayer::Error error)
{
    switch (error) {
    case QMediaPlayer::ResourceError: return AudioPlaybackError::resource;
    case QMediaPlayer::FormatError: return AudioPlaybackError::format;
    case QMediaPlayer::NetworkError: return AudioPlaybackError::network;
    case QMediaPlayer::AccessDeniedError: return AudioPlaybackError::accessDenied;
    default: return AudioPlaybackError::other;
    }
}

// The file name extension the engine's type finder is hinted with for a MIME type of audio.
QString hintFor(const QString& mimeType)
{
    const QString type = mimeType.toLower();
    if (type.contains(u"mp4"_s) || type.contains(u"m4a"_s) || type.contains(u"aac"_s))
        return u"voice.m4a"_s;
    if (type.contains(u"mpeg"_s) || type.contains(u"mp3"_s))
        return u"voice.mp3"_s;
    if (type.contains(u"wav"_s))
        return u"voice.wav"_s;
    if (type.contains(u"webm"_s))
        return u"voice.webm"_s;
    return u"voice.ogg"_s;
}

class QtAudioPlayback final : public AudioPlayback
{
public:
    explicit QtAudioPlayback(AudioPlaybackCallbacks callbacks) : callbacks_(std::move(callbacks))
    {
        player_.setAudioOutput(&output_);
        QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_,
            [this](QMediaPlayer::PlaybackState state) { report(state == QMediaPlayer::PlayingState, false); });
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_, [this](QMediaPlayer::MediaStatus status) {
            if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && pendingSeek_ >= 0) {
                player_.setPosition(pendingSeek_);
                pendingSeek_ = -1;
            }
            if (status == QMediaPlayer::EndOfMedia)
                report(false, true);
            else if (status == QMediaPlayer::InvalidMedia && player_.error() == QMediaPlayer::NoError && callbacks_.error)
                callbacks_.error(AudioPlaybackError::format, u"invalid media"_s);
        });
        QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, [this](qint64 position) {
            if (callbacks_.position)
                callbacks_.position(position);
        });
        QObject::connect(&player_, &QMediaPlayer::durationChanged, &player_, [this](qint64 duration) {
            if (callbacks_.duration)
                callbacks_.duration(duration);
        });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
            [this](QMediaPlayer::Error error, const QString& text) {
                if (error != QMediaPlayer::NoError && callbacks_.error)
                    callbacks_.error(errorOf(error), text);
            });
    }

    ~QtAudioPlayback() override
    {
        // No callback reaches a caller that is letting go of this player.
        QObject::disconnect(&player_, nullptr, nullptr, nullptr);
        player_.stop();
        player_.setSource(QUrl());
    }

    void setSourceBytes(const QByteArray& bytes, const QString& mimeType) override
    {
        pendingSeek_ = -1;
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        player_.setSourceDevice(buffer.get(), QUrl(hintFor(mimeType)));
        // The old device goes only once the player has let go of it.
        buffer_ = std::move(buffer);
    }

    void setSourceFile(const QString& path) override
    {
        pendingSeek_ = -1;
        player_.setSource(QUrl::fromLocalFile(path));
        buffer_.reset();
    }

    void setSpeed(double speed) override { player_.setPlaybackRate(speed); }
    void play() override { player_.play(); }
    void pause() override { player_.pause(); }
    void seek(qint64 positionMs) override
    {
        // The engine drops a seek made while it is still loading the source: it is made once the source is in.
        const QMediaPlayer::MediaStatus status = player_.mediaStatus();
        if (status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::NoMedia) {
            pendingSeek_ = positionMs;
            return;
        }
        player_.setPosition(positionMs);
    }

private:
    void report(bool playing, bool completed)
    {
        if (callbacks_.state)
            callbacks_.state(playing, completed);
    }

    AudioPlaybackCallbacks callbacks_;
    qint64 pendingSeek_ = -1;
    // Declared before the player so that the player, destroyed first, never reads a freed device.
    std::unique_ptr<QBuffer> buffer_;
    QAudioOutput output_;
    QMediaPlayer player_;
};

} // namespace

std::unique_ptr<AudioPlayback> QtAudioPlayerService::create(AudioPlaybackCallbacks callbacks)
{
    return std::make_unique<QtAudioPlayback>(std::move(callbacks));
}

bool QtAudioPlayerService::hasOutputDevice()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

} // namespace zv::platform
