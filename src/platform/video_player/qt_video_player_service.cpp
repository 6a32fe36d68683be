#include "platform/video_player/qt_video_player_service.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <map>

namespace zv::platform {

namespace {

class QtVideoPlayer final : public VideoPlayer
{
public:
    QtVideoPlayer(QByteArray bytes, const QString& fileName)
        : bytes_(std::move(bytes))
    {
        buffer_.setData(bytes_);
        buffer_.open(QIODevice::ReadOnly);
        player_.setAudioOutput(&audio_);
        player_.setVideoSink(&sink_);

        // The sink receives frames on the decoder's thread; the context object brings them to the main thread.
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &context_, [this](const QVideoFrame& frame) {
            if (!frame.isValid())
                return;
            frame_ = frame;
            image_ = QImage();
            // A decoded frame means the media loaded, whatever status the backend reports (or has yet to).
            if (!value_.error)
                value_.initialized = true;
            const QSize size = frame.size();
            if (size.width() > 0 && size.height() > 0)
                value_.aspectRatio = double(size.width()) / double(size.height());
            notify();
        });
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &context_, [this](QMediaPlayer::MediaStatus status) {
            switch (status) {
            case QMediaPlayer::LoadedMedia:
            case QMediaPlayer::BufferingMedia:
            case QMediaPlayer::BufferedMedia:
            case QMediaPlayer::EndOfMedia:
                if (!value_.error)
                    value_.initialized = true;
                break;
            case QMediaPlayer::InvalidMedia:
                fail(player_.errorString().isEmpty() ? QStringLiteral("Invalid media") : player_.errorString());
                return;
            default:
                break;
            }
            if (status == QMediaPlayer::EndOfMedia && !looping_)
                value_.playing = false;
            notify();
        });
        QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &context_, [this](QMediaPlayer::PlaybackState state) {
            value_.playing = state == QMediaPlayer::PlayingState;
            notify();
        });
        QObject::connect(&player_, &QMediaPlayer::positionChanged, &context_, [this](qint64 position) {
            value_.positionMs = position;
            notify();
        });
        QObject::connect(&player_, &QMediaPlayer::durationChanged, &context_, [this](qint64 duration) {
            value_.durationMs = duration;
            notify();
        });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &context_,
                         [this](QMediaPlayer::Error, const QString& text) {
                             fail(text.isEmpty() ? QStringLiteral("Playback failed") : text);
                         });

        // The device must name a URL the backend can derive a type from; nothing is read through it.
        const QString name = fileName.trimmed().isEmpty() ? QStringLiteral("video.mp4") : fileName;
        player_.setSourceDevice(&buffer_, QUrl(QStringLiteral("memory:///") + QString::fromLatin1(QUrl::toPercentEncoding(name))));
    }

    ~QtVideoPlayer() override
    {
        listeners_.clear();
        QObject::disconnect(&sink_, nullptr, &context_, nullptr);
        QObject::disconnect(&player_, nullptr, &context_, nullptr);
        player_.stop();
        player_.setSourceDevice(nullptr);
        player_.setVideoSink(nullptr);
    }

    VideoPlayerValue value() const override { return value_; }

    QImage currentFrame() const override
    {
        if (image_.isNull() && frame_.isValid())
            image_ = frame_.toImage();
        return image_;
    }

    int addListener(std::function<void()> changed) override
    {
        const int id = ++lastListener_;
        listeners_.emplace(id, std::move(changed));
        return id;
    }
    void removeListener(int id) override { listeners_.erase(id); }

    void play() override
    {
        if (value_.error)
            return;
        // A video at its end starts again from the beginning.
        if (player_.mediaStatus() == QMediaPlayer::EndOfMedia)
            player_.setPosition(0);
        player_.play();
    }
    void pause() override { player_.pause(); }
    void seekTo(qint64 positionMs) override { player_.setPosition(qMax<qint64>(0, positionMs)); }
    void setLooping(bool looping) override
    {
        looping_ = looping;
        player_.setLoops(looping ? QMediaPlayer::Infinite : 1);
    }
    void setVolume(double volume) override { audio_.setVolume(float(qBound(0.0, volume, 1.0))); }
    void setPlaybackSpeed(double speed) override { player_.setPlaybackRate(speed); }

private:
    void fail(const QString& text)
    {
        if (value_.error)
            return;
        value_.error = text;
        value_.initialized = false;
        value_.playing = false;
        notify();
    }

    void notify()
    {
        // A listener may remove itself (or another) while it runs.
        const auto listeners = listeners_;
        for (const auto& [id, listener] : listeners)
            if (listeners_.count(id))
                listener();
    }

    QObject context_;
    QByteArray bytes_;
    QBuffer buffer_;
    QAudioOutput audio_;
    QVideoSink sink_;
    QMediaPlayer player_;
    QVideoFrame frame_;
    mutable QImage image_;
    VideoPlayerValue value_;
    bool looping_ = false;
    std::map<int, std::function<void()>> listeners_;
    int lastListener_ = 0;
};

} // namespace

QtVideoPlayerService::QtVideoPlayerService()
{
    if (!QCoreApplication::instance())
        missing_ = QStringLiteral("the video player needs a running application");
}

bool QtVideoPlayerService::isAvailable() const
{
    return missing_.isEmpty();
}

QString QtVideoPlayerService::unavailableReason() const
{
    return missing_;
}

std::unique_ptr<VideoPlayer> QtVideoPlayerService::open(QByteArray bytes, const QString& fileName, QString* error)
{
    if (!missing_.isEmpty() || bytes.isEmpty()) {
        if (error)
            *error = missing_.isEmpty() ? QStringLiteral("no video data") : missing_;
        return nullptr;
    }
    return std::make_unique<QtVideoPlayer>(std::move(bytes), fileName);
}

} // namespace zv::platform
