#include "app/chat_room_composer_adapter.h"

#include "app/chat_room_screen_adapter.h"
#include "app/composer_typing_calls.h"
#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_sends.h"
#include "core/matrix/rooms/room_threads.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/session/matrix_service.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/membership.h"
#include "platform/matrix/model/room.h"

using namespace Qt::StringLiterals;

namespace zv {

MatrixComposerAccess::MatrixComposerAccess(MatrixService& matrix, MatrixRoomService& rooms, QObject* parent)
    : ComposerAccess(parent), matrix_(matrix), rooms_(rooms)
{
    connect(&matrix_, &MatrixService::stateAssigned, this, [this] { followClient(); });
    followClient();
}

MatrixComposerAccess::~MatrixComposerAccess() = default;

MatrixRoomServiceImpl* MatrixComposerAccess::rooms() const
{
    return roomServiceImpl(rooms_);
}

void MatrixComposerAccess::followClient()
{
    matrix::Client* client = matrix_.currentClient();
    if (followed_ == client && (client == nullptr || syncConnection_))
        return;
    disconnect(syncConnection_);
    syncConnection_ = {};
    followed_ = client;
    if (client)
        syncConnection_ = connect(client, &matrix::Client::syncUpdate, this, [this] { emit synced(); });
}

ComposerSessionStamp MatrixComposerAccess::session() const
{
    return {quint64(matrix_.sessionGeneration()), matrix_.currentClient()};
}

QString MatrixComposerAccess::signedInUserId() const
{
    return matrix_.currentUserId().value_or(QString());
}

QString MatrixComposerAccess::homeserverUrl() const
{
    return matrix_.homeserverUrl().value_or(QString());
}

std::optional<QString> MatrixComposerAccess::membership(const QString& roomId) const
{
    const std::shared_ptr<matrix::Room> room = rooms_.getRoomById(roomId);
    if (!room)
        return std::nullopt;
    return matrix::toString(room->membership());
}

bool MatrixComposerAccess::isPersonalRoom(const QString& roomId) const
{
    return isPersonalChatRoom(rooms(), roomId);
}

std::vector<TimelineMessage> MatrixComposerAccess::timelineMessages(const QString& roomId) const
{
    // The room's last built list: the list the room's timeline notifier starts from and follows.
    RoomTimelines* timelines = rooms_.roomTimelines();
    return timelines ? timelines->cachedMessages(roomId) : std::vector<TimelineMessage>{};
}

std::vector<TimelineMessage> MatrixComposerAccess::threadReplies(const QString& roomId,
    const QString& threadRootId) const
{
    Q_UNUSED(roomId);
    MatrixRoomServiceImpl* service = rooms();
    return service ? service->threads().getThreadReplies(threadRootId) : std::vector<TimelineMessage>{};
}

bool MatrixComposerAccess::canReplyTo(const TimelineMessage& message) const
{
    return MatrixRoomServiceImpl::canReplyTo(message);
}

std::optional<std::vector<ComposerParticipant>> MatrixComposerAccess::participants(const QString& roomId) const
{
    const std::shared_ptr<matrix::Room> room = rooms() ? rooms_.getRoomById(roomId) : nullptr;
    if (!room)
        return std::nullopt;
    std::vector<ComposerParticipant> members;
    for (const matrix::Member& member : room->participants()) {
        members.push_back({
            .userId = member.userId(),
            .displayName = member.displayName(),
            .avatarUrl = member.avatarUrl(),
            .membership = member.membership() ? matrix::toString(*member.membership()) : QString(),
        });
    }
    return members;
}

QCoro::Task<QString> MatrixComposerAccess::sendTextMessage(QString roomId, QString text, std::function<void()> onEcho)
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    QCoro::Task<QString> sending = service->sends().sendTextMessage(std::move(roomId), std::move(text),
        std::move(onEcho));
    co_return co_await std::move(sending);
}

QCoro::Task<QString> MatrixComposerAccess::sendReply(QString text, QString replyToEventId, QString roomId,
    std::function<void()> onEcho)
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    QCoro::Task<QString> sending = service->sends().sendReply(std::move(text), std::move(replyToEventId),
        std::move(roomId), std::move(onEcho));
    co_return co_await std::move(sending);
}

QCoro::Task<void> MatrixComposerAccess::editMessage(QString editedEventId, QString newText,
    std::function<void()> onEcho, QString roomId)
{
    MatrixRoomServiceImpl* service = rooms();
    if (!service)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    QCoro::Task<void> editing = service->sends().editMessage(std::move(editedEventId), std::move(newText),
        std::move(onEcho), std::move(roomId));
    co_await std::move(editing);
}

QCoro::Task<bool> MatrixComposerAccess::sendTyping(QString roomId, bool typing)
{
    QPointer<matrix::Client> client = matrix_.currentClient();
    if (!client)
        co_return false;
    QCoro::Task<bool> notice = sendTypingNotice(*client, std::move(roomId), typing);
    co_return co_await std::move(notice);
}

std::vector<ComposerTypist> MatrixComposerAccess::typingUsers(const QString& roomId) const
{
    const matrix::Client* client = matrix_.currentClient();
    if (!client)
        return {};
    return roomTypists(*client, roomId);
}

} // namespace zv
