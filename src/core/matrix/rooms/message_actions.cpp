// The actions on an existing message: reactions, edits, deletions and the retry of a failed text.
#include "core/matrix/rooms/room_sends.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/media_send_intent.h"
#include "core/matrix/rooms/message_send_exception.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/sync/message_event_retry.h"
#include "platform/matrix/api/admin_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

MessageSendException editNotOwn()
{
    return MessageSendException(u"Chỉ có thể sửa tin nhắn của chính bạn."_s, u"EDIT_NOT_OWN"_s);
}

// The user's own reaction with this key on the event, as the open timeline holds it.
std::optional<matrix::Event> ownReaction(const matrix::Timeline& timeline, const QString& userId,
    const QString& eventId, const QString& key)
{
    for (const matrix::Event& event : timeline.events()) {
        if (!RoomTimelines::hasType(event, "m.reaction") || event.isRedacted() || event.sender() != userId)
            continue;
        const auto& relation = event.content().find("m.relates_to");
        if (relation == event.content().end() || !relation->is_object())
            continue;
        if (event.relationTarget() == eventId && event.annotationKey() == key)
            return event;
    }
    return std::nullopt;
}

// What a retry action captured when it was made: the send intent of the account (session, client, user) and
// the room object.
struct RetryContext
{
    MatrixService* matrix = nullptr;
    MediaSendIntent intent;
    std::weak_ptr<matrix::Room> room;
};

bool retryStillCurrent(const RetryContext& context, const QPointer<RoomSends>& sends,
    const MatrixRoomServiceImpl& service)
{
    if (!sends)
        return false;
    matrix::Client* current = service.clientOrNull();
    std::optional<QString> userId;
    if (current)
        userId = current->userId();
    if (!current || !context.intent.isCurrent(*context.matrix, userId))
        return false;
    // The room is still the very room object, and it belongs to the client the intent noted.
    const auto room = context.room.lock();
    matrix::Client* noted = context.intent.client();
    return room && current->room(context.intent.roomId()) == room && noted
        && noted->room(context.intent.roomId()) == room;
}

QCoro::Task<std::optional<QString>> runRetry(QPointer<RoomSends> sends, MatrixRoomServiceImpl* service,
    RetryContext context, matrix::Event event)
{
    if (!sends)
        throw MessageRetryStateError("STALE_SESSION");
    if (sends->hasPendingSend(context.intent.roomId()))
        throw MessageSendException::sendPending();
    auto stillCurrent = [context, sends, service] { return retryStillCurrent(context, sends, *service); };
    const MessageEventRetry::Result result = service->messageEventRetry().send(event, std::move(stillCurrent));
    co_return co_await result;
}

} // namespace

QCoro::Task<void> RoomSends::sendReaction(QString eventId, QString key, QString roomId)
{
    const auto room = service_.getRoomById(roomId);
    if (!room)
        co_return;
    matrix::Client& client = service_.client();
    std::optional<matrix::Event> existing;
    if (const auto* timeline = service_.timelines().openTimeline(roomId))
        existing = ownReaction(*timeline, client.userId(), eventId, key);
    QPointer<RoomSends> self(this);
    if (existing) {
        QString reactionId = existing->id();
        QString target = roomId;
        co_await client.sender().redact(std::move(target), std::move(reactionId));
    } else {
        QString target = roomId;
        QString relatesTo = eventId;
        QString reactionKey = key;
        co_await client.sender().sendReaction(std::move(target), std::move(relatesTo), std::move(reactionKey));
    }
    if (self)
        service_.timelines().emitTimeline(roomId);
}

QCoro::Task<void> RoomSends::editMessage(QString editedEventId, QString newText, std::function<void()> onEcho,
    QString roomId)
{
    const auto room = service_.getRoomById(roomId);
    if (!room)
        co_return;
    QPointer<RoomSends> self(this);
    const QString userId = service_.client().userId();
    QString lookupRoom = roomId;
    QString lookupId = editedEventId;
    const std::optional<matrix::Event> edited = co_await findEvent(std::move(lookupRoom), std::move(lookupId));
    if (!self)
        co_return;
    if (!edited || edited->sender() != userId)
        throw editNotOwn();

    const MatrixTextContent text = buildTextContent(*room, newText);
    nlohmann::ordered_json content = nlohmann::ordered_json::object();
    content["msgtype"] = "m.text";
    content["body"] = (u"* "_s + text.body).toStdString();
    content["format"] = "org.matrix.custom.html";
    content["formatted_body"] = (u"* "_s + text.formattedBody).toStdString();
    content["m.mentions"] = text.mentions;
    content["m.new_content"] = text.toEventContent();
    nlohmann::ordered_json relation = nlohmann::ordered_json::object();
    relation["rel_type"] = "m.replace";
    relation["event_id"] = editedEventId.toStdString();
    content["m.relates_to"] = std::move(relation);

    std::shared_ptr<matrix::Room> target = room;
    const std::optional<QString> eventId = co_await sendEventWithEchoFirst(target, std::move(content),
        std::move(onEcho));
    requireSentEvent(eventId);
    qInfo().noquote() << u"✅ Edited message: "_s + editedEventId;
}

QCoro::Task<bool> RoomSends::deleteMessage(QString eventId, QString roomId, std::optional<QString> reason)
{
    const auto room = service_.getRoomById(roomId);
    if (!room)
        co_return false;
    QPointer<RoomSends> self(this);
    QString lookupRoom = roomId;
    QString lookupId = eventId;
    std::optional<matrix::Event> found = co_await findEvent(std::move(lookupRoom), std::move(lookupId));
    if (!self || !found)
        co_return false;
    matrix::Client& client = service_.client();
    // The redaction starts here; the room is re-emitted before it answers.
    QCoro::Task<QString> redaction = client.sender().redact(roomId, found->id(), reason);
    service_.timelines().emitTimeline(roomId, true);
    co_await std::move(redaction);
    if (!self)
        co_return true;
    service_.timelines().emitTimeline(roomId, true);
    qInfo().noquote() << u"✅ Deleted message: "_s + eventId;
    co_return true;
}

QCoro::Task<void> RoomSends::reportEvent(QString roomId, QString eventId, QString reason)
{
    matrix::Client& client = service_.client();
    co_await matrix::reportEvent(client.api(), std::move(roomId), std::move(eventId), std::move(reason));
}

std::optional<RoomSends::RetryAction> RoomSends::messageRetry(const QString& roomId, const TimelineMessage& message)
{
    if (!message.isMe || message.status != MessageStatus::error || message.type != MessageType::text)
        return std::nullopt;
    const auto room = service_.getRoomById(roomId);
    matrix::Client* client = service_.clientOrNull();
    const auto* timeline = service_.timelines().openTimeline(roomId);
    if (!room || !client || !timeline)
        return std::nullopt;
    const auto index = timeline->indexOf(message.eventId);
    if (!index)
        return std::nullopt;
    const matrix::Event event = timeline->events().at(*index);
    const QString userId = client->userId();
    if (event.status() != matrix::Event::Status::Error || event.transactionId().isEmpty() || event.sender() != userId)
        return std::nullopt;

    RetryContext context{&service_.matrix(), MediaSendIntent::capture(service_.matrix(), userId, roomId), room};
    if (hasPendingSend(roomId))
        return std::nullopt;
    QPointer<RoomSends> self(this);
    MatrixRoomServiceImpl* service = &service_;
    return RetryAction([self, service, context, event] { return runRetry(self, service, context, event); });
}

} // namespace zv
