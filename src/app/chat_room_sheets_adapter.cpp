#include "app/chat_room_sheets_adapter.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/member_providers.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_member_actions.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/state/provider_container.h"
#include "core/matrix/rooms/room_creation.h"
#include "core/matrix/rooms/room_list_actions.h"
#include "core/matrix/rooms/room_read_state.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/threads/thread_providers.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"

#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

ChatReadReceiptsAdapter::ChatReadReceiptsAdapter(MatrixRoomService& rooms, QObject* parent)
    : ReadReceiptsSource(parent)
    , rooms_(rooms)
{
    if (auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_))
        connect(&impl->readState(), &RoomReadState::receiptUpdate, this, &ReadReceiptsSource::receiptsChanged);
}

std::shared_ptr<const void> ChatReadReceiptsAdapter::roomHandle(const QString& roomId) const
{
    return rooms_.getRoomById(roomId);
}

QList<ReadReceiptInfo> ChatReadReceiptsAdapter::eventReadReceipts(const QString& roomId, const QString& eventId) const
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    if (!impl)
        return {};
    return impl->readState().getEventReadReceipts(roomId, eventId);
}

ChatRoomInfoAdapter::ChatRoomInfoAdapter(MatrixService& matrix, MatrixRoomService& rooms)
    : matrix_(matrix)
    , rooms_(rooms)
{
}

bool ChatRoomInfoAdapter::roomServiceExists() const
{
    return qobject_cast<MatrixRoomServiceImpl*>(&rooms_) != nullptr;
}

bool ChatRoomInfoAdapter::isPersonalRoom(const QString& roomId) const
{
    const std::shared_ptr<matrix::Room> room = rooms_.getRoomById(roomId);
    return room && RoomCreation::isPersonalRoomCandidate(*room);
}

int ChatRoomInfoAdapter::unreadThreadCount(const QString& roomId) const
{
    Q_UNUSED(roomId);
    return 0;
}

QCoro::Task<bool> ChatRoomInfoAdapter::markAsRead(QString roomId)
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    if (!impl)
        co_return false;
    MarkAsReadOptions options;
    options.force = true;
    options.includeAllEvents = true;
    const bool marked = co_await impl->readState().markAsReadWithOutcome(std::move(roomId), options);
    co_return marked;
}

QCoro::Task<void> ChatRoomInfoAdapter::markAllThreadsOpened(QString roomId)
{
    co_await markAllRoomThreadsOpenedDirect(std::move(roomId));
}

QCoro::Task<bool> ChatRoomInfoAdapter::leaveRoom(QString roomId)
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    if (!impl)
        co_return false;
    const bool left = co_await impl->actions().leaveRoom(std::move(roomId));
    co_return left;
}

qint64 ChatRoomInfoAdapter::sessionGeneration() const
{
    return matrix_.sessionGeneration();
}

std::optional<RoomNotifyState> ChatRoomInfoAdapter::notifyState(const QString& roomId) const
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    const std::shared_ptr<matrix::Room> room = rooms_.getRoomById(roomId);
    if (!impl || !room)
        return std::nullopt;
    switch (impl->getRoomPushRuleState(roomId, room.get())) {
    case matrix::PushRuleState::Notify: return RoomNotifyState::notify;
    case matrix::PushRuleState::MentionsOnly: return RoomNotifyState::mentionsOnly;
    case matrix::PushRuleState::DontNotify: break;
    }
    return RoomNotifyState::dontNotify;
}

QCoro::Task<void> ChatRoomInfoAdapter::setNotifyState(QString roomId, RoomNotifyState state)
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    if (!impl)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    matrix::PushRuleState level = matrix::PushRuleState::Notify;
    if (state == RoomNotifyState::mentionsOnly)
        level = matrix::PushRuleState::MentionsOnly;
    else if (state == RoomNotifyState::dontNotify)
        level = matrix::PushRuleState::DontNotify;
    // The room service logs the server's refusal and puts back the level in force.
    const bool applied = co_await impl->actions().setNotificationLevel(std::move(roomId), level);
    if (!applied)
        throw std::runtime_error("Máy chủ không nhận cài đặt thông báo");
}

ChatRoomMemberAdapter::ChatRoomMemberAdapter(MatrixService& matrix, MatrixRoomService& rooms,
    platform::state::ProviderContainer& providers, QObject* parent)
    : RoomMemberServices(parent)
    , matrix_(matrix)
    , rooms_(rooms)
    , providers_(providers)
{
}

ChatRoomMemberAdapter::~ChatRoomMemberAdapter() = default;

MatrixRoomServiceImpl& ChatRoomMemberAdapter::impl() const
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    if (!impl)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    return *impl;
}

QString ChatRoomMemberAdapter::ownUserId() const
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    matrix::Client* client = impl ? impl->clientOrNull() : nullptr;
    return client ? client->userId() : QString();
}

bool ChatRoomMemberAdapter::hasRoom(const QString& roomId) const
{
    return rooms_.getRoomById(roomId) != nullptr;
}

int ChatRoomMemberAdapter::powerLevel(const QString& roomId, const QString& userId) const
{
    const std::shared_ptr<matrix::Room> room = rooms_.getRoomById(roomId);
    if (!room)
        return 0;
    return MatrixRoomServiceImpl::userPowerLevel(*room, userId);
}

bool ChatRoomMemberAdapter::canKick(const QString& roomId) const
{
    const std::shared_ptr<matrix::Room> room = rooms_.getRoomById(roomId);
    return room && room->canKick();
}

QString ChatRoomMemberAdapter::memberDisplayName(const QString& roomId, const QString& userId) const
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    const std::shared_ptr<matrix::Room> room = rooms_.getRoomById(roomId);
    if (impl && room) {
        const QString computed = impl->safeGetUserFromMemory(*room, userId).displayName();
        if (!DisplayNameSanitizer::isRawOrInvalid(computed))
            return computed;
    }
    return DisplayNameSanitizer::cleanMatrixId(userId);
}

std::optional<QString> ChatRoomMemberAdapter::memberAvatarUrl(const QString& roomId, const QString& userId) const
{
    auto* impl = qobject_cast<MatrixRoomServiceImpl*>(&rooms_);
    const std::shared_ptr<matrix::Room> room = rooms_.getRoomById(roomId);
    if (!impl || !room)
        return std::nullopt;
    const QString avatar = impl->safeGetUserFromMemory(*room, userId).avatarUrl();
    if (avatar.isEmpty())
        return std::nullopt;
    return impl->mxcToHttpUrl(avatar);
}

void ChatRoomMemberAdapter::follow(const QString& roomId) const
{
    if (follows_.count(roomId))
        return;
    auto* self = const_cast<ChatRoomMemberAdapter*>(this);
    const auto changed = [self, roomId] { emit self->membersChanged(roomId); };
    std::vector<platform::state::Subscription> follows;
    follows.push_back(providers_.listen(roomMembersSnapshotProvider(roomId), changed));
    follows.push_back(providers_.listen(autoMemberLoadStateProvider(roomId), changed));
    follows_.emplace(roomId, std::move(follows));
}

std::optional<RoomMembersSnapshot> ChatRoomMemberAdapter::liveSnapshot(const QString& roomId) const
{
    follow(roomId);
    return providers_.read(roomMembersSnapshotProvider(roomId));
}

std::optional<AutoMemberLoadState> ChatRoomMemberAdapter::autoLoadState(const QString& roomId) const
{
    follow(roomId);
    return providers_.read(autoMemberLoadStateProvider(roomId));
}

QCoro::Task<void> ChatRoomMemberAdapter::kick(QString roomId, QString userId)
{
    RoomMemberActions actions(impl());
    co_await actions.kick(std::move(roomId), std::move(userId));
}

QCoro::Task<void> ChatRoomMemberAdapter::ban(QString roomId, QString userId)
{
    RoomMemberActions actions(impl());
    co_await actions.ban(std::move(roomId), std::move(userId));
}

QCoro::Task<void> ChatRoomMemberAdapter::unban(QString roomId, QString userId)
{
    RoomMemberActions actions(impl());
    co_await actions.unban(std::move(roomId), std::move(userId));
}

QCoro::Task<QString> ChatRoomMemberAdapter::createDM(QString userId)
{
    MatrixRoomServiceImpl& rooms = impl();
    QString roomId = co_await rooms.creation().createDM(std::move(userId));
    co_return roomId;
}

PinnedMessageLookup chatPinnedMessageLookup(MatrixRoomService& rooms)
{
    QPointer<MatrixRoomService> service = &rooms;
    PinnedMessageLookup lookup;
    lookup.cachedMessages = [service](const QString& roomId) -> std::vector<TimelineMessage> {
        RoomTimelines* timelines = service ? service->roomTimelines() : nullptr;
        if (!timelines)
            return {};
        return timelines->cachedMessages(roomId);
    };
    lookup.messageById = [service](const QString& roomId, const QString& eventId) -> std::optional<TimelineMessage> {
        RoomTimelines* timelines = service ? service->roomTimelines() : nullptr;
        if (!timelines)
            return std::nullopt;
        return timelines->getMessageById(roomId, eventId);
    };
    return lookup;
}

} // namespace zv
