// One user's wall brought into the local timeline before it is shown: pending social invitations accepted, the
// user's public wall found by its aliases and by the room ids the company feed and the user's profile name,
// joined, and the history of every room that may hold the user's posts paged back, so the next feed pass
// finds them.
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_service_util.h"
#include "core/matrix/social/social_feed_tables.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/timeline/timeline.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

using socialservice::errorText;
using socialservice::note;

namespace {

bool isJoinedWallRoom(const std::shared_ptr<matrix::Room>& room)
{
    return room && room->membership() == matrix::Membership::Join;
}

// A room id named by the text, trimmed; none for anything that is no room id.
std::optional<QString> roomIdText(const nlohmann::json& object, const char* key)
{
    const auto text = socialfeed::nonEmptyText(object, key);
    if (text && text->startsWith(u'!'))
        return text;
    return std::nullopt;
}

} // namespace

int MatrixSocialService::feedWindowOf(const QString& roomId) const
{
    return std::clamp(feedWindowByRoom_.value(roomId, kFeedWindowEvents), kFeedWindowEvents, kMaxFeedWindowEvents);
}

void MatrixSocialService::noteFeedWindow(const QString& roomId, int loadedEvents)
{
    const int window = std::min(std::max(feedWindowOf(roomId), loadedEvents), kMaxFeedWindowEvents);
    if (window > kFeedWindowEvents)
        feedWindowByRoom_.insert(roomId, window);
}

QCoro::Task<void> MatrixSocialService::ensureRoomHistoryLoaded(QString rawRoomId, int maxPages, int pageSize)
{
    const QString roomId = rawRoomId.trimmed();
    matrix::Client* current = client();
    if (!current || roomId.isEmpty() || !current->room(roomId))
        co_return;
    const QPointer<matrix::Client> guard(current);
    const QPointer<MatrixSocialService> self(this);
    const quint64 generation = generation_;
    std::unique_ptr<matrix::Timeline> timeline;
    try {
        auto opening = current->openTimeline(roomId, {}, feedWindowOf(roomId));
        timeline = co_await std::move(opening);
        for (int page = 0; page < maxPages && guard && timeline->canRequestHistory(); ++page) {
            const std::size_t before = timeline->events().size();
            co_await timeline->requestHistory(pageSize);
            if (timeline->events().size() <= before)
                break;
        }
    } catch (const std::exception& error) {
        note(u"⚠️ ensureRoomHistoryLoaded ("_s + roomId + u"): "_s + errorText(error));
    }
    if (!timeline)
        co_return;
    timeline->cancelSubscriptions();
    // The next feed passes open the room with what was loaded here, so the older posts stay in reach.
    if (self && self->generation_ == generation)
        self->noteFeedWindow(roomId, static_cast<int>(timeline->events().size()));
}

QCoro::Task<void> MatrixSocialService::loadWallRoom(QString roomId, int maxPages, int pageSize)
{
    // The next feed pass may page the room again at once.
    lastHistoryRequestAt_.remove(roomId);
    co_await ensureRoomHistoryLoaded(roomId, maxPages, pageSize);
}

QCoro::Task<void> MatrixSocialService::ensureUserPublicWallSynced(QString rawUserId)
{
    const QString userId = rawUserId.trimmed();
    matrix::Client* current = signedInClient();
    if (!current || userId.isEmpty() || userId == current->userId())
        co_return;
    const QPointer<matrix::Client> guard(current);
    const QPointer<MatrixSocialService> self(this);
    const quint64 generation = generation_;
    const auto stillHere = [&] { return guard && self && self->generation_ == generation; };

    QString host = current->homeserver().host();
    if (host.isEmpty())
        host = extractDomain(userId, QString());
    const QString primary = publicTimelineFullAlias(userId, host);

    // Invitations into social rooms, only from people the user chose to be close to, or to a page (as the feed
    // pass accepts them).
    const auto following = getFollowingMap();
    const QStringList friends = getConnectedFriendIds();
    QStringList invitations;
    for (const auto& room : current->rooms().rooms()) {
        if (room->membership() != matrix::Membership::Invite || !isSocialRoom(*room))
            continue;
        const QString inviter = room->inviter();
        if (isSocialPageRoom(*room) || (!inviter.isEmpty() && (following.contains(inviter) || friends.contains(inviter))))
            invitations.append(room->id());
    }
    for (const QString& id : std::as_const(invitations)) {
        if (!stillHere())
            co_return;
        try {
            co_await guard->joinRoom(id);
            if (!stillHere())
                co_return;
            if (auto room = co_await waitForJoinedRoom(guard.data(), id); isJoinedWallRoom(room) && stillHere()) {
                co_await applySilentSocialRoomSettings(room);
                co_await loadWallRoom(id, 3, 80);
            }
        } catch (const std::exception& error) {
            note(u"ensureUserPublicWallSynced invitation ("_s + id + u"): "_s + errorText(error));
        }
    }
    if (!stillHere())
        co_return;

    // Room ids the company feed and the user's profile name as the user's wall.
    QStringList candidates;
    const auto addCandidate = [&candidates](const std::optional<QString>& id) {
        if (id && id->startsWith(u'!') && !candidates.contains(*id))
            candidates.append(*id);
    };
    try {
        if (auto feed = joinedLegacyFeedRoom()) {
            const QString feedId = feed->id();
            if (auto joined = co_await waitForJoinedRoom(guard.data(), feedId))
                feed = joined;
            if (!stillHere())
                co_return;
            co_await applySilentSocialRoomSettings(feed);
            co_await loadWallRoom(feedId, 5, 80);
            if (!stillHere())
                co_return;
            if (const auto profile = feed->state(u"app.social.profile"_s, userId))
                addCandidate(roomIdText(profile->content(), "public_room_id"));
            auto opening = guard->openTimeline(feedId, {}, feedWindowOf(feedId));
            const std::unique_ptr<matrix::Timeline> timeline = co_await std::move(opening);
            timeline->cancelSubscriptions();
            for (const matrix::Event& event : timeline->events()) {
                if (event.sender() != userId || !event.content().is_object())
                    continue;
                const nlohmann::json& content = event.content();
                std::optional<QString> origin = roomIdText(content, "origin_room_id");
                if (!origin) {
                    if (const auto* nested = socialfeed::objectMember(content, "im.vanu.post"))
                        origin = roomIdText(*nested, "origin_room_id");
                }
                addCandidate(origin);
                if (event.type() == u"app.social.admin.action"_s || content.contains("app.social.admin.action")) {
                    const nlohmann::json* payload = socialfeed::objectMember(content, "app.social.admin.action");
                    if (!payload)
                        payload = &content;
                    if (const auto* profile = socialfeed::objectMember(*payload, "profile"))
                        payload = profile;
                    addCandidate(roomIdText(*payload, "public_room_id"));
                }
            }
        }
    } catch (const std::exception& error) {
        note(u"ensureUserPublicWallSynced company feed: "_s + errorText(error));
    }
    if (!stillHere())
        co_return;
    addCandidate(roomIdText(getSocialProfileData(userId), "public_room_id"));

    // The wall's aliases, in every spelling older clients registered, then the candidate ids.
    QStringList targets = publicTimelineAliasForms(userId, host);
    const QString second = targets.value(1);
    for (const QString& id : std::as_const(candidates)) {
        if (!targets.contains(id))
            targets.append(id);
    }
    for (const QString& target : std::as_const(targets)) {
        if (!stillHere())
            co_return;
        if (failedSocialRoomJoins_.contains(target))
            continue;
        try {
            std::optional<QString> joinedId;
            if (target.startsWith(u'#')) {
                // Anyone may register a free alias: a room under it that the user does not own is left again.
                joinedId = co_await joinOwnedRoom(target, userId, "ensureUserPublicWallSynced join note (");
            } else {
                joinedId = co_await guard->joinRoom(target);
            }
            if (!joinedId || !stillHere())
                continue;
            if (auto room = co_await waitForJoinedRoom(guard.data(), *joinedId); isJoinedWallRoom(room) && stillHere()) {
                co_await applySilentSocialRoomSettings(room);
                co_await loadWallRoom(*joinedId, 4, 80);
            }
        } catch (const std::exception& error) {
            note(u"ensureUserPublicWallSynced join ("_s + target + u"): "_s + errorText(error));
        }
    }
    if (!stillHere())
        co_return;

    // Every joined social room that is the user's: a candidate, one under the wall's alias, or one the user
    // created or partitioned (an "owner" text alone proves nothing).
    QStringList qualifying;
    for (const auto& room : guard->rooms().rooms()) {
        if (!isJoinedWallRoom(room) || !isSocialRoom(*room))
            continue;
        const QString alias = room->canonicalAlias().toLower();
        const bool byAlias = !alias.isEmpty() && (alias == primary.toLower() || alias == second.toLower());
        if (candidates.contains(room->id()) || byAlias || isWallOf(*room, userId, false))
            qualifying.append(room->id());
    }
    for (const QString& id : std::as_const(qualifying)) {
        if (!stillHere())
            co_return;
        co_await loadWallRoom(id, 4, 80);
    }
    if (!stillHere())
        co_return;

    // The group chats the user shares with the viewer.
    try {
        const QString wanted = userId.toLower();
        QStringList shared;
        for (const RoomInfo& info : getJoinedGroupRooms()) {
            const auto room = guard->room(info.roomId.trimmed());
            if (!room)
                continue;
            for (const matrix::Member& member : room->participants()) {
                if (member.membership() == matrix::Membership::Join && member.userId().trimmed().toLower() == wanted) {
                    shared.append(room->id());
                    break;
                }
            }
        }
        for (const QString& id : std::as_const(shared)) {
            if (!stillHere())
                co_return;
            co_await loadWallRoom(id, 2, 50);
        }
    } catch (const std::exception& error) {
        note(u"ensureUserPublicWallSynced group rooms: "_s + errorText(error));
    }
}

} // namespace zv
