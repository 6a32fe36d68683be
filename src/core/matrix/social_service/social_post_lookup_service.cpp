// A single post found by id wherever the client holds it, for notifications, links and the post detail.
#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_post_lookup.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_feed_sources.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr QStringView kProfileLikePrefix = u"profile_like:";

bool isJoinedRoom(const std::shared_ptr<matrix::Room>& room)
{
    return room && room->membership() == matrix::Membership::Join;
}

bool isProfileLike(const matrix::Event& event)
{
    return event.type() == QLatin1StringView(socialformats::kProfileLikeEventType)
        || (event.content().is_object() && event.content().contains(socialformats::kProfileLikeEventType));
}

} // namespace

QCoro::Task<std::optional<std::pair<std::shared_ptr<matrix::Room>, matrix::Event>>>
MatrixSocialService::findEventInRooms(matrix::Client* client, std::vector<std::shared_ptr<matrix::Room>> rooms,
    QString eventId)
{
    const QPointer<matrix::Client> guard(client);
    for (const auto& room : rooms) {
        if (!guard)
            break;
        try {
            auto fetching = guard->getEventById(room->id(), eventId);
            const std::optional<matrix::Event> event = co_await std::move(fetching);
            if (event && !event->isRedacted())
                co_return std::make_pair(room, *event);
        } catch (...) {
            // Not found in this room: the next one is asked.
        }
    }
    co_return std::nullopt;
}

QCoro::Task<MatrixSocialService::PostLookupResult> MatrixSocialService::resolveAndFetchPostById(QString rawId,
    std::optional<QString> roomIdHint)
{
    PostLookupResult result;
    const QString id = rawId.trimmed();
    if (id.isEmpty())
        co_return result;
    if (id.startsWith(kProfileLikePrefix)) {
        const QString userId = id.mid(kProfileLikePrefix.size()).trimmed();
        if (!userId.isEmpty())
            result.resolvedProfileUserId = userId;
        co_return result;
    }
    const std::vector<PostDto> ownPosts = loadPersonalPostsFromAccountData();
    for (const PostDto& post : ownPosts) {
        if (post.id == id) {
            result.post = post;
            co_return result;
        }
    }
    matrix::Client* current = client();
    if (!current || !id.startsWith(u'$'))
        co_return result;
    const QPointer<matrix::Client> guard(current);

    std::vector<std::shared_ptr<matrix::Room>> candidates;
    QSet<QString> taken;
    const auto add = [&candidates, &taken](const std::shared_ptr<matrix::Room>& room) {
        if (isJoinedRoom(room) && !taken.contains(room->id())) {
            taken.insert(room->id());
            candidates.push_back(room);
        }
    };
    if (roomIdHint && !roomIdHint->trimmed().isEmpty())
        add(current->room(roomIdHint->trimmed()));
    for (const QString& known : getKnownSocialRoomIds())
        add(current->room(known));
    add(joinedLegacyFeedRoom());
    for (const auto& room : current->rooms().rooms()) {
        if (room->createType() != u"m.space"_s)
            add(room);
    }

    auto searching = findEventInRooms(current, candidates, id);
    const auto found = co_await std::move(searching);
    if (!found || !guard)
        co_return result;
    const std::shared_ptr<matrix::Room> foundRoom = found->first;
    std::optional<matrix::Event> event = found->second;
    if (isProfileLike(*event)) {
        result.resolvedProfileUserId = event->sender();
        co_return result;
    }
    if (event->type() == u"m.reaction"_s) {
        const nlohmann::json& content = event->content();
        result.resolvedCommentId = socialfeed::nonEmptyText(content, "comment_id");
        std::optional<QString> target = socialfeed::nonEmptyText(content, "post_id");
        if (!target) {
            if (const auto* relation = socialfeed::objectMember(content, "m.relates_to"))
                target = socialfeed::nonEmptyText(*relation, "event_id");
        }
        if (target && target->startsWith(u'$')) {
            std::optional<matrix::Event> targetEvent;
            try {
                auto fetching = guard->getEventById(foundRoom->id(), *target);
                targetEvent = co_await std::move(fetching);
            } catch (...) {
                // No event.
            }
            if (!guard)
                co_return result;
            event = targetEvent;
        }
    }
    if (!event || event->isRedacted())
        co_return result;

    std::shared_ptr<matrix::Room> postRoom;
    std::optional<matrix::Event> postEvent;
    const socialfeed::FeedRoom feedRoom = socialservice::feedRoomOf(*foundRoom);
    const socialfeed::FeedEvent feedEvent = socialservice::feedEventOf(*event);
    if (socialfeed::isTrustedPost(feedRoom, feedEvent)) {
        postRoom = foundRoom;
        postEvent = event;
    } else if (socialfeed::isTrustedComment(feedRoom, feedEvent)) {
        const nlohmann::json data = socialformats::extractCommentData(feedEvent.content);
        if (!result.resolvedCommentId)
            result.resolvedCommentId = socialfeed::nonEmptyText(data, "origin_comment_id").value_or(event->id());
        std::optional<QString> postId = socialfeed::nonEmptyText(data, "post_id");
        if (!postId) {
            if (const auto* relation = socialfeed::objectMember(feedEvent.content, "m.relates_to"))
                postId = socialfeed::nonEmptyText(*relation, "event_id");
        }
        if (!postId)
            co_return result;
        for (const PostDto& post : ownPosts) {
            if (post.id == *postId) {
                result.post = post;
                co_return result;
            }
        }
        if (!postId->startsWith(u'$'))
            co_return result;
        std::vector<std::shared_ptr<matrix::Room>> postRooms{foundRoom};
        postRooms.insert(postRooms.end(), candidates.begin(), candidates.end());
        const QPointer<matrix::Client> asking(guard);
        for (const auto& room : postRooms) {
            if (!asking)
                co_return result;
            std::optional<matrix::Event> candidate;
            try {
                auto fetching = asking->getEventById(room->id(), *postId);
                candidate = co_await std::move(fetching);
            } catch (...) {
                continue;
            }
            if (!candidate || candidate->isRedacted())
                continue;
            if (socialfeed::isTrustedPost(socialservice::feedRoomOf(*room), socialservice::feedEventOf(*candidate))) {
                postRoom = room;
                postEvent = candidate;
                break;
            }
        }
    }
    if (!postEvent || !postRoom || !guard)
        co_return result;

    socialfeed::LookupNames names;
    names.resolveUserDisplayName = [this](const QString& userId) { return resolveUserDisplayName(userId); };
    names.cachedAvatarUrl = [this](const QString& userId) { return getCachedAvatarUrl(userId); };
    names.mxcToHttp = [this](const QString& url) { return profileLookup().mxcToNullableHttpUrl(url); };
    result.post = socialfeed::buildLookedUpPost(socialservice::feedRoomOf(*postRoom),
        socialservice::feedEventOf(*postEvent), names, settings().legacyCompanyFeedRoomId);
    co_return result;
}

} // namespace zv
