#pragma once

// The process side of the stories and the social video player in tests: a video player whose states the test
// sets (it decodes nothing), and the story services that record what the widgets asked for. The widgets under
// test are the real ones; only what lies behind their interfaces (the homeserver, the feed holder, the pickers,
// the language model) is played by these doubles.

#include "features/social/stories/story_services.h"
#include "platform/video_player/video_player_service.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zv::test {

// A player the test drives: it reports what the test sets and counts its creations and destructions.
class ScriptedVideoPlayer final : public platform::VideoPlayer
{
public:
    struct Counters
    {
        int created = 0;
        int destroyed = 0;
    };
    explicit ScriptedVideoPlayer(std::shared_ptr<Counters> counters) : counters_(std::move(counters)) { ++counters_->created; }
    ~ScriptedVideoPlayer() override { ++counters_->destroyed; }

    platform::VideoPlayerValue value() const override { return value_; }
    QImage currentFrame() const override { return frame_; }
    int addListener(std::function<void()> changed) override
    {
        listeners_[++next_] = std::move(changed);
        return next_;
    }
    void removeListener(int id) override { listeners_.erase(id); }
    void play() override { value_.playing = true; notify(); }
    void pause() override { value_.playing = false; notify(); }
    void seekTo(qint64 positionMs) override { value_.positionMs = positionMs; notify(); }
    void setLooping(bool looping) override { looping_ = looping; }
    void setVolume(double volume) override { volume_ = volume; }
    void setPlaybackSpeed(double) override {}

    // What opening the bytes ends in.
    void finishLoading(double aspectRatio = 16.0 / 9.0, qint64 durationMs = 8000)
    {
        value_.initialized = true;
        value_.aspectRatio = aspectRatio;
        value_.durationMs = durationMs;
        frame_ = QImage(160, 90, QImage::Format_RGB32);
        frame_.fill(QColor(0x2563EB));
        notify();
    }
    void failLoading(const QString& error) { value_.error = error; notify(); }

    bool looping_ = false;
    double volume_ = -1;
    QByteArray bytes;

private:
    void notify()
    {
        auto copy = listeners_;
        for (auto& [id, listener] : copy)
            listener();
    }
    std::shared_ptr<Counters> counters_;
    platform::VideoPlayerValue value_;
    QImage frame_;
    std::map<int, std::function<void()>> listeners_;
    int next_ = 0;
};

class ScriptedVideoPlayers final : public platform::VideoPlayerService
{
public:
    bool isAvailable() const override { return true; }
    QString unavailableReason() const override { return {}; }
    std::unique_ptr<platform::VideoPlayer> open(QByteArray bytes, const QString&, QString*) override
    {
        auto player = std::make_unique<ScriptedVideoPlayer>(counters);
        player->bytes = bytes;
        opened.push_back(player.get());
        if (onOpen)
            onOpen(*player);
        return player;
    }
    std::shared_ptr<ScriptedVideoPlayer::Counters> counters = std::make_shared<ScriptedVideoPlayer::Counters>();
    // Every player made, the destroyed ones included (never dereference those).
    std::vector<ScriptedVideoPlayer*> opened;
    // Called on each new player, e.g. to finish its loading at once.
    std::function<void(ScriptedVideoPlayer&)> onOpen;
};

// Holds fetches until the test releases them.
class FetchGate : public QObject
{
    Q_OBJECT
signals:
    void released();
};

inline QByteArray jpegBytes(const QColor& colour, QSize size = QSize(64, 96))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

class RecordingStoryServices final : public StoryServices
{
public:
    // Media the homeserver (or the web) would serve, by address.
    QMap<QString, QByteArray> media;
    QStringList fetched;
    FetchGate gate;
    bool holdFetches = false;
    ScriptedVideoPlayers players;

    QString viewer = QStringLiteral("@me:localhost");
    qint64 now = 1767000000000;

    QStringList viewed;
    // Runs as a story is marked viewed, as the holder publishes its new list at once.
    std::function<void(const QString&)> onViewed;
    QStringList deleted;
    std::function<void(const QString&)> deleteFailure;
    QList<std::pair<QString, QString>> replies;
    std::function<void()> replyFailure;
    bool holdReplies = false;
    FetchGate replyGate;
    QList<std::pair<QString, QString>> reactionsSent;
    QList<std::pair<std::optional<QString>, QString>> created;
    std::function<void()> createFailure;
    QList<std::pair<QString, QByteArray>> uploads;
    std::optional<PickedStoryFile> nextPick;
    bool camera = false;
    QString captionReply;
    std::function<void()> captionFailure;
    QStringList captionRequests;
    bool illustrationOffered = true;
    bool illustrationConfirmed = true;
    QByteArray illustration;
    QStringList illustrationRequests;
    QStringList profilesOpened;

    QCoro::Task<std::optional<QByteArray>> fetchMedia(QString address) override
    {
        fetched << address;
        if (holdFetches)
            co_await qCoro(&gate, &FetchGate::released);
        const auto found = media.constFind(address);
        if (found == media.constEnd())
            co_return std::nullopt;
        co_return *found;
    }
    platform::VideoPlayerService* videoPlayers() override { return &players; }

    QString viewerId() const override { return viewer; }
    qint64 nowMs() const override { return now; }

    QCoro::Task<void> createStory(std::optional<QString> caption, QString mediaUrl) override
    {
        if (createFailure)
            createFailure();
        created.append({caption, mediaUrl});
        co_return;
    }
    QCoro::Task<void> deleteStory(QString storyId) override
    {
        deleted << storyId;
        if (deleteFailure)
            deleteFailure(storyId);
        co_return;
    }
    QCoro::Task<void> markStoryAsViewed(QString storyId) override
    {
        viewed << storyId;
        if (onViewed)
            onViewed(storyId);
        co_return;
    }
    QCoro::Task<void> replyToStory(StoryItem story, QString text) override
    {
        replies.append({story.id, text});
        if (holdReplies)
            co_await qCoro(&replyGate, &FetchGate::released);
        if (replyFailure)
            replyFailure();
    }
    QCoro::Task<void> reactToStory(StoryItem story, QString emoji) override
    {
        reactionsSent.append({story.id, emoji});
        co_return;
    }
    QCoro::Task<QString> uploadFile(QByteArray bytes, QString fileName) override
    {
        uploads.append({fileName, bytes});
        co_return QStringLiteral("mxc://localhost/upload%1").arg(uploads.size());
    }
    QString mxcToHttpUrl(const QString& uri) const override
    {
        if (!uri.startsWith(QLatin1String("mxc://")))
            return uri;
        return QStringLiteral("http://127.0.0.1:8008/_matrix/media/r0/download/") + uri.mid(6);
    }
    QCoro::Task<std::optional<PickedStoryFile>> pickImage(QWidget*) override { co_return nextPick; }
    QCoro::Task<std::optional<PickedStoryFile>> pickVideo(QWidget*) override { co_return nextPick; }
    bool hasCamera() const override { return camera; }
    QCoro::Task<std::optional<PickedStoryFile>> takePhoto(QWidget*) override { co_return nextPick; }
    QCoro::Task<QString> suggestCaption(QString systemMessage, QString userMessage) override
    {
        captionRequests << systemMessage << userMessage;
        if (captionFailure)
            captionFailure();
        co_return captionReply;
    }
    QString formatAiError(std::exception_ptr error) const override
    {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }
    bool offersIllustration() const override { return illustrationOffered; }
    QCoro::Task<bool> confirmIllustration(QWidget*) override { co_return illustrationConfirmed; }
    QCoro::Task<QByteArray> generateIllustrationBytes(QString description, int width, int height, int paletteIndex) override
    {
        illustrationRequests << QStringLiteral("%1|%2x%3|%4").arg(description).arg(width).arg(height).arg(paletteIndex);
        co_return illustration;
    }
    void openProfile(QWidget*, QString userId) override { profilesOpened << userId; }
};

} // namespace zv::test
