#include "core/matrix/rooms/incoming_message_notifications.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/server/error_description.h"
#include "core/notifications/in_app_notification_sink.h"
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/rooms/message_bodies.h"
#include "core/matrix/rooms/notification_texts.h"
#include "core/matrix/rooms/room_service_hooks.h"
#include "core/matrix/rooms/room_texts.h"
#include "core/matrix/rooms/room_timelines.h"
#include "core/matrix/rooms/social_event_notifications.h"
#include "core/matrix/rooms/timeline_message.h"
#include "core/matrix/rooms/timeline_reactions.h"
#include "core/services/face/face_directory_rooms.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/power_levels.h"
#include "platform/matrix/model/room.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

void notifyPrintError(const std::exception_ptr& error)
{
    qDebug().noquote() << u"Error processing incoming notifications: "_s + server_detail::errorText(error);
}

constexpr qint64 kDefaultRoomMentionLevel = 50;

} // namespace

IncomingMessageNotifications::IncomingMessageNotifications(MatrixRoomServiceImpl& service)
    : service_(service)
    , serviceStartedAt_(service.clock().now())
    , serviceStartedAtMs_(serviceStartedAt_.toMSecsSinceEpoch())
{
    RoomServiceHooks& hooks = service_.hooks();
    hooks.decideNotifications = [this](const nlohmann::json& update) { handleIncomingNotifications(update); };
    hooks.onAccountReset.push_back([this] { reset(); });
}

IncomingMessageNotifications::~IncomingMessageNotifications() = default;

void IncomingMessageNotifications::reset()
{
    seen_.clear();
    order_.clear();
    primed_ = false;
}

// -- the rules --

bool IncomingMessageNotifications::isDirectSocialPayload(const QString& type, const nlohmann::json& content)
{
    static const QStringList socialTypes{u"app.social.post"_s, u"app.social.comment"_s, u"app.social.story"_s,
        u"app.social.profile.like"_s};
    if (socialTypes.contains(type))
        return true;
    if (!content.is_object())
        return false;
    for (const char* key : {"im.vanu.post", "im.vanu.comment", "im.vanu.story", "app.social.profile.like"}) {
        if (content.contains(key))
            return true;
    }
    return false;
}

bool IncomingMessageNotifications::isPollVote(const nlohmann::json& content)
{
    const QString body = platform::json::stringOrEmpty(platform::json::memberOrNull(content, "body"));
    if (body.contains(u"[POLL_VOTE]:"_s) || body.contains(u"\"type\":\"poll_vote\""_s))
        return true;
    return platform::json::stringOrEmpty(platform::json::memberOrNull(content, "type")) == u"poll_vote"_s;
}

bool IncomingMessageNotifications::isMentioned(const nlohmann::json& content, const QString& ownUserId,
    bool senderMayMentionRoom)
{
    const nlohmann::json& mentions = platform::json::memberOrNull(content, "m.mentions");
    if (mentions.is_object()) {
        const nlohmann::json& room = platform::json::memberOrNull(mentions, "room");
        if (room.is_boolean() && room.get<bool>() && senderMayMentionRoom)
            return true;
        const nlohmann::json& userIds = platform::json::memberOrNull(mentions, "user_ids");
        if (userIds.is_array()) {
            const std::string own = platform::json::toStdString(ownUserId);
            for (const auto& id : userIds) {
                if (id.is_string() && id.get<std::string>() == own)
                    return true;
            }
        }
    }
    if (ownUserId.isEmpty())
        return false;
    return platform::json::stringOrEmpty(platform::json::memberOrNull(content, "body")).contains(ownUserId);
}

bool IncomingMessageNotifications::mentionsWholeRoom(const nlohmann::json& content)
{
    const nlohmann::json& room = platform::json::memberOrNull(platform::json::memberOrNull(content, "m.mentions"), "room");
    return room.is_boolean() && room.get<bool>();
}

bool IncomingMessageNotifications::senderMayMentionRoom(const matrix::Room& room, const QString& senderId)
{
    qint64 required = kDefaultRoomMentionLevel;
    if (const auto powerLevels = room.state(u"m.room.power_levels"_s)) {
        const nlohmann::json& level = platform::json::memberOrNull(platform::json::memberOrNull(powerLevels->content(), "notifications"), "room");
        if (level.is_number_integer())
            required = level.get<qint64>();
    }
    return room.userPowerLevel(senderId) >= required;
}

bool IncomingMessageNotifications::settingsAllow(const NotificationSettings& settings, bool mentioned, bool direct)
{
    if (mentioned && settings.enableMentions)
        return true;
    if (direct)
        return settings.enableDirectMessages;
    return settings.enableGroupMessages;
}

IncomingMessageNotifications::DeliveryPath IncomingMessageNotifications::deliveryPath(bool claimed,
    bool onlyDigestEvent)
{
    if (!claimed)
        return DeliveryPath::show;
    if (onlyDigestEvent)
        return DeliveryPath::updateSummary;
    return DeliveryPath::promote;
}

bool IncomingMessageNotifications::isEdit(const nlohmann::json& content)
{
    return platform::json::stringOrEmpty(platform::json::memberOrNull(platform::json::memberOrNull(content, "m.relates_to"), "rel_type")) == u"m.replace"_s;
}

// -- one batch --

QCoro::Task<void> IncomingMessageNotifications::handleIncomingNotifications(const nlohmann::json& syncUpdate)
{
    const quint64 generation = service_.generation();
    const nlohmann::json& rooms = platform::json::memberOrNull(syncUpdate, "rooms");
    try {
        const nlohmann::json& invited = platform::json::memberOrNull(rooms, "invite");
        if (primed_ && invited.is_object())
            handleInvitations(invited);
    } catch (...) {
        notifyPrintError(std::current_exception());
    }

    std::vector<RoomBatch> batches;
    const nlohmann::json& joined = platform::json::memberOrNull(rooms, "join");
    if (joined.is_object()) {
        if (!primed_) {
            absorbFirstBatch(joined);
            primed_ = true;
        } else {
            // Only the timelines are kept past this call, each event copied once: the handling of an event may
            // wait, and the update belongs to the caller.
            for (const auto& [roomKey, roomUpdate] : joined.items()) {
                const nlohmann::json& timeline
                    = platform::json::memberOrNull(platform::json::memberOrNull(roomUpdate, "timeline"), "events");
                if (!timeline.is_array())
                    continue;
                const QString roomId = platform::json::toQString(roomKey);
                auto events = std::make_shared<std::vector<matrix::Event>>();
                events->reserve(timeline.size());
                for (const auto& eventJson : timeline)
                    events->emplace_back(eventJson, matrix::Event::Status::Synced, roomId);
                batches.push_back(RoomBatch{roomId, std::move(events)});
            }
        }
    }
    return handleJoinedRooms(std::move(batches), generation);
}

QCoro::Task<void> IncomingMessageNotifications::handleJoinedRooms(std::vector<RoomBatch> rooms, quint64 generation)
{
    std::weak_ptr<int> alive = life_;
    for (const RoomBatch& batch : rooms) {
        // Shared by the room's events: member joins read the whole batch of the room, the others never do.
        for (const matrix::Event& event : *batch.events) {
            if (alive.expired() || !stillCurrent(generation))
                co_return;
            try {
                QString roomId = batch.roomId;
                matrix::Event current = event;
                std::shared_ptr<const std::vector<matrix::Event>> batchEvents = batch.events;
                co_await handleJoinedEvent(roomId, current, batchEvents, generation);
            } catch (...) {
                // One broken event must not keep the rest of the batch from alerting.
                notifyPrintError(std::current_exception());
            }
        }
    }
}

void IncomingMessageNotifications::handleInvitations(const nlohmann::json& invited)
{
    const QString ownUserId = service_.client().userId();
    for (const auto& [roomKey, roomUpdate] : invited.items()) {
        const QString roomId = platform::json::toQString(roomKey);
        const QString key = u"invite_"_s + roomId;
        if (seen_.contains(key))
            continue;
        remember(key, false);
        try {
            std::shared_ptr<matrix::Room> room = service_.getRoomById(roomId);
            if (!room)
                room = service_.client().room(roomId);
            // An invitation the client cannot place names no room and no inviter: nothing to tell.
            if (!room)
                continue;
            const bool direct = service_.isDirectChatRoom(*room);
            const InvitationTexts texts = invitationTexts(*room, ownUserId, direct);
            if (auto banners = service_.neighbours().banners) {
                InAppNotification banner;
                banner.id = key;
                banner.body = texts.body;
                banner.roomId = roomId;
                banner.senderName = texts.inviterName;
                banner.roomName = texts.roomName;
                if (direct)
                    banner.type = InAppNotificationType::friendRequest;
                else
                    banner.type = InAppNotificationType::system;
                banners->notify(banner);
            }
            if (auto delivery = service_.neighbours().delivery) {
                OsNotificationRequest request;
                request.body = texts.body;
                request.title = texts.title;
                request.eventId = key;
                request.roomId = roomId;
                request.targetUserId = ownUserId;
                delivery->showNotification(std::move(request));
            }
        } catch (...) {
            notifyPrintError(std::current_exception());
        }
    }
}

void IncomingMessageNotifications::absorbFirstBatch(const nlohmann::json& joined)
{
    const std::optional<QString> openRoom = openRoomId();
    const auto delivery = service_.neighbours().delivery;
    for (const auto& [roomKey, roomUpdate] : joined.items()) {
        const QString roomId = platform::json::toQString(roomKey);
        const nlohmann::json& timeline = platform::json::memberOrNull(platform::json::memberOrNull(roomUpdate, "timeline"), "events");
        if (!timeline.is_array())
            continue;
        for (const auto& event : timeline) {
            const QString eventId = platform::json::stringOrEmpty(platform::json::memberOrNull(event, "event_id"));
            if (eventId.isEmpty())
                continue;
            remember(eventId, false);
            if (delivery && openRoom == roomId)
                delivery->cancelForEvent(eventId, roomId);
        }
    }
}

QCoro::Task<void> IncomingMessageNotifications::handleJoinedEvent(QString roomId, matrix::Event event,
    std::shared_ptr<const std::vector<matrix::Event>> roomBatch, quint64 generation)
{
    std::weak_ptr<int> alive = life_;
    const QString ownUserId = service_.client().userId();
    if (event.sender() == ownUserId)
        co_return;
    const QString eventId = event.id();
    if (eventId.isEmpty())
        co_return;
    if (event.originServerTs() <= serviceStartedAtMs_ - kStartSlackMs) {
        remember(eventId, false);
        co_return;
    }
    if (seen_.contains(eventId))
        co_return;
    remember(eventId, true);

    std::shared_ptr<matrix::Room> room = service_.getRoomById(roomId);
    if (room && isFaceDirectoryRoom(*room))
        co_return;

    // Social events are decided by the social side, whatever room they arrive in.
    auto decrypted = std::make_shared<std::optional<matrix::Event>>();
    bool social = isDirectSocialPayload(event.type(), event.content());
    bool plainGroup = false;
    if (room)
        plainGroup = !service_.isSocialFeedRoom(*room) && room->createType() != u"m.space"_s
            && !service_.isDirectChatRoom(*room);
    if (!social && plainGroup) {
        QString id = roomId;
        matrix::Event candidate = event;
        social = co_await routesToSocial(id, candidate, decrypted);
        if (alive.expired() || !stillCurrent(generation))
            co_return;
    }
    if (room && service_.isSocialFeedRoom(*room)) {
        handleSocialEventNotification(roomId, event, *decrypted);
        co_return;
    }
    if (social) {
        handleSocialEventNotification(roomId, event, *decrypted);
        co_return;
    }

    if (openRoomId() == roomId) {
        if (auto delivery = service_.neighbours().delivery)
            delivery->cancelForEvent(eventId, roomId);
        co_return;
    }

    const QString type = event.type();
    if (type == u"m.call.invite"_s) {
        announceIncomingCall(roomId, room.get(), event);
        co_return;
    }
    if (type == u"m.room.member"_s) {
        if (platform::json::stringOrEmpty(platform::json::memberOrNull(event.content(), "membership")) == u"join"_s && room)
            handleMemberJoin(roomId, *room, event, *roomBatch);
        co_return;
    }
    if (type != u"m.room.message"_s && type != u"m.room.encrypted"_s)
        co_return;
    std::optional<matrix::Event> fetched = *decrypted;
    co_await handleMessage(roomId, room, event, fetched, generation);
}

QCoro::Task<bool> IncomingMessageNotifications::routesToSocial(QString roomId, matrix::Event event,
    std::shared_ptr<std::optional<matrix::Event>> decrypted)
{
    if (event.type() == u"m.room.encrypted"_s) {
        QString id = event.id();
        *decrypted = co_await fetchEvent(roomId, id);
        if (*decrypted && isDirectSocialPayload((*decrypted)->type(), (*decrypted)->content()))
            co_return true;
        co_return false;
    }
    if (event.type() != u"m.reaction"_s)
        co_return false;
    const nlohmann::json& postId = platform::json::memberOrNull(event.content(), "post_id");
    if (!postId.is_null())
        co_return true;
    const nlohmann::json& relation = platform::json::memberOrNull(event.content(), "m.relates_to");
    const QString targetId = platform::json::stringOrEmpty(platform::json::memberOrNull(relation, "event_id"));
    if (!relation.is_object() || !targetId.startsWith(u'$'))
        co_return false;
    const std::optional<matrix::Event> target = co_await fetchEvent(roomId, targetId);
    if (!target)
        co_return false;
    if (isDirectSocialPayload(target->type(), target->content()))
        co_return true;
    const nlohmann::json& targetRelation = platform::json::memberOrNull(target->content(), "m.relates_to");
    const bool threadOfPost = platform::json::stringOrEmpty(platform::json::memberOrNull(targetRelation, "rel_type")) == u"m.thread"_s
        && !platform::json::memberOrNull(target->content(), "post_id").is_null();
    if (threadOfPost)
        co_return true;
    co_return false;
}

QCoro::Task<std::optional<matrix::Event>> IncomingMessageNotifications::fetchEvent(QString roomId, QString eventId)
{
    // A lookup that fails counts as not found here: it only refines where the event goes.
    try {
        matrix::Client& client = service_.client();
        std::optional<matrix::Event> found = co_await client.getEventById(roomId, eventId);
        co_return found;
    } catch (...) {
    }
    co_return std::nullopt;
}

void IncomingMessageNotifications::handleMemberJoin(const QString& roomId, const matrix::Room& room,
    const matrix::Event& event, const std::vector<matrix::Event>& roomBatch)
{
    const std::optional<QString> text = memberJoinBody(room, event, roomBatch);
    if (!text)
        return;
    const MemberJoinTexts names = memberJoinTexts(room, event);
    if (auto banners = service_.neighbours().banners) {
        InAppNotification banner;
        banner.id = event.id();
        banner.body = *text;
        banner.roomId = roomId;
        banner.senderName = names.senderName;
        banner.roomName = names.roomName;
        banner.avatarUrl = names.avatarHttpUrl;
        banner.type = InAppNotificationType::system;
        banners->notify(banner);
    }
}

QCoro::Task<void> IncomingMessageNotifications::handleMessage(QString roomId, std::shared_ptr<matrix::Room> room,
    matrix::Event event, std::optional<matrix::Event> decrypted, quint64 generation)
{
    if (isPollVote(event.content()))
        co_return;
    std::weak_ptr<int> alive = life_;
    const QString ownUserId = service_.client().userId();
    const QString eventId = event.id();
    // A clear event is its own plaintext; only an encrypted envelope is asked for again.
    if (!decrypted && room && event.type() == u"m.room.encrypted"_s) {
        matrix::Client& client = service_.client();
        QString id = eventId;
        QString inRoom = roomId;
        decrypted = co_await client.getEventById(inRoom, id);
        if (alive.expired() || !stillCurrent(generation))
            co_return;
    }
    if (decrypted && isPollVote(decrypted->content()))
        co_return;
    // Call signalling sealed by the room's encryption is a call, as a clear one is, never a message: the
    // invitation goes to the call UI, and no part of the call raises a banner or a desktop notification (each
    // candidate and the hang-up would otherwise alert as a secure message that is not there).
    if (decrypted && isVoipSignalingEventType(decrypted->type())) {
        if (decrypted->type() == u"m.call.invite"_s)
            announceIncomingCall(roomId, room.get(), *decrypted);
        co_return;
    }
    // Anything else sealed that is no message (a reaction, a sticker, a poll's events) stays as silent as its clear
    // kind, which never reaches here; an envelope that cannot be opened still alerts as a secure message.
    if (decrypted && decrypted->type() != u"m.room.message"_s)
        co_return;

    const auto delivery = service_.neighbours().delivery;
    NotificationSettings settings;
    if (delivery)
        settings = delivery->getSettingsForUser(ownUserId);
    bool direct = false;
    if (room)
        direct = service_.isDirectChatRoom(*room);

    const nlohmann::json* mentionSource = &event.content();
    if (decrypted)
        mentionSource = &decrypted->content();
    // The sender's power level only matters to a mention of the whole room.
    bool mayMentionRoom = false;
    if (room && mentionsWholeRoom(*mentionSource))
        mayMentionRoom = senderMayMentionRoom(*room, event.sender());
    const bool mentioned = isMentioned(*mentionSource, ownUserId, mayMentionRoom);
    if (!settingsAllow(settings, mentioned, direct))
        co_return;

    const matrix::PushRuleState state = service_.getRoomPushRuleState(roomId, room.get());
    if (state == matrix::PushRuleState::DontNotify) {
        qDebug().noquote() << u"🔇 [MatrixRoomService] Bỏ qua thông báo vì phòng "_s + roomId
                + u" đã bị tắt thông báo (PushRuleState.dontNotify)"_s;
        co_return;
    }
    if (state == matrix::PushRuleState::MentionsOnly && !mentioned) {
        qDebug().noquote() << u"🔇 [MatrixRoomService] Bỏ qua thông báo vì phòng "_s + roomId
                + u" chỉ nhận khi nhắc tên và không có mention"_s;
        co_return;
    }
    if (isEdit(event.content()) || (decrypted && isEdit(decrypted->content())))
        co_return;
    // Without a banner sink or a delivery nothing shows the message: its texts (the sender's member state among
    // them) are not worth reading.
    if (!delivery && !service_.neighbours().banners)
        co_return;

    const MessageTexts texts = messageTexts(room.get(), event, decrypted);

    bool claimed = false;
    if (delivery) {
        QString inRoom = roomId;
        QString id = eventId;
        std::optional<QString> user = ownUserId;
        claimed = co_await delivery->isClaimedBySummary(inRoom, id, user);
        if (alive.expired() || !stillCurrent(generation))
            co_return;
    }
    if (!claimed) {
        if (auto banners = service_.neighbours().banners) {
            InAppNotification banner;
            banner.id = eventId;
            banner.body = texts.preview;
            banner.roomId = roomId;
            banner.senderName = texts.senderName;
            banner.roomName = texts.roomName;
            banner.avatarUrl = texts.senderAvatarHttpUrl;
            banner.type = InAppNotificationType::message;
            banners->notify(banner);
        }
    }
    if (!delivery)
        co_return;

    const MessageNotificationText lines = messageNotificationText(texts.roomName, texts.senderName, texts.preview);
    const bool isGroupChat = lines.isGroupChat;
    OsNotificationRequest request;
    request.eventId = eventId;
    request.roomId = roomId;
    request.roomName = texts.roomName;
    request.senderId = event.sender();
    request.senderName = texts.senderName;
    request.senderAvatarMxc = texts.senderAvatarMxc;
    request.isGroupChat = isGroupChat;
    request.receivedAt = QDateTime::fromMSecsSinceEpoch(event.originServerTs());
    request.targetUserId = ownUserId;
    request.title = lines.title;
    request.body = lines.body;
    if (isGroupChat)
        request.conversationMessageBody = texts.preview;

    bool wantsMedia = false;
    if (settings.showMessagePreview) {
        static const QStringList mediaTypes{u"m.image"_s, u"m.video"_s, u"m.sticker"_s};
        wantsMedia = mediaTypes.contains(texts.effectiveMessageType);
        if (decrypted) {
            const nlohmann::json& info = platform::json::memberOrNull(decrypted->content(), "info");
            wantsMedia = wantsMedia || decrypted->type() == u"m.sticker"_s
                || platform::json::memberOrNull(info, "thumbnail_url").is_string() || platform::json::memberOrNull(info, "thumbnail_file").is_object();
        }
    }

    bool onlyDigestEvent = false;
    if (claimed) {
        QString inRoom = roomId;
        QString id = eventId;
        onlyDigestEvent = co_await delivery->isOnlyDigestEvent(inRoom, id);
        if (alive.expired() || !stillCurrent(generation))
            co_return;
    }
    const DeliveryPath path = deliveryPath(claimed, onlyDigestEvent);
    SummaryNotificationUpdate update;
    update.title = request.title;
    update.body = request.body;
    update.eventId = eventId;
    update.roomId = roomId;
    update.targetUserId = ownUserId;

    if (path == DeliveryPath::updateSummary) {
        SummaryNotificationUpdate first = update;
        co_await delivery->updateSummarySilently(first);
    } else if (path == DeliveryPath::promote) {
        OsNotificationRequest promoted = request;
        co_await delivery->promoteClaimedEventToRichNotification(promoted);
    } else {
        OsNotificationRequest shown = request;
        co_await delivery->showNotification(shown);
        // Without a claim there is no follow-up: the delivery uses a preview only when it is cached by now.
        wantsMedia = false;
    }
    if (alive.expired())
        co_return;
    if (wantsMedia && stillCurrent(generation)) {
        QString user = ownUserId;
        QString id = eventId;
        std::optional<matrix::Event> source = decrypted;
        followUpMedia(delivery->resolveMediaPreview(user, id, source), path, request, update, generation);
    }
}

QCoro::Task<void> IncomingMessageNotifications::followUpMedia(QCoro::Task<std::optional<QByteArray>> media,
    DeliveryPath path, OsNotificationRequest request, SummaryNotificationUpdate update, quint64 generation)
{
    std::weak_ptr<int> alive = life_;
    const auto delivery = service_.neighbours().delivery;
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await std::move(media);
    } catch (...) {
        co_return;
    }
    if (!bytes || alive.expired() || !stillCurrent(generation))
        co_return;
    QString roomId = request.roomId;
    QString eventId = request.eventId;
    const bool mayUpdate = co_await delivery->canUpdateClaim(roomId, eventId, false);
    if (!mayUpdate || alive.expired() || !stillCurrent(generation))
        co_return;
    if (path == DeliveryPath::updateSummary) {
        update.isMediaRefresh = true;
        co_await delivery->updateSummarySilently(update);
    } else {
        request.isMediaRefresh = true;
        request.isPromoted = true;
        co_await delivery->showNotification(request);
    }
}

void IncomingMessageNotifications::handleSocialEventNotification(const QString& roomId, const matrix::Event& event,
    const std::optional<matrix::Event>& decrypted)
{
    // Started without waiting: the social decision may look events up, and it never fails outward.
    service_.socialNotifications().handleSocialEventNotification(event, roomId, decrypted);
}

void IncomingMessageNotifications::announceIncomingCall(const QString& roomId, const matrix::Room* room,
    const matrix::Event& invite)
{
    const auto& show = service_.hooks().showIncomingCall;
    if (!show)
        return;
    const nlohmann::json& content = invite.content();
    QString callId = platform::json::stringOrEmpty(platform::json::memberOrNull(content, "call_id"));
    if (callId.isEmpty())
        callId = invite.id();
    const QString sdp = platform::json::stringOrEmpty(
        platform::json::memberOrNull(platform::json::memberOrNull(content, "offer"), "sdp"));
    const NotificationSender caller
        = notificationSender(room, invite.sender(), service_.client().homeserver().toString());
    std::optional<QString> avatar;
    if (const std::optional<RoomInfo> info = service_.getRoomInfoById(roomId))
        avatar = info->avatarUrl;
    show(callId, avatar.value_or(QString()), caller.name, sdp.contains(u"m=video"_s), roomId);
}

void IncomingMessageNotifications::remember(const QString& id, bool trim)
{
    if (!seen_.contains(id)) {
        seen_.insert(id);
        order_.append(id);
    }
    if (trim && order_.size() > kMaxSeen)
        seen_.remove(order_.takeFirst());
}

// -- texts --

IncomingMessageNotifications::InvitationTexts IncomingMessageNotifications::invitationTexts(const matrix::Room& room,
    const QString& ownUserId, bool direct) const
{
    const QString inviterId = service_.getOtherUserIdInRoom(room, ownUserId).value_or(QString());
    InvitationTexts texts;
    texts.inviterName = invitationInviterName(&room, inviterId);
    texts.roomName = invitationRoomName(&room, direct, texts.inviterName);
    const NotificationText notification = invitationNotification(direct, texts.inviterName, texts.roomName);
    texts.title = notification.title;
    texts.body = notification.body;
    return texts;
}

std::optional<QString> IncomingMessageNotifications::memberJoinBody(const matrix::Room& room,
    const matrix::Event& event, const std::vector<matrix::Event>& batchEvents) const
{
    const std::vector<matrix::Event> open = service_.timelines().timelineFor(room.id()).value_or(std::vector<matrix::Event>());
    const InferredPrevContents inferred = inferMissingMembershipPrevContent(open, batchEvents);
    return membershipNotificationBody(event, inferredFor(inferred, event.id()),
        MemberNameSources{&room, &ViewerPeerIdentityStore::instance()});
}

IncomingMessageNotifications::MemberJoinTexts IncomingMessageNotifications::memberJoinTexts(const matrix::Room& room,
    const matrix::Event& event) const
{
    const NotificationSender sender
        = notificationSender(&room, event.sender(), service_.client().homeserver().toString());
    MemberJoinTexts texts;
    texts.senderName = sender.name;
    texts.roomName = notificationRoomName(&room, NotificationRoomNameUse::memberJoinBanner);
    texts.avatarHttpUrl = sender.avatarUrl;
    return texts;
}

IncomingMessageNotifications::MessageTexts IncomingMessageNotifications::messageTexts(const matrix::Room* room,
    const matrix::Event& event, const std::optional<matrix::Event>& decrypted) const
{
    const NotificationSender sender
        = notificationSender(room, event.sender(), service_.client().homeserver().toString());
    MessageTexts texts;
    texts.senderName = sender.name;
    texts.senderAvatarMxc = sender.avatarMxc;
    texts.senderAvatarHttpUrl = sender.avatarUrl;
    texts.roomName = notificationRoomName(room, NotificationRoomNameUse::message);

    std::optional<QString> decryptedBody;
    if (decrypted)
        decryptedBody = service_.bodies().getMessageBody(*decrypted);
    QStringList cachedBodies;
    if (room) {
        for (const TimelineMessage& message : service_.timelines().cachedMessages(room->id())) {
            if (message.eventId == event.id())
                cachedBodies.append(message.body);
        }
    }
    const matrix::Event* decryptedEvent = nullptr;
    if (decrypted)
        decryptedEvent = &*decrypted;
    texts.preview = notificationMessagePreview(event, decryptedEvent, decryptedBody, cachedBodies);

    // The type the preview was chosen by: the decrypted msgtype, the envelope's, else the decrypted kind.
    if (decrypted)
        texts.effectiveMessageType = platform::json::stringOrEmpty(platform::json::memberOrNull(decrypted->content(), "msgtype"));
    if (texts.effectiveMessageType.isEmpty())
        texts.effectiveMessageType = platform::json::stringOrEmpty(platform::json::memberOrNull(event.content(), "msgtype"));
    if (texts.effectiveMessageType.isEmpty() && decrypted) {
        if (decrypted->type() == u"m.sticker"_s)
            texts.effectiveMessageType = u"m.sticker"_s;
        else
            texts.effectiveMessageType = u"m.text"_s;
    }
    return texts;
}

bool IncomingMessageNotifications::isFaceDirectoryRoom(const matrix::Room& room) const
{
    const auto& directory = service_.neighbours().faceDirectory;
    return directory && directory->isFaceDirectoryRoom(room);
}

std::optional<QString> IncomingMessageNotifications::openRoomId() const
{
    if (auto banners = service_.neighbours().banners)
        return banners->openRoomId();
    return std::nullopt;
}

bool IncomingMessageNotifications::stillCurrent(quint64 generation) const
{
    return service_.generation() == generation;
}

} // namespace zv
