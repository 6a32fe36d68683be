// The room preview of a record: which event stands for the room, its line, its two times, its delivery
// state and its sender label; and when the room's last event needs healing.

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_list_state.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/room_list_texts.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/timeline.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QDateTime timeOf(const matrix::Event& event)
{
    return QDateTime::fromMSecsSinceEpoch(event.originServerTs(), Qt::UTC);
}

bool isLeaveOrBan(const matrix::Event& event)
{
    return zv::isNonBumpingMemberEvent(event);
}

std::optional<MessageStatus> statusOf(const matrix::Event& event)
{
    switch (event.status()) {
    case matrix::Event::Status::Error: return MessageStatus::error;
    case matrix::Event::Status::Sending: return MessageStatus::sending;
    case matrix::Event::Status::Sent: return MessageStatus::sent;
    case matrix::Event::Status::Synced:
    case matrix::Event::Status::RoomState: return MessageStatus::synced;
    }
    return std::nullopt;
}

QString cutBeforeHyphen(const QString& name)
{
    const auto hyphen = name.indexOf(u'-');
    return hyphen < 0 ? name : name.left(hyphen).trimmed();
}

} // namespace

QString MatrixRoomServiceImpl::resolveCachedOrEventPlaintext(const matrix::Event& event) const
{
    if (bodies_)
        return zv::resolveCachedOrEventPlaintext(event, *bodies_);
    if (event.isRedacted())
        return u"Tin nhắn đã bị thu hồi"_s;
    if (list_->hooks.cachedDecryptedBody) {
        const auto cached = list_->hooks.cachedDecryptedBody(event.id());
        if (cached && !cached->isEmpty() && !roomlist::isUndecryptedText(*cached))
            return *cached;
    }
    if (matrix::isUndecrypted(event))
        return {};
    QString body = event.plainTextBody();
    if (zv::isEditRelationEvent(event) && body.startsWith(u"* "_s))
        body = body.mid(2).trimmed();
    return body;
}

QString MatrixRoomServiceImpl::previewSenderLabel(const matrix::Room& room, const QString& senderId) const
{
    try {
        bool found = false;
        QString name = resolveSenderIdentityImpl(&room, senderId, std::nullopt, std::nullopt, false, &found).displayName;
        // A found name is known to be neither raw nor invalid: only the id's fallback needs the test.
        if ((!found && DisplayNameSanitizer::isRawOrInvalid(name)) || name == u"Thành viên")
            name = DisplayNameSanitizer::cleanMatrixId(senderId);
        return cutBeforeHyphen(name);
    } catch (...) {
        return DisplayNameSanitizer::cleanMatrixId(senderId);
    }
}

MatrixRoomServiceImpl::RoomPreview MatrixRoomServiceImpl::computeRoomPreview(const matrix::Room& room) const
{
    RoomPreview result;
    const QString viewer = room.ownUserId();
    const auto lastEvent = room.lastEvent();

    // 1. The open timeline of this very room.
    const matrix::Timeline* timeline = nullptr;
    if (list_->hooks.openTimeline) {
        timeline = list_->hooks.openTimeline(room.id());
        if (timeline && (timeline->roomId() != room.id() || getRoomById(room.id()).get() != &room))
            timeline = nullptr;
    }
    InferredPrevContents inferred;
    LatestEdits edits;
    if (timeline) {
        // The timeline's last pass over these very events inferred the same contents.
        std::optional<InferredPrevContents> known;
        if (list_->hooks.inferredPrevContents)
            known = list_->hooks.inferredPrevContents(room.id(), timeline->events());
        inferred = known ? std::move(*known) : zv::inferMissingMembershipPrevContent(timeline->events());
        edits = zv::collectLatestEdits(timeline->events());
    }
    auto inferredFor = [&](const matrix::Event& event) -> const nlohmann::json* {
        const auto it = inferred.constFind(event.id());
        return it == inferred.cend() ? nullptr : &*it;
    };

    // 2. The newest candidates among the loaded events and the last event.
    std::optional<matrix::Event> bump;
    std::optional<matrix::Event> preview;
    if (timeline) {
        std::optional<matrix::Event> primary;
        std::optional<matrix::Event> secondary;
        auto consider = [&](const matrix::Event& event) {
            if (!roomlist::isPreviewCandidate(&room, event, lastEvent ? &*lastEvent : nullptr, inferredFor(event)))
                return;
            const qint64 ts = event.originServerTs();
            if (!isLeaveOrBan(event) && (!bump || ts > bump->originServerTs()))
                bump = event;
            auto& slot = zv::isPrimaryConversationEvent(event.type()) ? primary : secondary;
            if (!slot || ts > slot->originServerTs())
                slot = event;
        };
        for (const auto& event : timeline->events())
            consider(event);
        if (lastEvent)
            consider(*lastEvent);
        if (!primary || (secondary && secondary->originServerTs() > primary->originServerTs()))
            preview = secondary;
        else
            preview = primary;
    }
    // 3. Else the last event itself.
    if (!preview && lastEvent && roomlist::isPreviewEvent(&room, *lastEvent, inferredFor(*lastEvent))) {
        preview = lastEvent;
        if (!zv::isNonBumpingMemberEvent(*lastEvent))
            bump = lastEvent;
    }

    // 4. Activity time.
    std::optional<QDateTime> activity;
    if (bump) {
        activity = timeOf(*bump);
        const auto edit = edits.constFind(bump->id());
        if (edit != edits.cend() && edit->editedAt > *activity)
            activity = edit->editedAt;
    }

    // 5. The preview line.
    std::optional<QDateTime> previewTime;
    const QString undecryptable = QString::fromUtf8(roomlist::kUndecryptablePreview);
    if (preview) {
        const auto aggregate = edits.constFind(preview->id());
        const bool hasAggregate = aggregate != edits.cend();
        const QString type = preview->type();
        if (type == u"m.room.message" || type == u"m.room.encrypted") {
            QString body;
            if (hasAggregate)
                body = aggregate->editedBody;
            else if (const auto own = zv::isEditRelationEvent(*preview) ? zv::extractEditedBody(*preview)
                                                                               : std::nullopt)
                body = *own;
            else
                body = resolveCachedOrEventPlaintext(*preview);
            if (type == u"m.room.encrypted" && (body.isEmpty() || roomlist::isUndecryptedText(body)))
                result.lastMessage = undecryptable;
            else
                result.lastMessage = roomlist::formatLastMessagePreview(body);
        } else {
            const bool member = type == u"m.room.member";
            result.lastMessage = roomlist::eventDescription(room, *preview, member ? inferredFor(*preview) : nullptr);
        }
        previewTime = timeOf(*preview);
        if (hasAggregate && aggregate->editedAt > *previewTime)
            previewTime = aggregate->editedAt;
        const QString sender = preview->sender();
        result.lastMessageSenderId = sender;
        result.isLastMessageFromMe = sender == viewer;
        result.lastMessageSenderName = result.isLastMessageFromMe ? u"Bạn"_s : previewSenderLabel(room, sender);
        result.lastMessageStatus = statusOf(*preview);
    }

    // 6. The newest message of the room's cached message list.
    if (list_->hooks.newestCachedMessage) {
        if (const auto message = list_->hooks.newestCachedMessage(room.id())) {
            const bool readable = !roomlist::isUndecryptedText(message->body);
            if (!activity || message->timestamp > *activity)
                activity = message->timestamp;
            const bool noUsableLine = !result.lastMessage || result.lastMessage->isEmpty()
                || *result.lastMessage == undecryptable;
            if (!previewTime || message->timestamp > *previewTime || (noUsableLine && readable)) {
                if (readable)
                    result.lastMessage = roomlist::formatLastMessagePreview(message->body);
                else if (!result.lastMessage)
                    result.lastMessage = undecryptable;
                if (!previewTime || message->timestamp > *previewTime)
                    previewTime = message->timestamp;
                result.lastMessageSenderId = message->senderId;
                result.isLastMessageFromMe = message->isMe;
                if (message->isMe)
                    result.lastMessageSenderName = u"Bạn"_s;
                else if (DisplayNameSanitizer::isRawOrInvalid(message->senderName))
                    result.lastMessageSenderName = DisplayNameSanitizer::cleanMatrixId(message->senderId);
                else
                    result.lastMessageSenderName = cutBeforeHyphen(message->senderName).trimmed();
            }
        }
    }

    // 7. The preview time.
    const auto created = list_->creationTimes.constFind(room.id());
    const std::optional<QDateTime> creationTime =
        created == list_->creationTimes.cend() ? std::nullopt : std::optional<QDateTime>(*created);
    if (previewTime) {
        result.lastMessageTime = creationTime && *creationTime > *previewTime ? creationTime : previewTime;
    } else if (lastEvent && lastEvent->type() != u"m.room.member" && lastEvent->originServerTs() >= 1) {
        result.lastMessageTime = timeOf(*lastEvent);
    } else {
        result.lastMessageTime = creationTime;
    }

    // 8. The activity time that orders the list: a leave or ban does not move the room.
    if (!preview || !zv::isNonBumpingMemberEvent(*preview)) {
        std::optional<QDateTime> value = activity ? activity : result.lastMessageTime;
        if (creationTime && (!value || *creationTime > *value))
            value = creationTime;
        if (value)
            list_->activityTimes.insert(room.id(), *value);
        result.lastActivityTime = value;
    } else if (activity) {
        result.lastActivityTime = activity;
    } else if (const auto remembered = list_->activityTimes.constFind(room.id());
               remembered != list_->activityTimes.cend()) {
        result.lastActivityTime = *remembered;
    } else if (creationTime) {
        result.lastActivityTime = creationTime;
    } else if (const auto create = room.state(u"m.room.create"_s); create && !create->id().isEmpty()) {
        result.lastActivityTime = timeOf(*create);
    }

    // 10. Rooms without a line.
    if (!result.lastMessage || result.lastMessage->trimmed().isEmpty()) {
        const bool unread = room.notificationCount() >= 1 || room.highlightCount() >= 1 || room.isMarkedUnread();
        if (unread) {
            result.lastMessage = u"Tin nhắn mới"_s;
        } else if (creationTime || room.state(u"m.room.create"_s)) {
            result.lastMessage = isDirectChatRoom(room) ? u"Cuộc trò chuyện đã được tạo"_s
                                                        : u"Nhóm trò chuyện mới đã được tạo"_s;
        }
    }

    // 11. Heal a joined room whose last event is missing or a placeholder.
    if (room.membership() == matrix::Membership::Join
        && (!preview || !lastEvent || lastEvent->type() == QLatin1String(matrix::Event::kRefreshingLastEventType)))
        const_cast<MatrixRoomServiceImpl*>(this)->scheduleHealMissingLastEvent(room);
    return result;
}

std::optional<MatrixRoomServiceImpl::PreviewTimes> MatrixRoomServiceImpl::previewTimesWithoutLine(
    const matrix::Room& room) const
{
    // Without an open timeline of the room (its candidates and edits), a cached message list or a creation time
    // of this session, computeRoomPreview takes both times from the last event whatever its content: a preview
    // event bumps the room with its own time (steps 3, 4, 7, 8), and any other event that is no membership event
    // gives its time as the message time (step 7), which then orders the room (step 8). Membership events (a
    // leave does not bump; a profile change leaves no time), encrypted events (their decryption may replace
    // them) and events not yet sent or without a time are left to computeRoomPreview.
    if (list_->creationTimes.contains(room.id()))
        return std::nullopt;
    if (list_->hooks.openTimeline && list_->hooks.openTimeline(room.id()))
        return std::nullopt;
    if (list_->hooks.newestCachedMessage && list_->hooks.newestCachedMessage(room.id()))
        return std::nullopt;
    const auto stored = room.storedLastEvent();
    if (!stored || stored->status != matrix::Event::Status::Synced || stored->originServerTs < 1
        || stored->type == u"m.room.member" || stored->type == u"m.room.encrypted"
        || stored->type == QLatin1String(matrix::Event::kRefreshingLastEventType))
        return std::nullopt;
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(stored->originServerTs, Qt::UTC);
    return PreviewTimes{time, time, stored->id};
}

} // namespace zv
