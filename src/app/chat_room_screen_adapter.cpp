#include "app/chat_room_screen_adapter.h"

#include "core/matrix/rooms/room_polls_and_tasks.h"
#include "app/voice_media_adapter.h"

#include "app/client_room_feed.h"
#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/presence_providers.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/notifications/banners/in_app_notification_service.h"
#include "core/matrix/rooms/room_list_actions.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/session/matrix_service.h"
#include "core/notifications/notification_delivery.h"
#include "platform/matrix/client/client.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/scaffold/workspace_services.h"

using namespace Qt::StringLiterals;

namespace zv {

MatrixRoomServiceImpl* roomServiceImpl(MatrixRoomService& rooms)
{
    return qobject_cast<MatrixRoomServiceImpl*>(&rooms);
}

bool isPersonalChatRoom(const MatrixRoomServiceImpl* rooms, const QString& roomId)
{
    const std::shared_ptr<matrix::Room> room = rooms ? rooms->getRoomById(roomId) : nullptr;
    return room && RoomCreation::isPersonalRoomCandidate(*room);
}

MatrixChatRoomAccess::MatrixChatRoomAccess(ClientRoomFeed& feed, WorkspaceServices& workspace,
                                           platform::state::ProviderContainer& providers)
    : feed_(feed), workspace_(&workspace), providers_(providers)
{
}

MatrixRoomServiceImpl* MatrixChatRoomAccess::rooms() const
{
    return roomServiceImpl(feed_.roomService());
}

QCoro::Task<QString> MatrixChatRoomAccess::sendVoiceMessage(QString roomId, VoiceMessageInfo info)
{
    QString eventId = co_await RoomServiceVoiceMedia::sendVoiceMessage(feed_, roomId, std::move(info));
    co_return eventId;
}

QCoro::Task<QString> MatrixChatRoomAccess::sendAudioFile(QString roomId, QByteArray bytes, QString fileName,
    QString mimeType)
{
    QString eventId = co_await RoomServiceVoiceMedia::sendAudioFile(feed_, roomId, std::move(bytes),
        std::move(fileName), std::move(mimeType));
    co_return eventId;
}

QCoro::Task<std::optional<QString>> MatrixChatRoomAccess::sendLocation(QString roomId, QString body, QString geoUri)
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        throw std::runtime_error("Dịch vụ phòng chưa sẵn sàng");
    std::optional<QString> eventId = co_await service->media().sendLocation(std::move(body), std::move(roomId),
        std::move(geoUri));
    co_return eventId;
}

QCoro::Task<std::optional<QString>> MatrixChatRoomAccess::sendPoll(QString roomId, MatrixPoll poll)
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        throw std::runtime_error("Dịch vụ phòng chưa sẵn sàng");
    std::optional<QString> eventId = co_await service->polls().sendPoll(std::move(poll), std::move(roomId));
    co_return eventId;
}

QCoro::Task<std::optional<QString>> MatrixChatRoomAccess::sendTask(QString roomId, MatrixTask task)
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        throw std::runtime_error("Dịch vụ phòng chưa sẵn sàng");
    std::optional<QString> eventId = co_await service->polls().sendTask(std::move(roomId), std::move(task));
    co_return eventId;
}

std::shared_ptr<VoicePlayerServices> MatrixChatRoomAccess::voicePlayerServices()
{
    if (!voiceMedia_)
        voiceMedia_ = std::make_shared<RoomServiceVoiceMedia>(feed_);
    return voiceMedia_;
}

bool MatrixChatRoomAccess::roomServiceExists() const
{
    return rooms() != nullptr;
}

QString MatrixChatRoomAccess::signedInUserId() const
{
    return feed_.matrix().currentUserId().value_or(QString());
}

quint64 MatrixChatRoomAccess::sessionGeneration() const
{
    return quint64(feed_.matrix().sessionGeneration());
}

void MatrixChatRoomAccess::recordActiveRoom(const QString& roomId)
{
    if (workspace_)
        workspace_->setNotificationActiveRoom(roomId);
    if (MatrixRoomServiceImpl* service = rooms())
        service->setActiveRoomId(roomId);
}

void MatrixChatRoomAccess::clearActiveRoom(const QString& roomId)
{
    if (workspace_ && workspace_->notificationActiveRoom() == std::optional<QString>(roomId))
        workspace_->setNotificationActiveRoom(std::nullopt);
    if (MatrixRoomServiceImpl* service = rooms())
        service->clearActiveRoomId(roomId);
}

void MatrixChatRoomAccess::showRoomOnScreen(const void* view, const QString& roomId)
{
    InAppNotificationService::instance().showRoomOnScreen(view, roomId);
}

void MatrixChatRoomAccess::leaveScreen(const void* view)
{
    InAppNotificationService::instance().leaveScreen(view);
}

void MatrixChatRoomAccess::trimTimelines()
{
    if (MatrixRoomServiceImpl* service = rooms())
        service->timelines().trimTimelinesLru();
}

void MatrixChatRoomAccess::markAsRead(const QString& roomId, const MarkAsReadOptions& options)
{
    if (MatrixRoomServiceImpl* service = rooms())
        runQuietly(service->readState().markAsRead(roomId, options));
}

void MatrixChatRoomAccess::cancelSystemNotifications(const QString& roomId)
{
    MatrixRoomServiceImpl* service = rooms();
    const auto delivery = service ? service->neighbours().delivery : nullptr;
    if (delivery)
        runQuietly(delivery->cancelForRoom(roomId));
}

bool MatrixChatRoomAccess::isPersonalRoom(const QString& roomId) const
{
    return isPersonalChatRoom(rooms(), roomId);
}

bool MatrixChatRoomAccess::isInvite(const QString& roomId) const
{
    MatrixRoomServiceImpl* service = rooms();
    const std::shared_ptr<matrix::Room> room = service ? service->getRoomById(roomId) : nullptr;
    return room && room->membership() == matrix::Membership::Invite;
}

bool MatrixChatRoomAccess::holdsRoom(const QString& roomId) const
{
    MatrixRoomServiceImpl* service = rooms();
    return service && service->getRoomById(roomId) != nullptr;
}

QString MatrixChatRoomAccess::ownRoomName(const QString& roomId) const
{
    MatrixRoomServiceImpl* service = rooms();
    return service ? service->polls().ownRoomName(roomId, signedInUserId()) : QString();
}

QString MatrixChatRoomAccess::calleeUserId(const QString& roomId) const
{
    MatrixRoomServiceImpl* service = rooms();
    const std::shared_ptr<matrix::Room> room = service ? service->getRoomById(roomId) : nullptr;
    if (!room)
        return roomId;
    const QString own = service->viewerId();
    if (service->isDirectChatRoom(*room)) {
        const std::optional<RoomInfo> record = service->getRoomInfoById(roomId);
        if (record && record->directPeerUserId && !record->directPeerUserId->isEmpty())
            return *record->directPeerUserId;
    }
    for (const matrix::Member& member : room->participants()) {
        const QString id = member.userId().isEmpty() ? u"@unknown:unknown"_s : member.userId();
        if (id != own)
            return id;
    }
    return roomId;
}

void MatrixChatRoomAccess::refreshPresence(const QString& userId)
{
    if (MatrixPresenceRepository* presence = providers_.read(matrixPresenceRepositoryProvider))
        runQuietly([](QPointer<MatrixPresenceRepository> repository, QString user) -> QCoro::Task<void> {
            if (repository)
                co_await repository->refresh(user, true);
        }(presence, userId));
}

QCoro::Task<void> MatrixChatRoomAccess::joinRoom(QString roomId)
{
    matrix::Client* client = feed_.matrix().currentClient();
    if (!client)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    co_await client->joinRoom(roomId);
}

QCoro::Task<bool> MatrixChatRoomAccess::leaveRoom(QString roomId)
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        co_return false;
    co_return co_await service->actions().leaveRoom(std::move(roomId));
}

} // namespace zv
