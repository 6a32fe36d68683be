#pragma once

#include "features/social/stories/story_services.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace zv {

class MatrixProfileService;
class MatrixRoomServiceImpl;
class MatrixService;
class VideoViewAdapter;

namespace platform::router {
class Router;
}
namespace platform::state {
class ProviderContainer;
}

// The stories over the process's services: the feed holder of `providers` for the story actions, the signed-in
// homeserver's authenticated media (through the video views' adapter) and a plain request for other web
// addresses, the profile service's uploads and download addresses, the platform's pickers, camera and video
// player, the AI client with the user's configuration and the illustration notice, and the router for the
// author's profile.
class SocialStoryAdapter final : public StoryServices
{
public:
    // The largest picture or video fetched from another host.
    static constexpr qint64 kMaxWebMediaBytes = 64 * 1024 * 1024;

    SocialStoryAdapter(MatrixService& matrix, MatrixRoomServiceImpl* rooms, platform::state::ProviderContainer& providers,
                       std::function<platform::router::Router*()> router);
    ~SocialStoryAdapter() override;

    QCoro::Task<std::optional<QByteArray>> fetchMedia(QString address) override;
    platform::VideoPlayerService* videoPlayers() override;
    QString viewerId() const override;
    qint64 nowMs() const override;
    QCoro::Task<void> createStory(std::optional<QString> caption, QString mediaUrl) override;
    QCoro::Task<void> deleteStory(QString storyId) override;
    QCoro::Task<void> markStoryAsViewed(QString storyId) override;
    QCoro::Task<void> replyToStory(StoryItem story, QString text) override;
    QCoro::Task<void> reactToStory(StoryItem story, QString emoji) override;
    QCoro::Task<QString> uploadFile(QByteArray bytes, QString fileName) override;
    QString mxcToHttpUrl(const QString& uri) const override;
    QCoro::Task<std::optional<PickedStoryFile>> pickImage(QWidget* parent) override;
    QCoro::Task<std::optional<PickedStoryFile>> pickVideo(QWidget* parent) override;
    bool hasCamera() const override;
    QCoro::Task<std::optional<PickedStoryFile>> takePhoto(QWidget* parent) override;
    QCoro::Task<QString> suggestCaption(QString systemMessage, QString userMessage) override;
    QString formatAiError(std::exception_ptr error) const override;
    bool offersIllustration() const override { return true; }
    QCoro::Task<bool> confirmIllustration(QWidget* context) override;
    QCoro::Task<QByteArray> generateIllustrationBytes(QString description, int width, int height, int paletteIndex) override;
    void openProfile(QWidget* context, QString userId) override;

private:
    QCoro::Task<std::optional<PickedStoryFile>> pick(bool video);

    QPointer<MatrixService> matrix_;
    platform::state::ProviderContainer& providers_;
    std::function<platform::router::Router*()> router_;
    std::unique_ptr<VideoViewAdapter> video_;
    std::shared_ptr<MatrixProfileService> profiles_;
};

} // namespace zv
