// The upkeep of the user's own public wall after syncs (profile state, user records, the own public posts the
// wall lacks), the company feed opt-in, and the two social push rules that follow the notification settings.
#include "core/matrix/social_service/matrix_social_service.h"

#include "core/connectivity/connectivity_service.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social_service/social_service_util.h"
#include "core/notifications/settings/notification_settings_service.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/push_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace zv {

using socialservice::errorText;
using socialservice::note;
namespace pj = platform::json;

namespace {

// From sync completions the upkeep starts at most once in this many milliseconds per user.
constexpr qint64 kUpkeepIntervalMs = 600'000;
// The wall scan: how many of the newest stored events it opens with, and at most how many pages of what size
// it requests before giving up on reaching the oldest candidate.
constexpr int kScanInitialEvents = 150;
constexpr int kScanPages = 8;
constexpr int kScanPageSize = 50;

constexpr auto kTargetedMentionRule = "im.vanu.social.targeted_mention";
constexpr auto kTargetedReactionRule = "im.vanu.social.targeted_reaction";

QString flagText(bool flag)
{
    if (flag)
        return u"true"_s;
    return u"false"_s;
}

// The candidate's identity on the wall: its text with its media, else its id.
QString dedupKey(const PostDto& post)
{
    const QString text = post.content.trimmed();
    if (!text.isEmpty())
        return text + u"_"_s + post.mediaUrls.join(u","_s);
    return post.id;
}

// The text of a profile value, none when it is not a non-empty text.
std::optional<QString> profileText(const nlohmann::json& profile, const char* key)
{
    const auto value = pj::optString(profile, key);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

// The whole mention rule: any event whose mentions name the user.
matrix::PushRuleDefinition targetedMentionRule(const QString& userId, bool notify)
{
    matrix::PushRuleDefinition rule;
    rule.conditions = nlohmann::json::array(
        {matrix::push::eventPropertyContains(u"content.m\\.mentions.user_ids"_s, pj::toStdString(userId))});
    if (notify)
        rule.actions = nlohmann::json::array({"notify", {{"set_tweak", "sound"}, {"value", "default"}}});
    return rule;
}

// The whole reaction rule: a reaction whose target's author is the user.
matrix::PushRuleDefinition targetedReactionRule(const QString& userId, bool notify)
{
    matrix::PushRuleDefinition rule;
    rule.conditions = nlohmann::json::array({matrix::push::eventMatch(u"type"_s, u"m.reaction"_s),
        matrix::push::eventPropertyIs(u"content.target_author_id"_s, pj::toStdString(userId))});
    if (notify)
        rule.actions = nlohmann::json::array({"notify"});
    return rule;
}

// Writes one social rule and sets its enabled flag to notify. A rule that is on but has no actions would stop
// every matching event from notifying, chats included, so a rule that should not notify is switched off.
// apiWhileHeld gives the client's request core while the run still holds, none once its client or account went:
// nothing more is sent then.
QCoro::Task<void> applySocialRule(std::function<std::shared_ptr<matrix::Api>()> apiWhileHeld, QString ruleId,
    matrix::PushRuleDefinition rule, bool notify, QString noteLabel)
{
    try {
        std::shared_ptr<matrix::Api> api = apiWhileHeld();
        if (!api)
            co_return;
        auto writing = matrix::setPushRule(*api, matrix::PushRuleKind::Override, ruleId, std::move(rule));
        co_await std::move(writing);
        api = apiWhileHeld();
        if (!api)
            co_return;
        auto enabling = matrix::setPushRuleEnabled(*api, matrix::PushRuleKind::Override, ruleId, notify);
        co_await std::move(enabling);
    } catch (const std::exception& error) {
        note(u"ensureSocialPushRulesConfigured("_s + noteLabel + u") note: "_s + errorText(error));
    } catch (...) {
        note(u"ensureSocialPushRulesConfigured("_s + noteLabel + u") note: unknown error"_s);
    }
}

} // namespace

void MatrixSocialService::setUpkeepSources(std::function<bool()> isOnline,
    std::function<NotificationSettings(const QString& userId)> notificationSettings)
{
    isOnlineSource_ = std::move(isOnline);
    notificationSettingsSource_ = std::move(notificationSettings);
}

bool MatrixSocialService::isOnlineForUpkeep() const
{
    if (isOnlineSource_)
        return isOnlineSource_();
    return ConnectivityService::instance().status().quality == ConnectionQuality::online;
}

NotificationSettings MatrixSocialService::notificationSettingsOf(const QString& userId) const
{
    if (notificationSettingsSource_)
        return notificationSettingsSource_(userId);
    return NotificationSettingsService::instance().getSettingsForUser(userId);
}

// -- social push rules --

QCoro::Task<void> MatrixSocialService::ensureSocialPushRulesConfigured(bool force,
    std::optional<NotificationSettings> settings)
{
    matrix::Client* current = signedInClient();
    if (!current || current->userId().isEmpty() || current->accessToken().isEmpty())
        co_return;
    const QString userId = current->userId();
    NotificationSettings applied;
    if (settings)
        applied = *settings;
    else
        applied = notificationSettingsOf(userId);
    const bool mentionFlag = applied.enableSocialComments || applied.enableSocialMentions;
    const bool reactionFlag = applied.enableSocialReactions;
    const QString signature = userId + u"|"_s + flagText(mentionFlag) + u"|"_s + flagText(reactionFlag);
    if (!force && socialPushRulesSignature_ == signature)
        co_return;
    // Stored before the requests: a second call while these run sends nothing; failures wait for a change
    // or a forced call.
    socialPushRulesSignature_ = signature;
    const QPointer<MatrixSocialService> self(this);
    const RunWatch watch = watchRun(current);
    const auto apiWhileHeld = [watch] { return watch.api(); };
    auto mention = applySocialRule(apiWhileHeld, QString::fromLatin1(kTargetedMentionRule),
        targetedMentionRule(userId, mentionFlag), mentionFlag, u"mention"_s);
    co_await std::move(mention);
    if (watch.holds()) {
        auto reaction = applySocialRule(apiWhileHeld, QString::fromLatin1(kTargetedReactionRule),
            targetedReactionRule(userId, reactionFlag), reactionFlag, u"reaction"_s);
        co_await std::move(reaction);
    }
    // A run whose client went may have left a rule unwritten: the next client's call writes them again.
    if (!watch.holds() && self && self->socialPushRulesSignature_ == signature)
        self->socialPushRulesSignature_.reset();
}

// -- company feed --

bool MatrixSocialService::isPublicCompanyFeedJoined() const
{
    matrix::Client* current = signedInClient();
    if (!current)
        return false;
    const auto ids = getMySocialSpaceIds();
    if (ids.count(u"public_room_id"_s))
        return true;
    const QString userId = current->userId();
    const QString domain = extractDomain(userId, current->homeserver().host());
    const QString feedAlias = u"#vanu_social_feed:"_s + domain;
    const QString ownAlias = publicTimelineFullAlias(userId, current->homeserver().host());
    try {
        for (const auto& room : current->rooms().rooms()) {
            if (room->membership() != matrix::Membership::Join)
                continue;
            const QString alias = room->canonicalAlias();
            if (alias == feedAlias || alias == ownAlias || isSocialRoom(*room))
                return true;
        }
    } catch (...) {
        return false;
    }
    return false;
}

QCoro::Task<bool> MatrixSocialService::joinPublicCompanyFeed()
{
    try {
        auto finding = ensureMySocialRoom(u"public"_s, true);
        const auto room = co_await std::move(finding);
        if (!room)
            co_return false;
        auto saving = savePreference(u"is_public_feed_joined"_s, true);
        co_await std::move(saving);
        note(u"Joined Vira Rizuda Public Timeline: "_s + room->id());
        co_return true;
    } catch (const std::exception& error) {
        note(u"Failed to join public feed: "_s + errorText(error));
    } catch (...) {
        note(u"Failed to join public feed: unknown error"_s);
    }
    co_return false;
}

QCoro::Task<bool> MatrixSocialService::leavePublicCompanyFeed()
{
    auto saving = savePreference(u"is_public_feed_joined"_s, false);
    co_await std::move(saving);
    note(u"Left public company feed"_s);
    co_return true;
}

// -- the upkeep --

QCoro::Task<void> MatrixSocialService::autoSyncMyPublicWall()
{
    matrix::Client* current = signedInClient();
    if (!current || current->userId().isEmpty())
        co_return;
    if (!isOnlineForUpkeep() || isAutoSyncingPublicWall_)
        co_return;
    const QString userId = current->userId();
    const MicroDateTime now = clock_();
    if (lastPublicWallAutoSyncUserId_ == userId && lastPublicWallAutoSyncAt_
        && std::chrono::duration_cast<std::chrono::milliseconds>(now - *lastPublicWallAutoSyncAt_).count()
            < kUpkeepIntervalMs)
        co_return;
    isAutoSyncingPublicWall_ = true;
    lastPublicWallAutoSyncUserId_ = userId;
    lastPublicWallAutoSyncAt_ = now;
    runQuietly(ensureSocialPushRulesConfigured());
    runQuietly(hideSocialRoomsFromExternalClients());
    auto running = runWhileBusy(current, {});
    co_await std::move(running);
}

QCoro::Task<void> MatrixSocialService::syncMyCachedPublicPosts(std::vector<PostDto> posts)
{
    matrix::Client* current = signedInClient();
    if (!current || !isOnlineForUpkeep() || isAutoSyncingPublicWall_)
        co_return;
    isAutoSyncingPublicWall_ = true;
    auto running = runWhileBusy(current, std::move(posts));
    co_await std::move(running);
}

QCoro::Task<void> MatrixSocialService::runWhileBusy(matrix::Client* client, std::vector<PostDto> posts)
{
    const quint64 generation = generation_;
    const QPointer<MatrixSocialService> self(this);
    std::exception_ptr failure;
    try {
        auto running = autoSyncMyPublicWallIfNeeded(client, std::move(posts));
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // A reset for another account already cleared the flag; the new account's run may hold it now.
    if (self && self->generation_ == generation)
        self->isAutoSyncingPublicWall_ = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> MatrixSocialService::autoSyncMyPublicWallIfNeeded(matrix::Client* client, std::vector<PostDto> posts)
{
    if (publicWallAutoSyncFuture_.isValid() && !publicWallAutoSyncFuture_.isFinished()) {
        // The run under way serves this caller; its posts are not used.
        const platform::async::SharedTask<void> running = publicWallAutoSyncFuture_;
        co_await running;
        co_return;
    }
    const quint64 run = ++publicWallRunCount_;
    // The run clears itself when it ends, unless a later run (or a reset) took its place.
    platform::async::SharedTask<void> started(
        [](QPointer<MatrixSocialService> self, QPointer<matrix::Client> client, std::vector<PostDto> posts,
            quint64 run) -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto upkeep = self->runPublicWallUpkeep(client.data(), std::move(posts));
            co_await std::move(upkeep);
            if (self && self->publicWallRunCount_ == run)
                self->publicWallAutoSyncFuture_ = {};
        }(QPointer<MatrixSocialService>(this), QPointer<matrix::Client>(client), std::move(posts), run));
    if (!started.isFinished())
        publicWallAutoSyncFuture_ = started;
    co_await started;
}

QCoro::Task<void> MatrixSocialService::runPublicWallUpkeep(matrix::Client* client, std::vector<PostDto> posts)
{
    if (!client || client->userId().isEmpty())
        co_return;
    const QString userId = client->userId();
    const RunWatch watch = watchRun(client);
    try {
        // The profile state, once per account use (the publisher withdraws the marker when the wall's access
        // state has not arrived yet).
        const QString profileMarker = u"profile_"_s + userId;
        if (!republishedWallKeys_.contains(profileMarker)) {
            republishedWallKeys_.insert(profileMarker);
            nlohmann::json profile = socialservice::storedObject(readAccountData(u"im.vanu.sso_profile"_s));
            const nlohmann::json own = socialservice::storedObject(readAccountData(u"im.vanu.social.profile"_s));
            for (const auto& [key, value] : own.items())
                profile[key] = value;
            auto publishing = publishProfileStateToMyTimeline(std::move(profile));
            co_await std::move(publishing);
            if (!watch.holds())
                co_return;
        }

        // The administrator-side user records, each time their number changes.
        if (const auto metadata = readAccountData(u"im.vanu.user_metadata"_s)) {
            const nlohmann::json* users = pj::findMember(*metadata, "users");
            if (users && users->is_object()) {
                const QString signature = userId + u"|"_s + QString::number(users->size());
                if (userMetadataSignature_ != signature) {
                    userMetadataSignature_ = signature;
                    for (const auto& [key, value] : users->items()) {
                        const QString id = pj::toQString(key).trimmed();
                        if (!id.isEmpty() && value.is_object())
                            cacheExternalUserProfile(id, value);
                    }
                }
            }
        }

        auto republishing = republishMissingPublicPosts(watch.client(), std::move(posts));
        co_await std::move(republishing);
    } catch (const std::exception& error) {
        note(u"_autoSyncMyPublicWallIfNeeded note: "_s + errorText(error));
    } catch (...) {
        note(u"_autoSyncMyPublicWallIfNeeded note: unknown error"_s);
    }
}

QCoro::Task<void> MatrixSocialService::republishMissingPublicPosts(matrix::Client* client, std::vector<PostDto> posts)
{
    if (!client)
        co_return;
    const QString userId = client->userId();
    const RunWatch watch = watchRun(client);
    const auto stillCurrent = [&watch] { return watch.holds(); };

    // The candidates: the user's own public posts outside groups, not taken down, one per text and media, an
    // event id winning over a local one. A post that came from an encrypted room (or a room this client cannot
    // tell) stays out: its text must not reach a world-readable wall.
    const std::vector<PostDto> personal = loadPersonalPostsFromAccountData();
    std::vector<PostDto> all = std::move(posts);
    all.insert(all.end(), personal.begin(), personal.end());
    std::vector<PostDto> candidates;
    QHash<QString, size_t> byKey;
    for (const PostDto& post : all) {
        if (post.author.matrixId != userId || post.visibility != PostVisibility::PUBLIC)
            continue;
        if (post.groupId && !post.groupId->trimmed().isEmpty())
            continue;
        if (governance_.takenDownIds().contains(post.id))
            continue;
        if (post.roomId && !post.roomId->trimmed().isEmpty()) {
            const auto source = client->room(post.roomId->trimmed());
            if (!source || source->isEncrypted())
                continue;
        }
        const QString key = dedupKey(post);
        const auto found = byKey.constFind(key);
        if (found == byKey.constEnd()) {
            byKey.insert(key, candidates.size());
            candidates.push_back(post);
        } else if (!candidates[*found].id.startsWith(u'$') && post.id.startsWith(u'$')) {
            candidates[*found] = post;
        }
    }
    if (candidates.empty())
        co_return;

    auto finding = ensureMySocialRoom(u"public"_s, true);
    const auto room = co_await std::move(finding);
    if (!stillCurrent())
        co_return;
    if (room) {
        auto access = ensurePublicRoomAliasesAndAccess(room, u"public"_s);
        co_await std::move(access);
        if (!stillCurrent())
            co_return;
    }
    qint64 oldestWanted = socialformats::integerTime(candidates.front().createdAt);
    for (const PostDto& candidate : candidates)
        oldestWanted = std::min(oldestWanted, socialformats::integerTime(candidate.createdAt));
    std::optional<WallRoomPostScan> scan;
    if (room) {
        auto scanning = scanMyPostsInRoom(room, userId, oldestWanted);
        scan = co_await std::move(scanning);
        if (!stillCurrent())
            co_return;
    }
    QSet<QString> knownPostIds;
    QSet<QString> knownContents;
    if (scan) {
        knownPostIds = scan->knownPostIds;
        knownContents = scan->knownContents;
    }

    const nlohmann::json profile = getSocialProfileData(userId);
    for (const PostDto& candidate : candidates) {
        const QString text = candidate.content.trimmed();
        const bool stored = std::any_of(personal.begin(), personal.end(), [&](const PostDto& own) {
            return own.id == candidate.id || (!text.isEmpty() && own.content.trimmed() == text);
        });
        if (!stored)
            runQuietly(savePersonalPostToAccountData(candidate));

        socialformats::PostContentInput input;
        input.authorAvatarUrl = candidate.author.avatarUrl;
        if (!input.authorAvatarUrl || input.authorAvatarUrl->isEmpty())
            input.authorAvatarUrl = getCachedAvatarUrl(userId);
        input.authorMatrixId = userId;
        if (candidate.author.displayName && !candidate.author.displayName->isEmpty())
            input.authorDisplayName = *candidate.author.displayName;
        else
            input.authorDisplayName = resolveUserDisplayName(userId);
        input.content = candidate.content;
        input.createdAt = candidate.createdAt;
        input.eventData = candidate.eventData;
        input.hashtags = candidate.hashtags;
        input.location = candidate.location;
        input.mediaTypes = candidate.mediaTypes;
        input.mediaUrls = candidate.mediaUrls;
        input.mentions = candidate.mentions;
        input.pollData = candidate.pollData;
        input.visibility = PostVisibility::PUBLIC;
        input.authorBio = profileText(profile, "bio");
        input.authorCoverUrl = profileText(profile, "cover_url");

        if (!room || !scan || knownPostIds.contains(candidate.id) || (!text.isEmpty() && knownContents.contains(text)))
            continue;
        // The wall may hold an older post beyond what the scan read.
        if (!scan->reachedStart
            && (!scan->oldestScannedAt || socialformats::integerTime(candidate.createdAt) < *scan->oldestScannedAt))
            continue;
        const QString marker = u"pub_"_s + dedupKey(candidate);
        if (republishedWallKeys_.contains(marker))
            continue;
        republishedWallKeys_.insert(marker);

        auto preparing = ensureRoomEncryption(room);
        co_await std::move(preparing);
        if (!stillCurrent())
            co_return;
        auto sending = watch.client()->sender().sendWithoutEcho(room->id(), QString::fromLatin1(socialformats::kPostEventType),
            socialformats::buildPurePostContent(input));
        const QString eventId = co_await std::move(sending);
        if (!stillCurrent())
            co_return;
        if (!eventId.isEmpty()) {
            knownPostIds.insert(eventId);
            if (!text.isEmpty())
                knownContents.insert(text);
        }
    }
}

QCoro::Task<std::optional<MatrixSocialService::WallRoomPostScan>> MatrixSocialService::scanMyPostsInRoom(
    std::shared_ptr<matrix::Room> room, QString userId, qint64 oldestWanted)
{
    matrix::Client* current = signedInClient();
    if (!current || !room || current->userId() != userId)
        co_return std::nullopt;
    const RunWatch watch = watchRun(current);
    std::unique_ptr<matrix::Timeline> timeline;
    const auto oldestOf = [](const matrix::Timeline& loaded) -> std::optional<qint64> {
        std::optional<qint64> oldest;
        for (const matrix::Event& event : loaded.events()) {
            const qint64 at = event.originServerTs();
            if (at > 0 && (!oldest || at < *oldest))
                oldest = at;
        }
        return oldest;
    };
    try {
        auto opening = current->openTimeline(room->id(), {}, kScanInitialEvents);
        timeline = co_await std::move(opening);
        if (!watch.holds() || !timeline)
            co_return std::nullopt;
        for (int page = 0; page < kScanPages; ++page) {
            if (!timeline->canRequestHistory())
                break;
            const auto oldest = oldestOf(*timeline);
            if (oldest && *oldest <= oldestWanted)
                break;
            auto paging = timeline->requestHistory(kScanPageSize);
            co_await std::move(paging);
            if (!watch.holds())
                co_return std::nullopt;
        }
        WallRoomPostScan scan;
        for (const matrix::Event& event : timeline->events()) {
            if (event.isRedacted() || event.sender() != userId)
                continue;
            const nlohmann::json& content = event.content();
            const bool hasNested = content.is_object() && content.contains(socialformats::kPostKey);
            if (event.type() != QString::fromLatin1(socialformats::kPostEventType) && !hasNested)
                continue;
            scan.knownPostIds.insert(event.id());
            nlohmann::json merged = socialservice::storedObject(content);
            if (hasNested && content.at(socialformats::kPostKey).is_object()) {
                for (const auto& [key, value] : content.at(socialformats::kPostKey).items())
                    merged[key] = value;
            }
            const QString origin = pj::optString(merged, "origin_post_id").value_or(QString()).trimmed();
            if (!origin.isEmpty())
                scan.knownPostIds.insert(origin);
            QString text = pj::optString(merged, "content").value_or(QString()).trimmed();
            if (text.isEmpty())
                text = pj::optString(merged, "body").value_or(QString()).trimmed();
            if (!text.isEmpty())
                scan.knownContents.insert(text);
        }
        scan.reachedStart = !timeline->canRequestHistory();
        scan.oldestScannedAt = oldestOf(*timeline);
        timeline->cancelSubscriptions();
        co_return scan;
    } catch (const std::exception& error) {
        note(u"Không đối chiếu được bài trên "_s + room->id() + u": "_s + errorText(error));
    } catch (...) {
        note(u"Không đối chiếu được bài trên "_s + room->id() + u": unknown error"_s);
    }
    if (timeline)
        timeline->cancelSubscriptions();
    co_return std::nullopt;
}

} // namespace zv
