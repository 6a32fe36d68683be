#include "features/video_view/video_playback.h"

#include "core/matrix/rooms/detached_work.h"
#include "features/video_view/video_view_rules.h"
#include "features/video_view/video_view_services.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDebug>

#include <chrono>
#include <exception>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace {

constexpr auto kPollInterval = 30ms;

// Why a start failed, with the text the view shows.
struct StartFailure : std::exception
{
    explicit StartFailure(QString text) : text(std::move(text)), utf8(this->text.toUtf8()) {}
    const char* what() const noexcept override { return utf8.constData(); }
    QString text;
    QByteArray utf8;
};

// Waits until `done` holds for the player, or it fails; false when the view went away meanwhile.
QCoro::Task<bool> waitFor(QPointer<VideoPlayback> self, std::shared_ptr<platform::VideoPlayer> player,
                          bool (*done)(const platform::VideoPlayerValue&))
{
    for (;;) {
        const platform::VideoPlayerValue value = player->value();
        if (value.error)
            throw StartFailure(*value.error);
        if (done(value))
            co_return true;
        co_await QCoro::sleepFor(kPollInterval);
        if (!self)
            co_return false;
    }
}

} // namespace

VideoPlayback::VideoPlayback(std::shared_ptr<VideoViewServices> services, QString roomId, TimelineMessage message,
                             QObject* parent)
    : QObject(parent), services_(std::move(services)), roomId_(std::move(roomId)), message_(std::move(message))
{
    spinner_.setInterval(50);
    connect(&spinner_, &QTimer::timeout, this, &VideoPlayback::changed);
}

VideoPlayback::~VideoPlayback()
{
    release();
}

void VideoPlayback::setMessage(TimelineMessage message)
{
    message_ = std::move(message);
    emit changed();
}

bool VideoPlayback::isInitialized() const
{
    return player_ && player_->value().initialized;
}

bool VideoPlayback::isPlaying() const
{
    return player_ && player_->value().playing;
}

VideoViewSnapshot VideoPlayback::snapshot() const
{
    VideoViewSnapshot s;
    s.title = VideoViewRules::title(message_);
    s.sizeText = VideoViewRules::sizeText(message_.fileSize);
    s.loading = loading_;
    s.failed = failed_;
    s.failureText = failureText_;
    s.controlsShown = controlsShown_;
    s.muted = muted_;
    std::optional<double> ratio;
    if (player_) {
        const platform::VideoPlayerValue value = player_->value();
        s.initialized = value.initialized;
        s.playing = value.playing;
        s.positionMs = value.positionMs;
        s.durationMs = value.durationMs;
        if (value.initialized && value.aspectRatio > 0)
            ratio = value.aspectRatio;
        if (value.initialized)
            s.frame = player_->currentFrame();
    }
    s.aspectRatio = VideoViewRules::frameAspectRatio(ratio);
    if (loading_)
        s.spinnerPhase = double(QDateTime::currentMSecsSinceEpoch() % 1000) / 1000.0;
    return s;
}

void VideoPlayback::initializeVideo()
{
    // Its failures end in the failed state; nobody waits for it.
    runQuietly(initializeVideoAsync());
}

QCoro::Task<void> VideoPlayback::initializeVideoAsync()
{
    if (loading_)
        return []() -> QCoro::Task<void> { co_return; }();
    if (player_ && player_->value().initialized) {
        togglePlaying(*player_);
        emit changed();
        return []() -> QCoro::Task<void> { co_return; }();
    }
    failed_ = false;
    failureText_.reset();
    setLoading(true);
    return load(QPointer<VideoPlayback>(this), services_, roomId_, message_);
}

QCoro::Task<void> VideoPlayback::load(QPointer<VideoPlayback> self, std::shared_ptr<VideoViewServices> services,
                                      QString roomId, TimelineMessage message)
{
    std::shared_ptr<platform::VideoPlayer> player;
    try {
        std::optional<QByteArray> bytes;
        if (services && services->roomServiceExists()) {
            auto loading = services->getMediaBytes(roomId, message);
            bytes = co_await std::move(loading);
            if (!self)
                co_return;
        }
        if (!bytes || bytes->isEmpty()) {
            if (!message.mediaUrl || message.mediaUrl->trimmed().isEmpty())
                throw StartFailure(QString::fromUtf8(kNoDataText));
            // Only the signed-in homeserver's media is fetched (with the session's token, through its
            // authenticated media API); any other address counts as none.
            const QString url = message.mediaUrl->trimmed();
            if (!services || !services->roomServiceExists() || !services->isHomeserverMedia(url))
                throw StartFailure(QString::fromUtf8(kNoUrlText));
            auto fetching = services->fetchHomeserverMedia(url);
            bytes = co_await std::move(fetching);
            if (!self)
                co_return;
            if (!bytes || bytes->isEmpty())
                throw StartFailure(QString::fromUtf8(kFetchFailedText));
        }
        platform::VideoPlayerService* players = services->videoPlayers();
        if (!players)
            throw StartFailure(u"video playback is not available"_s);
        QString error;
        player = std::shared_ptr<platform::VideoPlayer>(
            players->open(*bytes, VideoViewRules::fileNameOrDefault(message), &error).release());
        if (!player && error.isEmpty())
            throw StartFailure(u"video playback is not available"_s);
        if (!player)
            throw StartFailure(error);
        bytes.reset();

        bool present = co_await waitFor(self, player, [](const platform::VideoPlayerValue& v) { return v.initialized; });
        if (!present)
            co_return;
        player->setLooping(false);
        player->play();
        present = co_await waitFor(self, player, [](const platform::VideoPlayerValue& v) { return v.playing; });
        if (!present)
            co_return;
        self->adopt(std::move(player));
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        qDebug().noquote() << u"⚠️ [MatrixVideoWidget] video start failed: "_s + text;
        player.reset();
        if (self)
            self->fail(text);
    }
}

void VideoPlayback::adopt(std::shared_ptr<platform::VideoPlayer> player)
{
    release();
    player_ = std::move(player);
    player_->setVolume(muted_ ? 0.0 : 1.0);
    listenerId_ = player_->addListener([this] { onPlayerChanged(); });
    setLoading(false);
    onPlayerChanged();
}

void VideoPlayback::fail(const QString& text)
{
    failed_ = true;
    failureText_ = text;
    setLoading(false);
    emit shapeChanged();
}

void VideoPlayback::setLoading(bool loading)
{
    loading_ = loading;
    if (loading)
        spinner_.start();
    else
        spinner_.stop();
    emit changed();
}

void VideoPlayback::onPlayerChanged()
{
    emit changed();
    const double shape = shapeKey();
    if (shape != lastShape_) {
        lastShape_ = shape;
        emit shapeChanged();
    }
}

double VideoPlayback::shapeKey() const
{
    // The frame's ratio, and whether the controls bar shows (its sign); read without converting a frame.
    std::optional<double> ratio;
    bool initialized = false;
    if (player_) {
        const platform::VideoPlayerValue value = player_->value();
        initialized = value.initialized;
        if (value.initialized && value.aspectRatio > 0)
            ratio = value.aspectRatio;
    }
    const double shape = VideoViewRules::frameAspectRatio(ratio);
    return initialized && controlsShown_ ? shape : -shape;
}

void VideoPlayback::toggleMute()
{
    if (!player_)
        return;
    muted_ = !muted_;
    player_->setVolume(muted_ ? 0.0 : 1.0);
    emit changed();
}

void VideoPlayback::toggleControls()
{
    controlsShown_ = !controlsShown_;
    onPlayerChanged();
}

void togglePlaying(platform::VideoPlayer& player)
{
    if (player.value().playing)
        player.pause();
    else
        player.play();
}

void VideoPlayback::togglePlayPause()
{
    if (!player_)
        return;
    togglePlaying(*player_);
    emit changed();
}

void VideoPlayback::seekTo(double value)
{
    if (!player_)
        return;
    player_->seekTo(VideoViewRules::seekTarget(value, player_->value().durationMs));
}

void VideoPlayback::release()
{
    if (!player_)
        return;
    player_->removeListener(listenerId_);
    // A page that shares the player keeps it playing; alone, the player stops with its last reference.
    if (player_.use_count() == 1)
        player_->pause();
    player_.reset();
    listenerId_ = 0;
}

} // namespace zv
