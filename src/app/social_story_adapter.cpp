#include "app/social_story_adapter.h"

#include "app/video_view_adapter.h"
#include "core/ai/ai_config_service.h"
#include "core/ai/direct_ai_client.h"
#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/profiles/profile_session.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/session/matrix_service.h"
#include "features/media_send/camera_capture_dialog.h"
#include "features/social/state/feed_notifier.h"
#include "platform/camera/camera_capture_service.h"
#include "platform/http/http_client.h"
#include "platform/router/router.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"
#include "platform/state/provider_container.h"
#include "platform/services/pick_files.h"
#include "shared/widgets/ai_third_party_notice.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QDateTime>
#include <QDebug>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

class AdapterProfileSession final : public ProfileSession
{
public:
    explicit AdapterProfileSession(QPointer<MatrixService> service) : service_(std::move(service)) {}
    matrix::Client* currentClient() const override { return service_ ? service_->currentClient() : nullptr; }

private:
    QPointer<MatrixService> service_;
};

} // namespace

SocialStoryAdapter::SocialStoryAdapter(MatrixService& matrix, MatrixRoomServiceImpl* rooms,
                                       platform::state::ProviderContainer& providers,
                                       std::function<platform::router::Router*()> router)
    : matrix_(&matrix), providers_(providers), router_(std::move(router))
{
    video_ = std::make_unique<VideoViewAdapter>(matrix, rooms);
    MatrixProfileService::Dependencies dependencies;
    dependencies.session = std::make_shared<AdapterProfileSession>(matrix_);
    dependencies.defaultHomeserverUrl = QUrl(matrix.defaultHomeserverUrl());
    profiles_ = std::make_shared<MatrixProfileService>(std::move(dependencies));
}

SocialStoryAdapter::~SocialStoryAdapter() = default;

QCoro::Task<std::optional<QByteArray>> SocialStoryAdapter::fetchMedia(QString address)
{
    // The signed-in homeserver's media come through its authenticated media API with the session's token.
    if (video_->isHomeserverMedia(address)) {
        auto fetching = video_->fetchHomeserverMedia(address);
        std::optional<QByteArray> bytes = co_await std::move(fetching);
        co_return bytes;
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty())
        co_return std::nullopt;
    // Another host's media: no credentials of this account go with it.
    platform::http::HttpRequest request;
    request.url = url;
    try {
        platform::http::HttpClient client;
        auto sending = client.send(std::move(request));
        platform::http::HttpResponse response = co_await std::move(sending);
        if (response.status < 200 || response.status >= 300 || response.body.isEmpty()
            || response.body.size() > kMaxWebMediaBytes)
            co_return std::nullopt;
        co_return response.body;
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ story media fetch failed: "_s + QString::fromUtf8(error.what());
        co_return std::nullopt;
    }
}

platform::VideoPlayerService* SocialStoryAdapter::videoPlayers()
{
    return video_->videoPlayers();
}

QString SocialStoryAdapter::viewerId() const
{
    if (!matrix_)
        return {};
    return matrix_->currentUserId().value_or(QString());
}

qint64 SocialStoryAdapter::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<void> SocialStoryAdapter::createStory(std::optional<QString> caption, QString mediaUrl)
{
    auto creating = providers_.read(feedProvider).createStory(std::move(caption), std::move(mediaUrl));
    co_await std::move(creating);
}

QCoro::Task<void> SocialStoryAdapter::deleteStory(QString storyId)
{
    auto deleting = providers_.read(feedProvider).deleteStory(std::move(storyId));
    co_await std::move(deleting);
}

QCoro::Task<void> SocialStoryAdapter::markStoryAsViewed(QString storyId)
{
    auto marking = providers_.read(feedProvider).markStoryAsViewed(std::move(storyId));
    co_await std::move(marking);
}

QCoro::Task<void> SocialStoryAdapter::replyToStory(StoryItem story, QString text)
{
    auto replying = providers_.read(feedProvider).replyToStory(std::move(story), std::move(text));
    co_await std::move(replying);
}

QCoro::Task<void> SocialStoryAdapter::reactToStory(StoryItem story, QString emoji)
{
    auto reacting = providers_.read(feedProvider).reactToStory(std::move(story), std::move(emoji));
    co_await std::move(reacting);
}

QCoro::Task<QString> SocialStoryAdapter::uploadFile(QByteArray bytes, QString fileName)
{
    std::shared_ptr<MatrixProfileService> profiles = profiles_;
    auto uploading = profiles->uploadFile(std::move(bytes), std::move(fileName));
    QString uri = co_await std::move(uploading);
    co_return uri;
}

QString SocialStoryAdapter::mxcToHttpUrl(const QString& uri) const
{
    return profiles_->mxcToHttpUrl(uri);
}

QCoro::Task<std::optional<PickedStoryFile>> SocialStoryAdapter::pick(bool video)
{
    auto pickers = platform::registry().service<platform::FilePickerService>(platform::names::filePicker);
    if (!pickers)
        co_return std::nullopt;
    platform::FilePickRequest request;
    request.type = video ? platform::PickedFileType::video : platform::PickedFileType::image;
    auto picking = platform::pickFiles(*pickers, request);
    const QList<platform::PickedFile> files = co_await std::move(picking);
    if (files.isEmpty())
        co_return std::nullopt;
    const platform::PickedFile& file = files.first();
    co_return PickedStoryFile{file.path, file.name, std::nullopt};
}

QCoro::Task<std::optional<PickedStoryFile>> SocialStoryAdapter::pickImage(QWidget*)
{
    auto picking = pick(false);
    std::optional<PickedStoryFile> file = co_await std::move(picking);
    co_return file;
}

QCoro::Task<std::optional<PickedStoryFile>> SocialStoryAdapter::pickVideo(QWidget*)
{
    auto picking = pick(true);
    std::optional<PickedStoryFile> file = co_await std::move(picking);
    co_return file;
}

bool SocialStoryAdapter::hasCamera() const
{
    auto camera = platform::registry().service<platform::CameraCaptureService>(platform::names::cameraCapture);
    return camera && camera->hasCamera();
}

QCoro::Task<std::optional<PickedStoryFile>> SocialStoryAdapter::takePhoto(QWidget* parent)
{
    auto camera = platform::registry().service<platform::CameraCaptureService>(platform::names::cameraCapture);
    if (!camera || !camera->hasCamera())
        co_return std::nullopt;
    // The photo stays in memory until it is uploaded.
    std::optional<QByteArray> jpeg = CameraCaptureDialog::takePhoto(*camera, parent);
    if (!jpeg || jpeg->isEmpty())
        co_return std::nullopt;
    co_return PickedStoryFile{QString(), QString(), jpeg};
}

QCoro::Task<QString> SocialStoryAdapter::suggestCaption(QString systemMessage, QString userMessage)
{
    auto loading = AIConfigService::instance().loadConfig();
    AIConfig config = co_await std::move(loading);
    std::vector<DirectAIMessage> messages{DirectAIMessage{u"system"_s, systemMessage},
                                          DirectAIMessage{u"user"_s, userMessage}};
    auto asking = DirectAIClient::instance().chat(config, messages);
    QString reply = co_await std::move(asking);
    co_return reply;
}

QString SocialStoryAdapter::formatAiError(std::exception_ptr error) const
{
    return DirectAIClient::formatErrorFor(error);
}

QCoro::Task<bool> SocialStoryAdapter::confirmIllustration(QWidget* context)
{
    auto asking = AiThirdPartyNotice::confirmIllustration(context, providers_);
    bool confirmed = co_await std::move(asking);
    co_return confirmed;
}

QCoro::Task<QByteArray> SocialStoryAdapter::generateIllustrationBytes(QString description, int width, int height,
                                                                      int paletteIndex)
{
    auto loading = AIConfigService::instance().loadConfig();
    AIConfig config = co_await std::move(loading);
    auto drawing = DirectAIClient::instance().generateIllustrationBytes(config, description, width, height, paletteIndex);
    QByteArray bytes = co_await std::move(drawing);
    co_return bytes;
}

void SocialStoryAdapter::openProfile(QWidget*, QString userId)
{
    platform::router::Router* router = router_ ? router_() : nullptr;
    if (!router || userId.trimmed().isEmpty())
        return;
    // A page over the feed: going back returns to it.
    runQuietly(router->push(u"/user/"_s + QString::fromUtf8(QUrl::toPercentEncoding(userId.trimmed()))));
}

} // namespace zv
