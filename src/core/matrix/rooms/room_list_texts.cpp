#include "core/matrix/rooms/room_list_texts.h"

#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/matrix/model/room.h"

#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace zv::roomlist {

namespace {

QString text(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> optionalText(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

bool nonEmptyObject(const nlohmann::json& value)
{
    return value.is_object() && !value.empty();
}

bool hasExplicitPreviousMembership(const matrix::Event& event)
{
    if (nonEmptyObject(event.prevContent()))
        return true;
    const auto& unsignedData = event.unsignedData();
    if (unsignedData.is_object() && unsignedData.contains("prev_content") && nonEmptyObject(unsignedData["prev_content"]))
        return true;
    const auto& content = event.content();
    return content.is_object() && content.contains("prev_content") && nonEmptyObject(content["prev_content"]);
}

std::optional<QString> previousMembershipValue(const matrix::Event& event, const char* key)
{
    if (auto value = optionalText(event.prevContent(), key))
        return value;
    const auto& unsignedData = event.unsignedData();
    if (unsignedData.is_object() && unsignedData.contains("prev_content")) {
        if (auto value = optionalText(unsignedData["prev_content"], key))
            return value;
    }
    const auto& content = event.content();
    if (content.is_object() && content.contains("prev_content"))
        return optionalText(content["prev_content"], key);
    return std::nullopt;
}

std::optional<QString> effectivePreviousValue(const matrix::Event& event, const char* key,
    const nlohmann::json* inferred)
{
    if (hasExplicitPreviousMembership(event) || !inferred)
        return previousMembershipValue(event, key);
    return optionalText(*inferred, key);
}

QString resolveMembershipName(const QString& userId, const std::optional<QString>& name, const QString& fallback)
{
    if (!DisplayNameSanitizer::isRawOrInvalid(name))
        return name->trimmed();
    if (const auto remembered = ViewerPeerIdentityStore::instance().get(userId);
        remembered && !DisplayNameSanitizer::isRawOrInvalid(remembered->displayName))
        return remembered->displayName.trimmed();
    return DisplayNameSanitizer::cleanMatrixId(userId, fallback);
}

QString resolveActorName(const matrix::Room& room, const matrix::Event& event)
{
    const QString sender = event.sender();
    if (!sender.isEmpty() && sender == room.ownUserId())
        return u"Bạn"_s;
    std::optional<QString> name;
    if (const auto state = room.state(u"m.room.member"_s, sender))
        name = optionalText(state->content(), "displayname");
    return resolveMembershipName(sender, name, u"Một thành viên"_s);
}

QString describeMembershipChange(const QString& actor, const QString& newAvatar, const std::optional<QString>& newName,
    const QString& membership, const QString& prevAvatar, const QString& prevMembership,
    const std::optional<QString>& prevName, const QString& senderId, const QString& target, const QString& targetId)
{
    const bool byAnother = !senderId.isEmpty() && !targetId.isEmpty() && senderId != targetId;
    if (membership == u"join") {
        if (prevMembership != u"join") {
            if (prevMembership == u"invite")
                return target + u" đã chấp nhận lời mời và tham gia nhóm"_s;
            return target + u" đã tham gia nhóm"_s;
        }
        if (newName == prevName)
            return newAvatar == prevAvatar ? QString() : target + u" đã cập nhật ảnh đại diện"_s;
        const QString oldTrimmed = prevName.value_or(QString()).trimmed();
        const QString newTrimmed = newName.value_or(QString()).trimmed();
        if (!oldTrimmed.isEmpty() && !newTrimmed.isEmpty())
            return oldTrimmed + u" đã đổi tên hiển thị thành "_s + newTrimmed;
        if (!newTrimmed.isEmpty())
            return target + u" đã đặt tên hiển thị thành "_s + newTrimmed;
        if (!oldTrimmed.isEmpty())
            return oldTrimmed + u" đã xoá tên hiển thị"_s;
        return target + u" đã cập nhật tên hiển thị"_s;
    }
    if (membership == u"invite")
        return byAnother ? actor + u" đã mời "_s + target + u" vào nhóm"_s : target + u" đã được mời vào nhóm"_s;
    if (membership == u"leave") {
        if (prevMembership == u"invite")
            return byAnother ? actor + u" đã thu hồi lời mời của "_s + target
                             : target + u" đã từ chối lời mời vào nhóm"_s;
        if (prevMembership == u"ban" && byAnother)
            return actor + u" đã gỡ chặn cho "_s + target;
        return byAnother ? actor + u" đã xóa "_s + target + u" khỏi nhóm"_s : target + u" đã rời khỏi nhóm"_s;
    }
    if (membership == u"ban")
        return byAnother ? actor + u" đã chặn "_s + target + u" khỏi nhóm"_s : target + u" đã bị chặn khỏi nhóm"_s;
    if (membership == u"knock")
        return target + u" đã gửi yêu cầu tham gia nhóm"_s;
    return target + u" đã cập nhật trạng thái thành viên"_s;
}

QString formatMembershipChange(const matrix::Room& room, const matrix::Event& event, const nlohmann::json* inferred)
{
    const auto& content = event.content();
    const QString targetId = event.stateKey().value_or(event.sender());
    const auto newName = optionalText(content, "displayname");
    const auto prevName = effectivePreviousValue(event, "displayname", inferred);
    const QString target = resolveMembershipName(targetId, newName ? newName : prevName, u"Thành viên"_s);
    return describeMembershipChange(resolveActorName(room, event), text(content, "avatar_url"), newName,
        text(content, "membership"), effectivePreviousValue(event, "avatar_url", inferred).value_or(QString()),
        effectivePreviousValue(event, "membership", inferred).value_or(QString()), prevName, event.sender(), target,
        targetId);
}

bool containsPollVote(const QString& body)
{
    return body.contains(u"[POLL_VOTE]:"_s) || body.contains(uR"("type":"poll_vote")"_s);
}

} // namespace

bool isEditRelationEvent(const matrix::Event& event)
{
    const auto& content = event.content();
    if (!content.is_object())
        return false;
    const auto relates = content.find("m.relates_to");
    if (relates == content.end() || !relates->is_object())
        return false;
    if (text(*relates, "rel_type") != u"m.replace")
        return false;
    const QString target = text(*relates, "event_id");
    return !target.isEmpty() && target != event.id();
}

std::optional<QString> extractEditedBody(const matrix::Event& event)
{
    const auto& content = event.content();
    if (!content.is_object())
        return std::nullopt;
    const auto newContent = content.find("m.new_content");
    if (newContent == content.end() || !newContent->is_object())
        return std::nullopt;
    for (const char* key : {"formatted_body", "body"}) {
        const auto value = optionalText(*newContent, key);
        if (value && !value->trimmed().isEmpty())
            return value->trimmed();
    }
    return std::nullopt;
}

bool isPreviewEvent(const matrix::Room* room, const matrix::Event& event, const nlohmann::json* inferredPrevContent)
{
    const QString type = event.type();
    if (type.startsWith(u"app.social."_s))
        return false;
    const auto& content = event.content();
    if (content.is_object()
        && (content.contains("im.vanu.social.post") || content.contains("im.vanu.social.comment")
            || content.contains("im.vanu.social.story")))
        return false;
    if (type == u"m.room.message" || type == u"m.room.encrypted") {
        const QString body = extractEditedBody(event).value_or(event.plainTextBody());
        return !containsPollVote(body) && text(content, "type") != u"poll_vote";
    }
    if (type == u"m.room.member") {
        if (text(content, "membership") == u"join"
            && effectivePreviousValue(event, "membership", inferredPrevContent) == u"join"_s)
            return false;
        return room && !formatMembershipChange(*room, event, inferredPrevContent).isEmpty();
    }
    static const QSet<QString> others{u"m.sticker"_s, u"m.room.create"_s, u"m.room.name"_s, u"m.room.avatar"_s,
        u"m.room.topic"_s, u"m.room.encryption"_s, u"m.call.invite"_s, u"m.call.answer"_s, u"m.call.reject"_s,
        u"m.call.hangup"_s, u"com.famedly.call.member"_s};
    return others.contains(type);
}

bool isPreviewCandidate(const matrix::Room* room, const matrix::Event& event, const matrix::Event* reference,
    const nlohmann::json* inferredPrevContent)
{
    if (isEditRelationEvent(event)) {
        if (!reference || reference->isNull())
            return false;
        if (event.id() != reference->id() && event.relationTarget() != reference->id())
            return false;
    }
    return isPreviewEvent(room, event, inferredPrevContent);
}

bool isPrimaryConversationEvent(const QString& type)
{
    static const QSet<QString> types{u"m.room.message"_s, u"m.room.encrypted"_s, u"m.sticker"_s, u"m.call.invite"_s,
        u"m.call.answer"_s, u"m.call.reject"_s, u"m.call.hangup"_s, u"com.famedly.call.member"_s};
    return types.contains(type);
}

bool isNonBumpingMemberEvent(const matrix::Event& event)
{
    if (event.type() != u"m.room.member")
        return false;
    const QString membership = text(event.content(), "membership");
    return membership == u"leave" || membership == u"ban";
}

QHash<QString, EditAggregate> collectLatestEdits(const std::vector<matrix::Event>& events)
{
    QHash<QString, QString> senders;
    for (const auto& event : events) {
        if (!isEditRelationEvent(event))
            senders.insert(event.id(), event.sender());
    }
    QHash<QString, EditAggregate> edits;
    for (const auto& event : events) {
        if (!isEditRelationEvent(event) || event.isRedacted())
            continue;
        const QString target = event.relationTarget();
        // An edit applies only when its target's sender is known and is the edit's sender.
        const auto sender = senders.constFind(target);
        if (sender == senders.cend() || *sender != event.sender())
            continue;
        const auto body = extractEditedBody(event);
        if (!body)
            continue;
        const auto existing = edits.constFind(target);
        if (existing != edits.cend() && existing->editedAt >= event.originServerTs())
            continue;
        edits.insert(target, EditAggregate{event.id(), *body, event.originServerTs()});
    }
    return edits;
}

InferredPrevContents inferMissingMembershipPrevContent(const std::vector<matrix::Event>& newestFirst)
{
    std::vector<const matrix::Event*> oldestFirst;
    QSet<QString> seen;
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        if (!it->id().isEmpty() && seen.contains(it->id()))
            continue;
        seen.insert(it->id());
        oldestFirst.push_back(&*it);
    }
    QHash<QString, const matrix::Event*> byId;
    for (const auto* event : oldestFirst)
        byId.insert(event->id(), event);
    InferredPrevContents inferred;
    QHash<QString, nlohmann::json> lastContent;
    for (const auto* event : oldestFirst) {
        if (event->type() != u"m.room.member")
            continue;
        const QString stateKey = event->stateKey().value_or(QString());
        if (stateKey.isEmpty())
            continue;
        std::optional<nlohmann::json> candidate;
        const QString replaces = event->replacesState();
        if (const auto* replaced = byId.value(replaces); replaced && replaced != event
            && replaced->type() == u"m.room.member" && replaced->stateKey() == stateKey)
            candidate = replaced->content();
        else if (lastContent.contains(stateKey))
            candidate = lastContent.value(stateKey);
        if (candidate && !hasExplicitPreviousMembership(*event))
            inferred.insert(event->id(), *candidate);
        lastContent.insert(stateKey, event->content());
    }
    return inferred;
}

QString formatLastMessagePreview(const QString& body)
{
    if (body.isEmpty())
        return {};
    if (containsPollVote(body))
        return u"🗳️ Đã tham gia bình chọn"_s;
    QString result = body;
    static const QRegularExpression tags(u"<[^>]*>"_s);
    if (result.contains(u'<'))
        result.remove(tags);
    return result.simplified();
}

QString eventDescription(const matrix::Room& room, const matrix::Event& event, const nlohmann::json* inferredPrevContent)
{
    const QString type = event.type();
    const auto& content = event.content();
    if (type == u"m.room.create")
        return u"🎉 Nhóm trò chuyện đã được tạo"_s;
    if (type == u"m.room.member")
        return formatMembershipChange(room, event, inferredPrevContent);
    const QString actor = resolveActorName(room, event);
    if (type == u"m.room.name") {
        const QString name = text(content, "name");
        return name.isEmpty() ? actor + u" đã đổi tên nhóm"_s : actor + u" đã đổi tên nhóm thành \""_s + name + u'"';
    }
    if (type == u"m.room.avatar")
        return actor + u" đã cập nhật ảnh đại diện nhóm"_s;
    if (type == u"m.room.topic") {
        const QString topic = text(content, "topic");
        return topic.isEmpty() ? actor + u" đã cập nhật chủ đề nhóm"_s
                               : actor + u" đã đổi chủ đề nhóm thành \""_s + topic + u'"';
    }
    if (type == u"m.room.encryption")
        return u"🔒 "_s + actor + u" đã bật mã hóa đầu cuối E2EE"_s;
    if (type == u"m.sticker")
        return u"✨ Nhãn dán"_s;
    if (type == u"m.call.invite")
        return u"📞 Cuộc gọi thoại/video"_s;
    if (type == u"m.call.answer")
        return u"📞 Đã trả lời cuộc gọi"_s;
    if (type == u"m.call.reject")
        return u"📞 Cuộc gọi bị từ chối"_s;
    if (type == u"m.call.hangup")
        return u"📞 Cuộc gọi đã kết thúc"_s;
    if (type == u"com.famedly.call.member")
        return u"📞 Cuộc gọi nhóm"_s;
    return {};
}

bool isUndecryptedText(const QString& value)
{
    if (value.isEmpty())
        return true;
    static const QStringList markers{u"unable to decrypt"_s, u"chưa thể giải mã"_s,
        u"has not sent us the session"_s, u"has not sent us the keys"_s, u"the sender has not sent"_s,
        u"m.megolm"_s, u"m.bad.encrypted"_s, u"decryption error"_s, u"unknown inbound session"_s,
        u"not sent us the session"_s, u"badencrypted"_s, u"anyhowexception"_s, u"failed decrypting"_s,
        u"invalid mac"_s};
    const QString lower = value.toLower();
    for (const auto& marker : markers) {
        if (lower.contains(marker))
            return true;
    }
    return false;
}

} // namespace zv::roomlist
