#include "core/matrix/social/social_relations.h"

#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_feed_notifications.h"

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv::socialfeed {

namespace {

// The post a comment belongs to; none when its relations lead nowhere.
std::optional<QString> rootPostIdFor(const FeedEvent& comment, const FeedRoomTables& tables)
{
    if (auto root = nonEmptyMergedText(comment.content, socialformats::kCommentKey, "post_id"))
        return root;
    QSet<QString> visited;
    const FeedEvent* current = &comment;
    while (current) {
        if (auto root = nonEmptyMergedText(current->content, socialformats::kCommentKey, "post_id"))
            return root;
        const json* relation = objectMember(current->content, "m.relates_to");
        if (!relation)
            return std::nullopt;
        const auto relationId = textValue(*relation, "event_id");
        std::optional<QString> replyTarget;
        if (const json* inReplyTo = objectMember(*relation, "m.in_reply_to"))
            replyTarget = textValue(*inReplyTo, "event_id");
        if (!replyTarget)
            replyTarget = relationId;
        if (relationId && tables.postIds.contains(*relationId))
            return relationId;
        if (!replyTarget)
            return std::nullopt;
        if (visited.contains(*replyTarget))
            return relationId;
        visited.insert(*replyTarget);
        if (tables.postIds.contains(*replyTarget))
            return replyTarget;
        const FeedEvent* next = tables.commentIds.contains(*replyTarget) ? tables.event(*replyTarget) : nullptr;
        if (!next)
            return relationId ? relationId : replyTarget;
        current = next;
    }
    return std::nullopt;
}

bool isSocialCommentType(const FeedEvent& event)
{
    return event.type == QLatin1StringView(socialformats::kCommentEventType)
        || (event.content.is_object() && event.content.contains(socialformats::kCommentKey));
}

template<typename List>
void appendOnce(List& list, const QString& value)
{
    if (!list.contains(value))
        list.append(value);
}

// The sender of the event an edit names: the room's copy, else what the pass recorded.
QString senderOf(const QString& id, const FeedRoomTables& tables, const FeedPassTables& pass)
{
    if (const FeedEvent* event = tables.event(id))
        return event->sender;
    return pass.itemSenders.value(id);
}

} // namespace

void resolveCommentRoots(const FeedRoom& room, FeedRoomTables& tables)
{
    for (const FeedEvent* event : tables.events) {
        if (event->redacted || !isTrustedComment(room, *event))
            continue;
        const auto root = rootPostIdFor(*event, tables);
        if (!root || root->isEmpty())
            continue;
        if (!isSocialCommentType(*event) && !tables.postIds.contains(*root))
            continue;
        tables.commentRoots.insert(event->eventId, tables.origin(*root));
    }
}

void walkReactions(const FeedRoom& room, const FeedRoomTables& tables, FeedPassTables& pass, AuthorResolver& authors)
{
    for (const FeedEvent* event : tables.events) {
        if (event->redacted || event->type != u"m.reaction"_s || !isTrustedOther(room, *event))
            continue;
        const json* relation = objectMember(event->content, "m.relates_to");
        if (!relation)
            continue;
        const auto related = relation->find("event_id");
        const auto keyValue = relation->find("key");
        if (related == relation->end() || !related->is_string() || keyValue == relation->end()
            || !keyValue->is_string())
            continue;
        ReactionSeen seen;
        seen.reaction = event;
        seen.relatedEventId = QString::fromStdString(related->get<std::string>());
        seen.key = QString::fromStdString(keyValue->get<std::string>());
        seen.target = tables.origin(seen.relatedEventId);
        seen.targetEvent = tables.event(seen.relatedEventId);
        if (!seen.targetEvent)
            seen.targetEvent = tables.event(seen.target);
        seen.postId = nonEmptyText(event->content, "post_id");
        seen.commentId = nonEmptyText(event->content, "comment_id");
        seen.targetAuthorId = nonEmptyText(event->content, "target_author_id");

        const bool targetIsPost = seen.targetEvent && !seen.targetEvent->redacted
            && isTrustedPost(room, *seen.targetEvent);
        const bool targetIsComment = seen.targetEvent && isSocialCommentType(*seen.targetEvent)
            && isTrustedComment(room, *seen.targetEvent);
        seen.isPostReaction = tables.postIds.contains(seen.target) || tables.postIds.contains(seen.relatedEventId)
            || targetIsPost || (seen.postId && !seen.commentId);
        const bool isCommentReaction = tables.commentRoots.contains(seen.relatedEventId)
            || tables.commentRoots.contains(seen.target) || targetIsComment || seen.commentId.has_value();
        if (!seen.isPostReaction && !isCommentReaction)
            continue;

        if (seen.key.startsWith(u"📊_opt_"_s)) {
            if (const auto option = socialformats::pollVoteOption(seen.key))
                appendOnce(pass.pollVotes[seen.target][*option], event->sender);
            continue;
        }
        if (seen.key.startsWith(u"📅_rsvp_"_s)) {
            const auto status = socialformats::eventRsvpStatus(seen.key);
            if (status == u"going"_s)
                appendOnce(pass.eventReplies[seen.target].going, event->sender);
            else if (status == u"interested"_s)
                appendOnce(pass.eventReplies[seen.target].interested, event->sender);
            continue;
        }
        auto& byUser = pass.reactionsByUser[seen.target];
        if (!byUser.contains(event->sender)) {
            pass.reactionTallies[seen.target][seen.key] += 1;
            byUser.insert(event->sender, seen.key);
            if (event->sender == pass.viewerId)
                pass.ownReactions.insert(seen.target, seen.key);
        }
        applyReactionRule(room, tables, pass, authors, seen);
    }
}

void collectEdits(const FeedRoom& room, FeedRoomTables& tables, const FeedPassTables& pass)
{
    for (const FeedEvent* event : tables.events) {
        if (event->redacted || !isEdit(event->content) || !isTrustedOther(room, *event))
            continue;
        const json* relation = objectMember(event->content, "m.relates_to");
        const auto idValue = relation->find("event_id");
        if (idValue == relation->end() || !idValue->is_string())
            continue;
        const std::optional<QString> rawId = QString::fromStdString(idValue->get<std::string>());
        if (senderOf(*rawId, tables, pass) != event->sender)
            continue;
        const QString target = tables.origin(*rawId);
        const json* newContent = objectMember(event->content, "m.new_content");
        if (tables.postIds.contains(target)) {
            json payload;
            if (newContent) {
                const json* nested = objectMember(*newContent, socialformats::kPostKey);
                payload = nested ? *nested : *newContent;
            } else if (const json* nested = objectMember(event->content, socialformats::kPostKey)) {
                payload = *nested;
            } else {
                continue;
            }
            const auto held = tables.postEdits.constFind(target);
            if (held == tables.postEdits.cend() || event->originServerTs > held->time)
                tables.postEdits.insert(target, PostEdit{event->originServerTs, std::move(payload)});
            continue;
        }
        std::optional<QString> text;
        if (newContent) {
            if (const json* nested = objectMember(*newContent, socialformats::kCommentKey))
                text = textValue(*nested, "content");
            if (!text)
                text = textValue(*newContent, "content");
            if (!text)
                text = textValue(*newContent, "body");
        }
        if (!text || text->trimmed().isEmpty())
            continue;
        for (const QString& key : {target, *rawId}) {
            const auto held = tables.commentEdits.constFind(key);
            if (held == tables.commentEdits.cend() || event->originServerTs > held->time)
                tables.commentEdits.insert(key, CommentEdit{text->trimmed(), event->originServerTs});
        }
    }
}

void buildComments(const FeedRoom& room, const FeedRoomTables& tables, FeedPassTables& pass, AuthorResolver& authors)
{
    for (const FeedEvent* event : tables.events) {
        if (event->redacted || !tables.commentIds.contains(event->eventId))
            continue;
        const QString root = tables.commentRoots.value(event->eventId);
        if (root.isEmpty() || isEdit(event->content))
            continue;
        const json data = socialformats::extractCommentData(event->content);
        QString id = event->eventId;
        const auto claimed = nonEmptyText(data, "origin_comment_id");
        if (claimed && acceptOrigin(pass, *claimed, event->sender))
            id = *claimed;
        if (pass.deletionSet.contains(id) || pass.deletionSet.contains(event->eventId))
            continue;
        QString replyTarget;
        if (const json* relation = objectMember(event->content, "m.relates_to")) {
            std::optional<QString> target;
            if (const json* inReplyTo = objectMember(*relation, "m.in_reply_to"))
                target = textValue(*inReplyTo, "event_id");
            if (!target)
                target = textValue(*relation, "event_id");
            replyTarget = target.value_or(QString());
        }

        PostComment comment;
        comment.id = id;
        comment.postId = root;
        comment.authorId = event->sender;
        comment.authorName = authors.resolveAuthorName(room.roomId, event->sender, textValue(data, "author_name"));
        comment.authorAvatar = authors.resolveAuthorAvatar(room.roomId, event->sender, textValue(data, "author_avatar"));
        const auto edit = tables.commentEdits.contains(id) ? tables.commentEdits.constFind(id)
                                                           : tables.commentEdits.constFind(event->eventId);
        if (edit != tables.commentEdits.cend()) {
            comment.content = edit->text;
            comment.isEdited = true;
            comment.editedAt = MicroDateTime::fromMicrosecondsSinceEpoch(edit->time * 1000);
        } else {
            comment.content = textValue(data, "content").value_or(event->plainBody);
        }
        if (const auto image = textValue(data, "image_url"))
            comment.imageUrl = authors.toHttp(*image).value_or(*image);
        comment.replyToAuthorName = textValue(data, "reply_to_author_name");
        comment.replyToCommentId = textValue(data, "reply_to_comment_id");
        if (!comment.replyToCommentId && !replyTarget.isEmpty() && replyTarget != root)
            comment.replyToCommentId = replyTarget;
        comment.createdAt = event->time();
        const QString tallyKey = pass.reactionTallies.contains(id) ? id : event->eventId;
        comment.reactions = pass.reactionTallies.value(tallyKey);
        const QString usersKey = pass.reactionsByUser.contains(id) ? id : event->eventId;
        comment.reactionsByUsers = pass.reactionsByUser.value(usersKey);
        for (const qint64 count : comment.reactions)
            comment.likesCount += count;
        const QString ownKey = pass.ownReactions.contains(id) ? id : event->eventId;
        if (const auto own = pass.ownReactions.constFind(ownKey); own != pass.ownReactions.cend()) {
            comment.isLiked = true;
            comment.userReaction = reactiontype::tryResolve(*own).value_or(ReactionType::like);
        }

        auto& list = pass.commentsByPost[root];
        const auto held = std::find_if(list.begin(), list.end(), [&comment](const PostComment& other) {
            const auto apart = std::llabs((other.createdAt - comment.createdAt).count()) / 1'000'000;
            return other.id == comment.id
                || (other.authorId == comment.authorId && other.content == comment.content && apart <= 5);
        });
        if (held == list.end()) {
            list.push_back(comment);
        } else if (!held->authorAvatar && comment.authorAvatar) {
            *held = comment;
        }

        CommentSeen seen;
        seen.event = event;
        seen.data = data;
        seen.commentId = id;
        seen.rootPostId = root;
        seen.replyTarget = replyTarget;
        seen.content = comment.content;
        seen.authorName = comment.authorName;
        seen.authorAvatar = comment.authorAvatar;
        applyCommentRule(room, tables, pass, seen);
    }
}

void relateRoom(const FeedRoom& room, FeedRoomTables& tables, FeedPassTables& pass, AuthorResolver& authors)
{
    resolveCommentRoots(room, tables);
    walkReactions(room, tables, pass, authors);
    collectEdits(room, tables, pass);
    buildComments(room, tables, pass, authors);
}

} // namespace zv::socialfeed
