#include "features/social/post_detail/post_reading_services.h"

#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/profiles/profile_session.h"
#include "core/matrix/providers/matrix_service_session_access.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/notifications/banners/in_app_notification_service.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/services/file_picker_service.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QFile>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

class ReadingProfileSession final : public ProfileSession
{
public:
    explicit ReadingProfileSession(QPointer<MatrixService> service) : service_(std::move(service)) {}
    matrix::Client* currentClient() const override { return service_ ? service_->currentClient() : nullptr; }

private:
    QPointer<MatrixService> service_;
};

} // namespace

SessionPostReadingServices::SessionPostReadingServices()
    : SessionPostReadingServices(Sources{})
{
}

SessionPostReadingServices::SessionPostReadingServices(Sources sources)
    : sources_(std::move(sources))
{
    MatrixProfileService::Dependencies dependencies;
    dependencies.session = std::make_shared<ReadingProfileSession>(&matrix());
    dependencies.defaultHomeserverUrl = QUrl(matrix().defaultHomeserverUrl());
    profiles_ = std::make_shared<MatrixProfileService>(std::move(dependencies));
}

SessionPostReadingServices::~SessionPostReadingServices() = default;

MatrixService& SessionPostReadingServices::matrix() const
{
    return sources_.matrix ? *sources_.matrix : MatrixService::instance();
}

MatrixSocialService& SessionPostReadingServices::social() const
{
    return sources_.social ? *sources_.social : MatrixSocialService::instance();
}

InAppNotificationService& SessionPostReadingServices::banners() const
{
    return sources_.banners ? *sources_.banners : InAppNotificationService::instance();
}

MatrixRoomServiceImpl* SessionPostReadingServices::rooms() const
{
    if (sources_.rooms)
        return sources_.rooms();
    return qobject_cast<MatrixRoomServiceImpl*>(MatrixServiceSessionAccess::instance().roomService());
}

QString SessionPostReadingServices::viewerId() const
{
    if (matrix::Client* client = matrix().currentClient())
        return client->userId();
    return {};
}

std::optional<MatrixProfile> SessionPostReadingServices::cachedOwnProfile() const
{
    return profiles_->cachedCurrentUserProfile();
}

QCoro::Task<std::optional<MatrixProfile>> SessionPostReadingServices::fetchOwnProfile()
{
    std::shared_ptr<MatrixProfileService> profiles = profiles_;
    auto reading = profiles->getCurrentUserProfile();
    co_return co_await std::move(reading);
}

QCoro::Task<QString> SessionPostReadingServices::uploadFile(QByteArray bytes, QString fileName)
{
    std::shared_ptr<MatrixProfileService> profiles = profiles_;
    auto uploading = profiles->uploadFile(std::move(bytes), std::move(fileName));
    co_return co_await std::move(uploading);
}

QString SessionPostReadingServices::mxcToHttpUrl(const QString& mxc) const
{
    return profiles_->mxcToHttpUrl(mxc);
}

std::vector<MatrixProfile> SessionPostReadingServices::knownColleagues(const std::optional<QString>& prioritizeRoomId,
    const QString& query)
{
    return social().getKnownColleagues(false, prioritizeRoomId, query);
}

std::optional<QString> SessionPostReadingServices::cachedDisplayName(const QString& userId)
{
    return social().getCachedDisplayName(userId);
}

std::optional<QString> SessionPostReadingServices::cachedAvatarUrl(const QString& userId)
{
    return social().getCachedAvatarUrl(userId);
}

QString SessionPostReadingServices::resolveUserDisplayName(const QString& userId)
{
    return social().resolveUserDisplayName(userId);
}

QMap<QString, QString> SessionPostReadingServices::postReactors(const QString& postId) const
{
    return social().getPostReactors(postId);
}

std::optional<std::pair<QString, QString>> SessionPostReadingServices::memberOf(const QString& roomId,
    const QString& userId) const
{
    MatrixRoomServiceImpl* service = rooms();
    matrix::Client* client = matrix().currentClient();
    if (!service || !client || roomId.isEmpty())
        return std::nullopt;
    const std::shared_ptr<matrix::Room> room = client->room(roomId);
    if (!room)
        return std::nullopt;
    const matrix::Member member = service->safeGetUserFromMemory(*room, userId);
    if (member.isBare())
        return std::pair<QString, QString>{QString(), QString()};
    return std::pair<QString, QString>{member.rawDisplayName(), member.avatarUrl()};
}

std::optional<QString> SessionPostReadingServices::activePostId() const
{
    return banners().activePostId;
}

void SessionPostReadingServices::setActivePostId(std::optional<QString> postId)
{
    banners().activePostId = std::move(postId);
}

void SessionPostReadingServices::pickImage(std::function<void(std::optional<PickedCommentImage>)> done)
{
    auto picker = platform::registry().service<platform::FilePickerService>(platform::names::filePicker);
    if (!picker) {
        done(std::nullopt);
        return;
    }
    platform::FilePickRequest request;
    request.type = platform::PickedFileType::image;
    request.withData = true;
    picker->pickFiles(request, [done = std::move(done)](QList<platform::PickedFile> files) {
        if (files.isEmpty()) {
            done(std::nullopt);
            return;
        }
        const platform::PickedFile& file = files.first();
        PickedCommentImage image{.path = file.path, .name = file.name};
        if (file.bytes) {
            image.bytes = *file.bytes;
        } else {
            QFile reader(file.path);
            if (reader.open(QIODevice::ReadOnly))
                image.bytes = reader.readAll();
        }
        if (image.bytes.isEmpty()) {
            done(std::nullopt);
            return;
        }
        done(image);
    });
}

} // namespace zv
