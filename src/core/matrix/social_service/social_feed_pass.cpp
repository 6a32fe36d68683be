// One feed pass: every joined social room read as the client library holds it (plus one short history page of
// a few rooms on a user refresh), its social events interpreted by the feed walks, the viewer's own posts and
// comments of account data merged in, and the ranked feed, live stories, comments and activity list returned.
// The pass builds the activity list only; alerts are the room service's.
#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_feed_assembly.h"
#include "core/matrix/social/social_feed_notifications.h"
#include "core/matrix/social/social_relations.h"
#include "core/matrix/social/social_room_posts.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_feed_slices.h"
#include "core/matrix/social_service/social_feed_sources.h"
#include "core/matrix/social_service/social_service_util.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"
#include "platform/matrix/timeline/timeline.h"

#include <QPointer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace zv {

using socialservice::errorText;
using socialservice::note;

namespace {

constexpr int kMaxPagedRoomsPerPass = 6;
constexpr int kHistoryPageEvents = 30;
constexpr auto kHistorySpacing = std::chrono::seconds(60);

// A room as read for the pass, with the administrator settings its state carries.
struct ReadRoom
{
    socialfeed::FeedRoom feed;
    std::optional<nlohmann::json> adminConfig;
    QString adminConfigSender;
};


bool carriesKey(const socialfeed::FeedEvent& event, const char* type)
{
    return event.type == QLatin1StringView(type) || event.content.contains(type);
}

// Whether anything of the room belongs to the social network: a social room, or a believed post, story or
// comment, or a reaction naming a post.
bool carriesSocialContent(const socialfeed::FeedRoom& room, const socialfeed::FeedRoomTables& tables)
{
    if (room.isSocialRoom || !tables.postIds.isEmpty())
        return true;
    for (const socialfeed::FeedEvent* event : tables.events) {
        if (event->redacted)
            continue;
        if (socialfeed::isTrustedStory(room, *event) || socialfeed::isTrustedComment(room, *event))
            return true;
        if (event->type == u"m.reaction"_s && event->content.contains("post_id"))
            return true;
    }
    return false;
}

} // namespace

QCoro::Task<MatrixSocialTimelineData> MatrixSocialService::syncTimeline(bool isUserRefresh)
{
    matrix::Client* current = signedInClient();
    if (!current || current->userId().isEmpty())
        co_return MatrixSocialTimelineData{};
    const QPointer<matrix::Client> guard(current);
    const QPointer<MatrixSocialService> self(this);
    const QString viewerId = current->userId();

    // The viewer's own entry of the profile cache.
    std::optional<MatrixProfile> ownProfile = profileLookup().cachedCurrentUserProfile();
    if (!ownProfile) {
        try {
            auto fetching = profileLookup().getCurrentUserProfile();
            ownProfile = co_await std::move(fetching);
        } catch (...) {
            // The pass goes on without it.
        }
    }
    if (!self)
        co_return MatrixSocialTimelineData{};
    if (ownProfile) {
        CachedProfile entry;
        if (ownProfile->avatarUrl)
            entry.avatarUrl = profileLookup().mxcToNullableHttpUrl(*ownProfile->avatarUrl);
        entry.displayName = ownProfile->displayName;
        profileCache_.insert(viewerId, std::move(entry));
    }
    if (!guard)
        co_return MatrixSocialTimelineData{};

    auto collecting = collectJoinedSocialRooms(guard.data());
    const std::vector<std::shared_ptr<matrix::Room>> rooms = co_await std::move(collecting);
    if (!guard || !self)
        co_return MatrixSocialTimelineData{};

    // The company-wide moderation state the user's account data and the extended profiles carry.
    if (const auto snapshot = readAccountData(u"im.vanu.social.admin_governance"_s))
        governance_.mergeSnapshot(*snapshot);
    if (const auto metadata = readAccountData(u"im.vanu.user_metadata"_s)) {
        if (const auto* users = socialfeed::objectMember(*metadata, "users")) {
            for (const auto& [userId, profile] : users->items()) {
                if (profile.is_object())
                    governance_.mergeExtendedUserProfile(QString::fromStdString(userId), profile);
            }
        }
    }

    socialfeed::FeedPassTables pass;
    pass.viewerId = viewerId;
    pass.now = clock_();
    if (ownProfile && ownProfile->displayName)
        pass.viewerName = ownProfile->displayName->trimmed();
    pass.legacyFeedRoomId = settings().legacyCompanyFeedRoomId;
    pass.deletionSet = loadDeletedCommentIdsFromAccountData();
    pass.deletionSet.unite(governance_.takenDownIds());

    // Every room is read first: the senders of all rooms and what each deleted are known before any room is
    // walked, so a copy in one room cannot take the id of another room's item, nor show when its original
    // was deleted. The pass gives the event loop a turn every few milliseconds, between pages of a room and
    // between rooms.
    socialservice::FeedSlices slices;
    const quint64 generation = generation_;
    // Whether the pass may go on after a turn of the event loop: the client and the service are there, and the
    // account was not reset meanwhile (the walks write what they learn into the service).
    const auto goOn = [&guard, &self, generation] { return guard && self && self->generation_ == generation; };
    std::vector<ReadRoom> read;
    // The stamps of each read room's rows; its events are in `read` while the pass walks them.
    std::vector<FeedWindowRead> windows;
    read.reserve(rooms.size());
    windows.reserve(rooms.size());
    std::shared_ptr<matrix::RoomContext> context = guard->rooms().context();
    int pagedRooms = 0;
    for (const auto& room : rooms) {
        co_await slices.breathe();
        if (!goOn())
            co_return MatrixSocialTimelineData{};
        const QString roomId = room->id();
        try {
            const bool social = isSocialRoom(*room);
            if (isUserRefresh && social && pagedRooms < kMaxPagedRoomsPerPass) {
                const MicroDateTime now = clock_();
                const auto last = lastHistoryRequestAt_.constFind(roomId);
                if (last == lastHistoryRequestAt_.cend() || (now - *last) >= kHistorySpacing) {
                    lastHistoryRequestAt_.insert(roomId, now);
                    ++pagedRooms;
                    std::unique_ptr<matrix::Timeline> timeline;
                    try {
                        // The page goes into the store, from which the room is read below.
                        auto opening = guard->openTimeline(roomId, {}, feedWindowOf(roomId));
                        timeline = co_await std::move(opening);
                        timeline->cancelSubscriptions();
                        co_await timeline->requestHistory(kHistoryPageEvents);
                        if (!goOn())
                            co_return MatrixSocialTimelineData{};
                        noteFeedWindow(roomId, static_cast<int>(timeline->events().size()));
                    } catch (const std::exception& error) {
                        note(u"⚠️ Feed history request failed for room "_s + roomId + u": "_s + errorText(error));
                    }
                    if (!goOn())
                        co_return MatrixSocialTimelineData{};
                }
            }
            auto reading = readFeedWindow(guard, roomId, feedWindowOf(roomId), slices);
            std::optional<FeedWindowRead> window = co_await std::move(reading);
            if (!window || !goOn())
                co_return MatrixSocialTimelineData{};
            ReadRoom entry;
            entry.feed = socialservice::feedRoomOf(*room);
            entry.feed.events = std::move(window->events);
            if (const auto config = room->state(u"app.social.admin.config"_s)) {
                entry.adminConfig = config->content();
                entry.adminConfigSender = config->sender();
            }
            read.push_back(std::move(entry));
            window->events.clear();
            windows.push_back(std::move(*window));
        } catch (const std::exception& error) {
            note(u"⚠️ Error processing feed room "_s + roomId + u": "_s + errorText(error));
        }
    }

    // The walks ask names and avatars of the rooms' members: the member index of every room the lookups read is
    // made here a room at a time, not all at once by the first lookup.
    for (const auto& room : guard->rooms().rooms()) {
        indexedMembers(room);
        co_await slices.breathe();
        if (!goOn())
            co_return MatrixSocialTimelineData{};
    }

    socialfeed::AuthorResolver authors(feedAuthorLookups());
    for (const ReadRoom& room : read)
        socialfeed::recordEventSenders(room.feed, pass);
    std::vector<socialfeed::FeedRoomTables> tables;
    tables.reserve(read.size());
    for (const ReadRoom& room : read) {
        co_await slices.breathe();
        if (!goOn())
            co_return MatrixSocialTimelineData{};
        tables.push_back(socialfeed::buildRoomTables(room.feed, pass));
        socialfeed::noteRoomDeletions(tables.back(), pass);
    }

    // The rooms whose windows carried nothing of the social network: kept packed until the next pass.
    std::vector<bool> plain(read.size(), false);
    for (std::size_t i = 0; i < read.size(); ++i) {
        co_await slices.breathe();
        if (!goOn())
            co_return MatrixSocialTimelineData{};
        const socialfeed::FeedRoom& room = read[i].feed;
        socialfeed::FeedRoomTables& roomTables = tables[i];
        try {
            // Administrator settings count only from an administrator.
            if (read[i].adminConfig && governance_.isAuthorizedSocialAdmin(read[i].adminConfigSender))
                governance_.mergeSnapshot(*read[i].adminConfig);

            // Reports, administrator actions and profile likes, oldest first.
            for (auto it = roomTables.events.rbegin(); it != roomTables.events.rend(); ++it) {
                const socialfeed::FeedEvent& event = **it;
                if (event.redacted)
                    continue;
                // The local time as text costs microseconds: only the reports and actions need it.
                const auto sentAt = [&event] { return event.time().toIso8601String(); };
                if (carriesKey(event, socialformats::kModerationReportEventType)) {
                    const QString senderName = authors.resolveAuthorName(room.roomId, event.sender, std::nullopt);
                    nlohmann::json report = socialformats::readModerationReport(event.content, event.eventId,
                        event.sender, senderName, sentAt());
                    // Whoever sent it reported it, and only an administrator's resolution changes its status.
                    report["reporter_id"] = event.sender.toStdString();
                    report["status"] = "PENDING";
                    report["event_id"] = event.eventId.toStdString();
                    report["room_id"] = room.roomId.toStdString();
                    const QString reportId = socialfeed::textValue(report, "id").value_or(event.eventId);
                    if (!governance_.moderationReport(reportId))
                        governance_.addModerationReport(report);
                } else if (carriesKey(event, socialformats::kAdminActionEventType)) {
                    governance_.applyAdminActionEvent(event.content, event.sender, sentAt(), pass.now);
                } else if (carriesKey(event, socialformats::kProfileLikeEventType)) {
                    const auto like = socialformats::readProfileLike(event.content, event.sender);
                    if (!like || like->actorId != event.sender)
                        continue;
                    if (like->liked)
                        profileLikers_[like->targetUserId].insert(event.sender);
                    else
                        profileLikers_[like->targetUserId].remove(event.sender);
                    socialfeed::noteProfileLike(room, event, pass);
                }
            }
            pass.deletionSet.unite(governance_.takenDownIds());

            if (!carriesSocialContent(room, roomTables)) {
                plain[i] = true;
                continue;
            }
            socialfeed::relateRoom(room, roomTables, pass, authors);
            socialfeed::readRoomPostsAndStories(room, roomTables, pass, authors);
        } catch (const std::exception& error) {
            note(u"⚠️ Error processing feed room "_s + room.roomId + u": "_s + errorText(error));
        }
    }

    // The room tables are done with; let go of them in a stretch of their own.
    tables.clear();
    co_await slices.breathe();
    if (!goOn())
        co_return MatrixSocialTimelineData{};

    socialfeed::StoredItemLookups stored;
    stored.cachedDisplayName = [this](const QString& userId) { return getCachedDisplayName(userId); };
    stored.cachedAvatarUrl = [this](const QString& userId) { return getCachedAvatarUrl(userId); };
    stored.mxcToHttp = [this](const QString& url) { return profileLookup().mxcToNullableHttpUrl(url); };
    socialfeed::mergeStoredComments(pass, loadCommentsFromAccountData(), stored);
    socialfeed::mergeStoredPosts(pass, loadPersonalPostsFromAccountData(), stored);
    socialfeed::finishNotifications(pass, authors);

    // What other parts read until the next pass: who reacted to each post, and the bios and covers the
    // authors' posts carried where their social profile lacks them.
    postReactors_ = pass.postReactors;
    for (const auto& [userId, carried] : pass.authorProfiles) {
        // Each profile is unpacked and packed again: a few hundred authors take tens of milliseconds.
        co_await slices.breathe();
        if (!goOn())
            co_return MatrixSocialTimelineData{};
        nlohmann::json profile = socialProfileCache_.get(userId).value_or(nlohmann::json::object());
        if (!profile.is_object())
            profile = nlohmann::json::object();
        bool changed = false;
        for (const auto& [key, value] : carried.items()) {
            if (!socialfeed::nonEmptyText(profile, key.c_str())) {
                profile[key] = value;
                changed = true;
            }
        }
        if (changed)
            storeSocialProfile(userId, std::move(profile));
    }
    // What this pass read is kept for the next one, unless the account changed meanwhile: in memory, and sealed
    // in the account's store for the first pass of a later run.
    if (generation == generation_) {
        QHash<QString, FeedWindowRead> kept;
        QHash<QString, PackedFeedWindow> packed;
        for (std::size_t i = 0; i < read.size(); ++i) {
            windows[i].events = std::move(read[i].feed.events);
            if (plain[i]) {
                if (auto whole = packWholeFeedWindow(windows[i])) {
                    packed.emplace(read[i].feed.roomId, std::move(*whole));
                    windows[i] = {};
                    continue;
                }
            }
            windows[i].packed.clear();
            kept.emplace(read[i].feed.roomId, std::move(windows[i]));
        }
        keptFeedWindows_ = std::move(kept);
        packedFeedWindows_ = std::move(packed);
        keptFeedContext_ = context;
    }
    auto saving = saveKeptFeedWindows(guard, slices);
    const bool saved = co_await std::move(saving);
    if (!saved || !goOn())
        co_return MatrixSocialTimelineData{};
    MatrixSocialTimelineData result = socialfeed::finishPass(pass);
    pass = {};
    co_await slices.breathe();
    if (!goOn())
        co_return MatrixSocialTimelineData{};
    // The own public wall's upkeep takes this pass's posts; the pass does not wait for it.
    runQuietly(autoSyncMyPublicWallIfNeeded(guard.data(), result.posts));
    co_return result;
}

std::vector<PostDto> MatrixSocialService::sortPosts(const std::vector<PostDto>& posts, const QString& sortMode) const
{
    return socialfeed::sortPosts(posts, sortMode, clock_().microsecondsSinceEpoch());
}

double MatrixSocialService::computePostRankScore(const PostDto& post, const MicroDateTime& now) const
{
    return socialfeed::postRankScore(post, now.microsecondsSinceEpoch());
}

} // namespace zv
