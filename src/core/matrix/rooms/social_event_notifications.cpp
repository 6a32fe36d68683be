#include "core/matrix/rooms/social_event_notifications.h"

#include "core/lifecycle/app_lifecycle.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/incoming_message_notifications.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_service_hooks.h"
#include "core/matrix/server/error_description.h"
#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_event_rules.h"
#include "core/matrix/social/social_room_directory.h"
#include "core/notifications/in_app_notification_sink.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/room.h"

#include <QDebug>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zv {

namespace json = platform::json;

namespace {

const QString kNetworkName = u"Dadu vu"_s;

// A payload value as trimmed text: strings as they are, other scalars in their JSON form; none for null,
// a missing value and (with `emptyIsMissing`) a blank text.
std::optional<QString> payloadText(const nlohmann::json& value, bool emptyIsMissing = true)
{
    QString text;
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        text = json::toQString(value.get<std::string>());
    else
        text = json::toQString(value.dump());
    text = text.trimmed();
    if (emptyIsMissing && text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> member(const nlohmann::json& object, std::string_view key)
{
    return payloadText(json::memberOrNull(object, key));
}

// The inner object under `innerKey` when it is one, else the content itself.
const nlohmann::json& innerOrContent(const nlohmann::json& content, const char* innerKey)
{
    const nlohmann::json& inner = json::memberOrNull(content, innerKey);
    if (inner.is_object())
        return inner;
    return content;
}

QString relationType(const nlohmann::json& content)
{
    return json::stringOrEmpty(json::memberOrNull(json::memberOrNull(content, "m.relates_to"), "rel_type"));
}

bool hasKey(const nlohmann::json& content, const char* key)
{
    return content.is_object() && content.contains(key);
}

// The payload's "mentions" (each as trimmed text), then the ids of "m.mentions".
QStringList payloadMentions(const nlohmann::json& mentions)
{
    QStringList ids;
    if (!mentions.is_array())
        return ids;
    for (const auto& id : mentions) {
        if (auto text = payloadText(id, false))
            ids.append(*text);
    }
    return ids;
}

QStringList mentionedIds(const nlohmann::json& merged, const nlohmann::json& outer)
{
    QStringList ids = payloadMentions(json::memberOrNull(merged, "mentions"));
    const nlohmann::json& userIds = json::memberOrNull(json::memberOrNull(outer, "m.mentions"), "user_ids");
    if (userIds.is_array()) {
        for (const auto& id : userIds) {
            if (auto text = payloadText(id, false))
                ids.append(*text);
        }
    }
    return ids;
}

// ': "<text>"' with the trimmed text cut to `limit` characters and "..." when it was longer; empty for a
// blank text.
QString quotedSnippet(const QString& text, int limit)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QString cut = trimmed;
    if (cut.size() > limit)
        cut = cut.left(limit) + u"..."_s;
    return u": \""_s + cut + u'"';
}

QString titleFor(const std::optional<QString>& group, const QString& actor)
{
    if (group && !group->isEmpty())
        return kNetworkName + u" • "_s + *group;
    return kNetworkName + u" • "_s + actor;
}

std::optional<QString> mxcAvatar(const nlohmann::json& content, std::string_view key)
{
    std::optional<QString> avatar = member(content, key);
    if (avatar && avatar->startsWith(u"mxc://"_s))
        return avatar;
    return std::nullopt;
}

bool isOwnPost(const SocialRoomDirectory* social, const QString& id)
{
    if (!social)
        return false;
    for (const SocialPostRef& post : social->loadPersonalPostsFromAccountData()) {
        if (post.id == id)
            return true;
    }
    return false;
}

bool isOwnComment(const SocialRoomDirectory* social, const QString& id, const QString& ownUserId)
{
    if (!social)
        return false;
    for (const SocialCommentRef& comment : social->loadCommentsFromAccountData()) {
        if (comment.id == id && comment.authorId == ownUserId)
            return true;
    }
    return false;
}

bool isSocialPostOrComment(const matrix::Event& event)
{
    return event.type() == u"app.social.post"_s || event.type() == u"app.social.comment"_s
        || hasKey(event.content(), socialformats::kPostKey) || hasKey(event.content(), socialformats::kCommentKey);
}

QString encodeComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

QString encodeQueryComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text)).replace(u"%20"_s, u"+"_s);
}

QCoro::Task<std::optional<matrix::Event>> noEvent()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<matrix::Event>> lookUp(SocialEventNotifications::EventLookup lookup, QString eventId)
{
    if (!lookup || eventId.isEmpty())
        co_return std::nullopt;
    try {
        std::optional<matrix::Event> found = co_await lookup(eventId);
        co_return found;
    } catch (...) {
    }
    co_return std::nullopt;
}

// An author the payload names as the viewer yields to the sender of the referenced event when the room holds
// that event from someone else: a payload cannot make another's post or comment the viewer's.
QCoro::Task<std::optional<QString>> confirmedAuthor(std::optional<QString> claimed, QString ownUserId,
    std::optional<QString> referencedId, SocialEventNotifications::EventLookup lookup)
{
    if (!claimed || *claimed != ownUserId || !referencedId || !referencedId->startsWith(u'$'))
        co_return claimed;
    const QString id = *referencedId;
    const std::optional<matrix::Event> referenced = co_await lookUp(lookup, id);
    if (referenced && !referenced->sender().isEmpty() && referenced->sender() != ownUserId)
        co_return referenced->sender();
    co_return claimed;
}

using Decision = SocialEventNotifications::Decision;
using Context = SocialEventNotifications::Context;
using EventLookup = SocialEventNotifications::EventLookup;

std::optional<Decision> decidePost(const nlohmann::json& content, const QString& senderId, const QString& eventId,
    const Context& context)
{
    const nlohmann::json post = socialformats::extractPostData(content);
    QString text;
    if (auto value = payloadText(json::memberOrNull(post, "content"), false))
        text = *value;
    else if (auto body = payloadText(json::memberOrNull(post, "body"), false))
        text = *body;
    const QStringList mentioned = mentionedIds(post, content);

    Decision decision;
    decision.payloadAvatarMxc = mxcAvatar(post, "author_avatar");
    decision.postId = member(post, "origin_post_id").value_or(eventId);
    const QString targetRoom = member(post, "origin_room_id").value_or(context.roomId);

    SocialNotifyQuery query;
    query.kind = u"post"_s;
    query.ownUserId = context.ownUserId;
    query.senderId = senderId;
    query.bodyText = text;
    query.mentionedUserIds = mentioned;
    query.myDisplayName = context.ownDisplayName;
    query.myLocalpart = context.ownLocalpart;
    const bool mention = shouldNotifySocialEvent(query) && context.settings.enableSocialMentions
        && context.settings.enableMentions;
    bool newPost = false;
    if (!mention && context.settings.enableSocialNewPosts && context.social) {
        const std::optional<nlohmann::json> preference = context.social->getPreference(u"notify_new_posts"_s);
        const bool wanted = !(preference && preference->is_boolean() && !preference->get<bool>());
        newPost = wanted && context.social->isFollowingUser(senderId);
    }
    if (!mention && !newPost)
        return std::nullopt;

    decision.key = u"post:"_s + decision.postId;
    const QString snippet = quotedSnippet(text, 60);
    if (mention) {
        decision.kind = u"mention"_s;
        decision.body = context.actorName + u" đã nhắc đến bạn trong một bài viết"_s + snippet;
    } else {
        decision.kind = u"post"_s;
        decision.body = context.actorName + u" vừa đăng một bài viết mới"_s + snippet;
    }
    std::optional<QString> group = member(post, "group_name");
    if (!group)
        group = context.groupName;
    decision.title = titleFor(group, context.actorName);
    decision.route = SocialEventNotifications::buildPostRoute(decision.postId, std::nullopt, targetRoom);
    return decision;
}

QCoro::Task<std::optional<Decision>> decideComment(nlohmann::json content, QString senderId, QString eventId,
    Context context, EventLookup lookup)
{
    const nlohmann::json comment = socialformats::extractCommentData(content);
    const nlohmann::json& relation = json::memberOrNull(content, "m.relates_to");
    QString text;
    if (auto value = payloadText(json::memberOrNull(comment, "content"), false))
        text = *value;
    else if (auto body = payloadText(json::memberOrNull(content, "body"), false))
        text = *body;
    const QString own = context.ownUserId;
    const SocialRoomDirectory* social = context.social.get();

    Decision decision;
    decision.payloadAvatarMxc = mxcAvatar(comment, "author_avatar");
    const QString commentId = member(comment, "origin_comment_id").value_or(eventId);
    std::optional<QString> postId = member(comment, "post_id");
    if (!postId)
        postId = member(relation, "event_id");
    std::optional<QString> replyTarget = member(json::memberOrNull(relation, "m.in_reply_to"), "event_id");
    if (!replyTarget)
        replyTarget = member(comment, "reply_to_comment_id");

    // The wall's owner (room state) stands in for the post's author; only the payload's claim is checked.
    std::optional<QString> postAuthor = member(comment, "post_author_id");
    if (postAuthor) {
        std::optional<QString> claimed = postAuthor;
        postAuthor = co_await confirmedAuthor(claimed, own, postId, lookup);
    } else if (context.wallOwner) {
        postAuthor = context.wallOwner;
    } else if (postId) {
        if (isOwnPost(social, *postId)) {
            postAuthor = own;
        } else if (postId->startsWith(u'$')) {
            const QString id = *postId;
            const std::optional<matrix::Event> post = co_await lookUp(lookup, id);
            if (post)
                postAuthor = post->sender();
        }
    }

    std::optional<QString> replyAuthor = member(comment, "reply_to_author_id");
    if (replyAuthor) {
        std::optional<QString> claimed = replyAuthor;
        replyAuthor = co_await confirmedAuthor(claimed, own, replyTarget, lookup);
    } else if (replyTarget && replyTarget != postId) {
        if (isOwnComment(social, *replyTarget, own)) {
            replyAuthor = own;
        } else if (replyTarget->startsWith(u'$')) {
            const QString id = *replyTarget;
            const std::optional<matrix::Event> target = co_await lookUp(lookup, id);
            if (target)
                replyAuthor = target->sender();
        }
    }

    SocialNotifyQuery query;
    query.kind = u"comment"_s;
    query.ownUserId = own;
    query.senderId = senderId;
    query.targetAuthorId = postAuthor;
    query.replyToAuthorId = replyAuthor;
    query.bodyText = text;
    query.mentionedUserIds = mentionedIds(comment, content);
    query.myDisplayName = context.ownDisplayName;
    query.myLocalpart = context.ownLocalpart;
    if (!shouldNotifySocialEvent(query))
        co_return std::nullopt;

    const bool mentioned = mentionsViewer(own, text, payloadMentions(json::memberOrNull(comment, "mentions")),
        context.ownDisplayName.value_or(QString()), context.ownLocalpart);
    const bool aboutMe = postAuthor == own || replyAuthor == own;
    const NotificationSettings& settings = context.settings;
    const bool mentionSwitches = settings.enableSocialMentions && settings.enableMentions;
    if (!mentioned || aboutMe) {
        if (!settings.enableSocialComments && !(mentioned && mentionSwitches))
            co_return std::nullopt;
    } else if (!mentionSwitches) {
        co_return std::nullopt;
    }

    decision.key = u"comment:"_s + commentId;
    const bool replyToMe = replyAuthor == own && replyTarget != postId;
    QString snippet = quotedSnippet(text, 80);
    if (snippet.isEmpty() && member(comment, "image_url"))
        snippet = u" [Hình ảnh]"_s;
    if (mentioned) {
        decision.kind = u"mention"_s;
        decision.body = context.actorName + u" đã nhắc đến bạn trong một bình luận"_s + snippet;
    } else if (replyToMe) {
        decision.kind = u"reply"_s;
        decision.body = context.actorName + u" đã phản hồi bình luận của bạn"_s + snippet;
    } else {
        decision.kind = u"comment"_s;
        decision.body = context.actorName + u" đã bình luận về bài viết của bạn"_s + snippet;
    }
    decision.title = titleFor(context.groupName, context.actorName);
    decision.postId = postId.value_or(QString());
    decision.commentId = commentId;
    decision.route = SocialEventNotifications::buildPostRoute(postId, commentId, context.roomId);
    co_return decision;
}

QCoro::Task<std::optional<Decision>> decideReaction(nlohmann::json content, QString senderId, Context context,
    EventLookup lookup)
{
    if (!context.settings.enableSocialReactions)
        co_return std::nullopt;
    const nlohmann::json& relation = json::memberOrNull(content, "m.relates_to");
    const nlohmann::json& keyValue = json::memberOrNull(relation, "key");
    const nlohmann::json& targetValue = json::memberOrNull(relation, "event_id");
    if (!relation.is_object() || !keyValue.is_string() || !targetValue.is_string())
        co_return std::nullopt;
    const QString reactionKey = json::toQString(keyValue.get<std::string>());
    const QString targetId = json::toQString(targetValue.get<std::string>());
    if (isControlReactionKey(reactionKey))
        co_return std::nullopt;
    const QString own = context.ownUserId;

    const std::optional<QString> claimedAuthor = member(content, "target_author_id");
    const std::optional<QString> payloadPostId = member(content, "post_id");
    const std::optional<QString> payloadCommentId = member(content, "comment_id");
    const std::optional<matrix::Event> target = co_await lookUp(lookup, targetId);

    if (!context.socialFeedRoom && !payloadPostId && !payloadCommentId && !(target && isSocialPostOrComment(*target)))
        co_return std::nullopt;

    std::optional<QString> targetAuthor = claimedAuthor;
    if (targetAuthor == own && target && !target->sender().isEmpty() && target->sender() != own)
        targetAuthor = target->sender();
    if (!targetAuthor && target && !target->sender().isEmpty())
        targetAuthor = target->sender();
    if (!targetAuthor)
        targetAuthor = context.wallOwner;
    if (!targetAuthor || targetAuthor->isEmpty()) {
        if (isOwnPost(context.social.get(), targetId) || isOwnComment(context.social.get(), targetId, own))
            targetAuthor = own;
    }

    SocialNotifyQuery query;
    query.kind = u"reaction"_s;
    query.ownUserId = own;
    query.senderId = senderId;
    query.targetAuthorId = targetAuthor;
    if (!shouldNotifySocialEvent(query))
        co_return std::nullopt;

    bool onComment = payloadCommentId.has_value();
    if (target) {
        onComment = onComment || socialformats::isCommentEvent(target->type(), target->content());
    }
    const QString postId = payloadPostId.value_or(targetId);
    std::optional<QString> commentId = payloadCommentId;
    if (!commentId && onComment)
        commentId = targetId;

    QString routePostId = postId;
    if (target && onComment) {
        const nlohmann::json& inner = innerOrContent(target->content(), "im.vanu.comment");
        std::optional<QString> fromTarget = member(inner, "post_id");
        if (!fromTarget)
            fromTarget = member(json::memberOrNull(target->content(), "m.relates_to"), "event_id");
        routePostId = fromTarget.value_or(postId);
        if (auto origin = member(inner, "origin_comment_id"))
            commentId = origin;
    } else if (target) {
        const nlohmann::json& inner = innerOrContent(target->content(), "im.vanu.post");
        routePostId = member(inner, "origin_post_id").value_or(postId);
    }

    Decision decision;
    decision.key = u"reaction:"_s + senderId + u':' + routePostId + u':' + commentId.value_or(QString()) + u':'
        + reactionKey;
    if (onComment) {
        decision.kind = u"comment_reaction"_s;
        decision.body = context.actorName + u" đã bày tỏ cảm xúc "_s + reactionKey + u" về bình luận của bạn"_s;
    } else {
        decision.kind = u"reaction"_s;
        decision.body = context.actorName + u" đã bày tỏ cảm xúc "_s + reactionKey + u" về bài viết của bạn"_s;
    }
    decision.title = titleFor(context.groupName, context.actorName);
    decision.postId = routePostId;
    decision.commentId = commentId;
    decision.route = SocialEventNotifications::buildPostRoute(routePostId, commentId, context.roomId);
    co_return decision;
}

std::optional<Decision> decideProfileLike(const nlohmann::json& outer, const QString& senderId,
    const Context& context)
{
    if (!context.settings.enableSocialReactions)
        return std::nullopt;
    const nlohmann::json& like = json::memberOrNull(outer, "app.social.profile.like");
    const nlohmann::json& content = like.is_object() ? like : outer;
    const nlohmann::json& liked = json::memberOrNull(content, "liked");
    if (liked.is_boolean() && !liked.get<bool>())
        return std::nullopt;
    SocialNotifyQuery query;
    query.kind = u"profile_like"_s;
    query.ownUserId = context.ownUserId;
    query.senderId = senderId;
    query.targetAuthorId = payloadText(json::memberOrNull(content, "target_user_id"), false).value_or(QString());
    if (!shouldNotifySocialEvent(query))
        return std::nullopt;
    Decision decision;
    decision.kind = u"profile_like"_s;
    decision.key = u"profile_like:"_s + senderId;
    decision.payloadAvatarMxc = mxcAvatar(content, "actor_avatar");
    decision.title = titleFor(std::nullopt, context.actorName);
    decision.body = context.actorName + u" đã yêu thích trang Dadu vu cá nhân của bạn ❤️"_s;
    decision.route = u"/social-profile/"_s + encodeComponent(senderId);
    decision.postId = decision.key;
    return decision;
}

void logFailure(const std::exception_ptr& error)
{
    qDebug().noquote() << u"Error handling social event notification: "_s + server_detail::errorText(error);
}

} // namespace

SocialEventNotifications::SocialEventNotifications(MatrixRoomServiceImpl& service)
    : service_(service)
{
    service_.hooks().onAccountReset.push_back([this] { reset(); });
}

SocialEventNotifications::~SocialEventNotifications() = default;

void SocialEventNotifications::reset()
{
    notifiedKeys_.clear();
    order_.clear();
}

bool SocialEventNotifications::markSocialEventNotified(const QString& key)
{
    if (notifiedKeys_.contains(key))
        return false;
    if (order_.size() >= kMaxNotifiedKeys)
        notifiedKeys_.remove(order_.takeFirst());
    notifiedKeys_.insert(key);
    order_.append(key);
    return true;
}

QString SocialEventNotifications::hiddenPreviewBody()
{
    return u"🔔 Bạn có thông báo Dadu vu mới"_s;
}

QString SocialEventNotifications::buildPostRoute(const std::optional<QString>& postId,
    const std::optional<QString>& commentId, const std::optional<QString>& targetRoomId)
{
    const QString post = postId.value_or(QString()).trimmed();
    if (post.isEmpty() || post == u"null"_s)
        return u"/feed"_s;
    QString route = u"/posts/"_s + encodeComponent(post);
    QStringList query;
    const QString room = targetRoomId.value_or(QString()).trimmed();
    const QString comment = commentId.value_or(QString()).trimmed();
    if (!room.isEmpty())
        query.append(u"roomId="_s + encodeQueryComponent(room));
    if (!comment.isEmpty())
        query.append(u"commentId="_s + encodeQueryComponent(comment));
    if (!query.isEmpty())
        route += u'?' + query.join(u'&');
    return route;
}

bool SocialEventNotifications::isNeverAnnounced(const QString& type, const nlohmann::json& content)
{
    static const QStringList neverAnnounced{u"m.room.encrypted"_s, u"m.room.member"_s, u"m.room.redaction"_s,
        u"app.social.story"_s};
    return neverAnnounced.contains(type) || hasKey(content, "im.vanu.story") || relationType(content) == u"m.replace"_s;
}

QCoro::Task<std::optional<Decision>> SocialEventNotifications::decide(QString type, nlohmann::json content,
    QString senderId, QString eventId, Context context, EventLookup lookup)
{
    if (isNeverAnnounced(type, content))
        co_return std::nullopt;
    if (type == u"app.social.profile.like"_s || hasKey(content, "app.social.profile.like"))
        co_return decideProfileLike(content, senderId, context);
    if (socialformats::isCommentEvent(type, content)) {
        std::optional<Decision> comment = co_await decideComment(content, senderId, eventId, context, lookup);
        co_return comment;
    }
    if (type == u"m.reaction"_s) {
        std::optional<Decision> reaction = co_await decideReaction(content, senderId, context, lookup);
        co_return reaction;
    }
    if (socialformats::isPostEvent(type, content))
        co_return decidePost(content, senderId, eventId, context);
    co_return std::nullopt;
}

QCoro::Task<void> SocialEventNotifications::handleSocialEventNotification(matrix::Event event, QString roomId,
    std::optional<matrix::Event> decrypted)
{
    try {
        co_await handle(std::move(event), std::move(roomId), std::move(decrypted));
    } catch (...) {
        logFailure(std::current_exception());
    }
}

QCoro::Task<void> SocialEventNotifications::handle(matrix::Event event, QString roomId,
    std::optional<matrix::Event> decrypted)
{
    std::weak_ptr<int> alive = life_;
    const quint64 generation = service_.generation();
    const QString ownUserId = service_.viewerId();
    if (ownUserId.isEmpty() || event.sender() == ownUserId)
        co_return;
    if (!decrypted && event.type() == u"m.room.encrypted"_s) {
        QString inRoom = roomId;
        QString id = event.id();
        decrypted = co_await service_.notifications().fetchEvent(inRoom, id);
        if (alive.expired() || service_.generation() != generation)
            co_return;
    }
    QString type = event.type();
    nlohmann::json content = event.content();
    if (decrypted) {
        type = decrypted->type();
        content = decrypted->content();
    }
    if (isNeverAnnounced(type, content))
        co_return;

    const std::shared_ptr<matrix::Room> room = service_.getRoomById(roomId);
    const Context context = resolveContext(roomId, room.get(), event.sender());
    QString lookupRoom = roomId;
    // Each lookup starts only while the service lives; the lookup itself needs the service at its start only.
    EventLookup lookup = [this, alive, lookupRoom](QString id) {
        if (alive.expired())
            return noEvent();
        // A lookup that fails counts as not found: the decision goes on with what the payload gives.
        return service_.notifications().fetchEvent(lookupRoom, std::move(id));
    };
    QString sender = event.sender();
    QString eventId = event.id();
    std::optional<Decision> decision = co_await decide(type, content, sender, eventId, context, lookup);
    if (!decision || alive.expired() || service_.generation() != generation)
        co_return;
    if (!markSocialEventNotified(decision->key))
        co_return;
    Decision chosen = *decision;
    co_await dispatchSocialNotification(chosen, context, eventId, sender, event.originServerTs(), generation);
}

SocialEventNotifications::Context SocialEventNotifications::resolveContext(const QString& roomId,
    const matrix::Room* room, const QString& senderId) const
{
    Context context;
    context.ownUserId = service_.viewerId();
    context.ownLocalpart = extractLocalpart(context.ownUserId);
    context.roomId = roomId;
    context.social = service_.neighbours().social;
    if (auto delivery = service_.neighbours().delivery)
        context.settings = delivery->getSettingsForUser(context.ownUserId);
    const SocialRoomDirectory* social = context.social.get();

    std::optional<QString> actorName;
    if (social)
        actorName = social->getCachedDisplayName(senderId);
    std::optional<matrix::Member> actor;
    if (room)
        actor = room->memberOrBare(senderId);
    if ((!actorName || actorName->trimmed().isEmpty()) && actor)
        actorName = actor->displayName();
    if (DisplayNameSanitizer::isRawOrInvalid(actorName))
        context.actorName = DisplayNameSanitizer::cleanMatrixId(senderId, DisplayNameSanitizer::defaultUserName());
    else
        context.actorName = actorName->trimmed();

    if (actor && !actor->avatarUrl().trimmed().isEmpty()) {
        context.actorAvatarMxc = actor->avatarUrl().trimmed();
        context.actorAvatarHttpUrl = service_.mxcToHttpUrl(*context.actorAvatarMxc);
    } else if (social) {
        context.actorAvatarHttpUrl = social->getCachedAvatarUrl(senderId);
    }

    if (!room)
        return context;
    // The own profile as this room's member state carries it: the homeserver copies profile changes there.
    if (auto self = room->member(context.ownUserId)) {
        const QString name = self->rawDisplayName().trimmed();
        if (!name.isEmpty() && !DisplayNameSanitizer::isRawOrInvalid(name))
            context.ownDisplayName = name;
    }
    context.socialFeedRoom = service_.isSocialFeedRoom(*room);
    if (const auto partition = room->state(u"app.social.partition"_s))
        context.wallOwner = member(partition->content(), "owner");
    bool feedLike = context.socialFeedRoom || room->canonicalAlias().toLower().contains(u"vanu_social_feed"_s);
    if (social && social->legacyCompanyFeedRoomId() == roomId)
        feedLike = true;
    if (feedLike && social && social->isSocialPageRoom(*room))
        feedLike = false;
    if (!feedLike) {
        const QString name = room->displayName().trimmed();
        if (!name.isEmpty())
            context.groupName = name;
    }
    return context;
}

QCoro::Task<void> SocialEventNotifications::dispatchSocialNotification(Decision decision, Context context,
    QString eventId, QString senderId, qint64 originServerTs, quint64 generation)
{
    std::weak_ptr<int> alive = life_;
    const auto delivery = service_.neighbours().delivery;
    const auto banners = service_.neighbours().banners;
    const QString roomId = context.roomId;

    std::optional<QString> openPost;
    if (banners)
        openPost = banners->openPostId();
    if (AppLifecycle::instance().isInFront() && !decision.postId.isEmpty() && openPost == decision.postId) {
        if (delivery)
            runQuietly(delivery->cancelForEvent(eventId, roomId));
        co_return;
    }

    SocialNotificationTarget target;
    target.route = decision.route;
    target.postId = decision.postId;
    target.commentId = decision.commentId;
    target.kind = decision.kind;
    const bool previews = context.settings.showMessagePreview;
    QString shownBody = hiddenPreviewBody();
    if (previews)
        shownBody = decision.body;

    if (delivery) {
        QString inRoom = roomId;
        QString id = eventId;
        std::optional<QString> user = context.ownUserId;
        const bool claimed = co_await delivery->isClaimedBySummary(inRoom, id, user);
        if (alive.expired() || service_.generation() != generation)
            co_return;
        if (claimed) {
            SummaryNotificationUpdate update;
            update.title = decision.title;
            update.body = shownBody;
            update.eventId = eventId;
            update.roomId = roomId;
            update.targetUserId = context.ownUserId;
            update.isSocialNotification = true;
            update.social = target;
            co_await delivery->updateSummarySilently(update);
            co_return;
        }
    }

    if (banners) {
        InAppNotification banner;
        banner.id = eventId;
        banner.title = context.actorName;
        banner.senderName = context.actorName;
        banner.body = shownBody;
        banner.roomId = roomId;
        banner.type = InAppNotificationType::social;
        banner.postId = decision.postId;
        banner.route = decision.route;
        if (context.groupName)
            banner.roomName = kNetworkName + u" • "_s + *context.groupName;
        else
            banner.roomName = kNetworkName;
        if (previews)
            banner.avatarUrl = context.actorAvatarHttpUrl;
        banners->notify(banner);
    }
    if (!delivery)
        co_return;

    OsNotificationRequest request;
    request.title = decision.title;
    request.body = shownBody;
    request.eventId = eventId;
    request.roomId = roomId;
    request.roomName = context.groupName.value_or(kNetworkName);
    request.senderId = senderId;
    request.senderName = context.actorName;
    if (previews) {
        request.senderAvatarMxc = context.actorAvatarMxc;
        if (!request.senderAvatarMxc)
            request.senderAvatarMxc = decision.payloadAvatarMxc;
    }
    request.receivedAt = QDateTime::fromMSecsSinceEpoch(originServerTs);
    request.targetUserId = context.ownUserId;
    request.social = target;
    co_await delivery->showNotification(request);
}

} // namespace zv
