#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "core/matrix/rooms/room_info.h"
#include "core/matrix/social/social_feed_assembly.h"
#include "core/matrix/social/social_feed_authors.h"
#include "core/matrix/social/social_governance.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social/social_pages.h"
#include "core/matrix/social/social_people.h"
#include "core/matrix/social/social_profile_rules.h"
#include "core/matrix/social_profile_service.h"
#include "core/notifications/notification_settings.h"
#include "core/time/micro_date_time.h"
#include "core/vanu/feed_records.h"
#include "core/vanu/social_records.h"

#include "platform/async/shared_task.h"
#include "platform/matrix/model/event.h"
#include "platform/matrix/model/member.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace matrix {
class Api;
class Client;
struct RoomContext;
class Event;
class Room;
} // namespace matrix

namespace zv::socialservice {
class FeedSlices;
} // namespace zv::socialservice

namespace zv {

class MatrixProfileService;
class MatrixRoomServiceImpl;
class SessionCrypto;
class SocialRoomDirectory;

// A write of social account data that was waiting or running when another account became active: it sent
// nothing for the new account and left its stores untouched.
class SocialAccountChangedError : public std::runtime_error
{
public:
    SocialAccountChangedError() : std::runtime_error("the account changed before the social write ran") {}
};

// The settings of the deployment the social network reads: the room of the company-wide feed that older
// clients used (by id) and the Matrix ids of the social administrators. Empty by default.
struct MatrixSocialSettings
{
    QString legacyCompanyFeedRoomId;
    QStringList socialAdminUserIds;
};

// The one process-wide object through which the social network is read and written. It owns no server: what
// it keeps beyond memory lives in the signed-in user's account data and in ordinary rooms, reached through
// the current Matrix client (read afresh on every call, so it follows sign-in, sign-out and account switches
// without being told).
//
// Account data of each type is written through one chain per type: writes are applied one after the other in
// call order, each starting from the server's current copy, so writes issued together and writes of other
// devices survive each other. What this service wrote last is kept as an overlay that readers see before the
// client's copy, until a sync brings the type again. The room service's reset for a new account calls
// resetForNewAccount, which drops the overlay, the chains and the per-account caches; a write still waiting
// or running then sends nothing for the new account.
//
// Main thread only. instance() is created on first use and never destroyed; tests build their own.
class MatrixSocialService : public QObject
{
    Q_OBJECT

public:
    using ClientSource = std::function<matrix::Client*()>;
    using Clock = std::function<MicroDateTime()>;
    // From the current content (none when the type is not stored) to the new one, written in its key order.
    using AccountDataUpdate = std::function<nlohmann::ordered_json(const std::optional<nlohmann::json>&)>;

    // The current client of the Matrix service and the local wall clock.
    MatrixSocialService();
    explicit MatrixSocialService(ClientSource client, Clock clock = {});
    ~MatrixSocialService() override;

    static MatrixSocialService& instance();

    // The deployment's settings, process-wide (the room classification is static).
    static void configure(MatrixSocialSettings settings);
    static const MatrixSocialSettings& settings();

    // The room service's view of this service (the rooms, users and account data it reads); it lives as long
    // as this service.
    std::shared_ptr<SocialRoomDirectory> roomDirectory();

    // The Matrix service whose client this service reads from now on (the application's room service set-up
    // hands its own; tests hand theirs). Writes queued for the previous client are not carried over.
    void setClientSource(ClientSource client);

    // -- frame --
    // The current Matrix client, or null.
    matrix::Client* client() const;
    // A client with a signed-in user, or null.
    matrix::Client* signedInClient() const;
    // The overlay entry of the type, else a copy of the client's account data of that type, else none.
    std::optional<nlohmann::json> readAccountData(const QString& type) const;
    // Queues a read-modify-write of the type behind its earlier writes. The step reads the server's copy (none
    // when the server has none; any other failure fails the step), applies update, writes the result and then
    // keeps it as the overlay entry. Fails with SocialDeletionException unauthenticated when nobody is signed in,
    // with the server's or the network's error, or with SocialAccountChangedError.
    QCoro::Task<void> mutateAccountData(QString type, AccountDataUpdate update);
    // Another account became active: overlay, write chains, people, profile, likes and reactor caches, room-join
    // and silencing memories and the wall upkeep state go; the company-wide governance state stays.
    void resetForNewAccount();

    // -- preferences (im.vanu.social.preferences) --
    // The stored value; defaultValue when not signed in, when the object or the key is missing or null.
    nlohmann::json getPreference(const QString& key, const nlohmann::json& defaultValue) const;
    // Sets one key, keeping the others. Never fails (a failure is logged).
    QCoro::Task<void> savePreference(QString key, nlohmann::json value);

    // -- own posts (im.vanu.social.my_posts) and bookmarks (im.vanu.social.saved_posts) --
    std::vector<PostDto> loadPersonalPostsFromAccountData() const;
    QCoro::Task<void> savePersonalPostToAccountData(PostDto post);
    // Whether a stored post had the id; the object is rewritten either way.
    QCoro::Task<bool> updatePersonalPostInAccountData(PostDto post);
    // Failures other than SocialDeletionException come out as SocialDeletionException networkError.
    QCoro::Task<void> deletePersonalPostFromAccountData(QString postId);
    // The post first, then the others without its id, at most 40.
    static std::vector<PostDto> upsertWithSlidingWindow(const std::vector<PostDto>& posts, const PostDto& post);
    std::vector<PostDto> loadSavedPostsFromAccountData() const;
    QCoro::Task<void> savePostToBookmarks(PostDto post);
    QCoro::Task<void> removePostFromBookmarks(QString postId);

    // -- comments index (im.vanu.social.comments_index) --
    std::vector<PostComment> loadCommentsFromAccountData() const;
    QSet<QString> loadDeletedCommentIdsFromAccountData() const;
    // Both show at once (the overlay), then are written when signed in. Never fail.
    QCoro::Task<void> saveCommentToAccountData(PostComment comment);
    QCoro::Task<void> removeCommentFromAccountData(QString commentId);

    // -- read marks (im.vanu.social.read_notifications) --
    QCoro::Task<void> markNotificationsReadInAccountData(QStringList ids);
    QCoro::Task<void> saveReadNotificationIdsToAccountData(QStringList ids);
    QStringList loadReadNotificationIdsFromAccountData() const;

    // -- follows and friends as stored --
    bool isFollowingUser(const QString& userId) const;
    QStringList getConnectedFriendIds() const;
    QStringList getFollowingUserIds() const;

    // -- people lookup, mentions, follows and friends --
    // The encryption engine whose room sessions a removed friend must stop receiving (default: the process's). The
    // direct peers come from the rows of the room service attached below.
    void setEngineSource(std::function<SessionCrypto*()> engine);
    // The name and web avatar address the client already holds for a user (this service's profile cache, the
    // signed-in profile, remembered peer identities, then the member state of the rooms held, which fills the
    // cache); none when none. No request.
    std::optional<QString> getCachedDisplayName(const QString& userId);
    std::optional<QString> getCachedAvatarUrl(const std::optional<QString>& userId);
    // A name to show for the user: never empty and never "Tôi" (the id's readable localpart, else "Thành viên").
    QString resolveUserDisplayName(const QString& userId);
    // The people the mention, tag and invite pickers offer: the prioritised room's members (tier 0), direct
    // peers, friends and followed users (1), members of joined rooms (2).
    std::vector<MatrixProfile> getKnownColleagues(bool onlyFromRoom = false,
        const std::optional<QString>& prioritizeRoomId = std::nullopt, const QString& query = {});
    // The joined members of the room, the viewer last (or not at all).
    std::vector<MatrixProfile> getGroupRoomMembers(const QString& roomId, bool includeSelf = true,
        const QString& query = {});
    // Picked ids, ids written out in the text, then known colleagues mentioned by "@" and their name.
    QStringList resolveMentionedUserIdsFromText(const QString& text, const QStringList& mentions,
        const QString& roomId);
    // Joins the user's public wall and story room (keeping only rooms that user really owns) and records the
    // follow. False without a signed-in client, for an empty id and for the own id; the write's failure throws.
    QCoro::Task<bool> followUser(QString userId);
    // The id may come percent-encoded (from a route). Leaves the followed rooms; the write's failure throws.
    QCoro::Task<void> unfollowUser(QString userId);
    // Records the friend, follows them in the background and invites them into the own friends wall.
    QCoro::Task<void> acceptFriendSharing(QString userId);
    // Forgets the friend, removes them from the own friends wall and starts a new room session there, so the
    // next post reaches the remaining members only. Neither fails: failures are logged.
    QCoro::Task<void> removeFriendSharing(QString userId);

    // -- room classification --
    static bool isSocialRoom(const matrix::Room& room);
    static bool isSocialPageRoom(const matrix::Room& room);
    static bool hasLoadedAccessState(const matrix::Room& room);
    bool isSocialRoomId(const QString& id) const;
    QSet<QString> getKnownSocialRoomIds() const;
    // "root_space_id", "public_room_id", "friends_room_id", "story_room_id" -> room id, non-empty ones only.
    std::map<QString, QString> getMySocialSpaceIds() const;
    // Followed user id -> that user's entry of app.social.following (objects only).
    std::map<QString, nlohmann::json> getFollowingMap() const;
    // The joined company feed room, or null.
    std::shared_ptr<matrix::Room> joinedLegacyFeedRoom() const;

    // -- what other parts keep here --
    // The profile cache: user id -> (avatar URL, display name).
    struct CachedProfile
    {
        std::optional<QString> avatarUrl;
        std::optional<QString> displayName;
        friend bool operator==(const CachedProfile&, const CachedProfile&) = default;
    };
    const QHash<QString, CachedProfile>& profileCache() const { return profileCache_.entries(); }
    void cacheProfile(const QString& userId, CachedProfile profile) { profileCache_.insert(userId, std::move(profile)); }
    const QSet<QString>& globalDeactivatedUsers() const { return governance_.deactivatedUsers(); }
    const QSet<QString>& globalBannedSocialUsers() const { return governance_.bannedSocialUsers(); }
    // The user's normalised extended profile, or none.
    std::optional<nlohmann::json> globalUserExtendedProfile(const QString& userId) const
    {
        return governance_.extendedUserProfile(userId);
    }
    // A copy of every extended profile (the records are copied too).
    std::map<QString, nlohmann::json> globalUserExtendedProfiles() const;
    std::optional<nlohmann::json> globalDeactivatedUserDetails(const QString& userId) const
    {
        return governance_.deactivatedUserDetails(userId);
    }
    // The company-wide moderation state (read only; actions change it through the publication below).
    const SocialGovernanceStore& governance() const { return governance_; }

    // -- governance and moderation reports --
    // Applies the action at once as trusted, writes the governance snapshot into the own account data (its
    // failure reaches the caller; the action stays applied) and, in the joined company feed room, announces it
    // and sets the room's snapshot when the power levels allow (best effort). Nothing without a signed-in user.
    QCoro::Task<void> publishAdminGovernanceAction(QString action, nlohmann::json payload, QString summary);
    // An administrator's edit of a user's record: stored in the extended profiles and the social profile cache,
    // then published as "update_user_profile".
    QCoro::Task<void> syncAdminUpdatedUserProfile(AdminProfileUpdate update);
    // Writes the report into the own account data (one per post and reason; failures and missing input reach
    // the caller as SocialDeletionException or the server's error) and announces it in the company feed room
    // in the background.
    QCoro::Task<void> submitModerationReport(QString postId, QString reason);
    // Whether the user is a social administrator now (configuration, governance and the own snapshot).
    bool isAuthorizedSocialAdmin(const QString& userId) const { return governance_.isAuthorizedSocialAdmin(userId); }
    // An action read from a room, applied with its sender as the actor.
    void applyAdminActionEvent(const nlohmann::json& content, const QString& senderId, const QString& serverTimeIso);

    // -- social profile --
    // The user's merged, normalised profile from every layer this client holds (extended profiles, the last
    // merge, governance and administrator records, the own profile objects, room state of administrators and
    // of the user), stored as the last merge; the cached one when nothing is known now. No request.
    nlohmann::json getSocialProfileData(const QString& userId);
    // Laid over the user's extended profile and last merge.
    void cacheExternalUserProfile(const QString& userId, const nlohmann::json& profile);
    QString getCoverUrl(const QString& userId);
    QString getUserBio(const QString& userId);
    QString getWorkStatus(const QString& userId);
    // The contact and employee card: fourteen trimmed texts.
    nlohmann::ordered_json getUserContactAndEmployeeInfo(const QString& userId);
    // Publishes the own profile with the patch over it: the profile field and the own walls' profile states,
    // nothing when they already hold it; the birthday stays out while it is hidden. Never fails.
    QCoro::Task<void> publishProfileStateToMyTimeline(nlohmann::json patch);
    // Single-field saves into the own social profile, then published. Never fail (a failure is logged).
    QCoro::Task<void> saveCoverUrl(QString url);
    QCoro::Task<void> saveWorkStatus(QString status);
    QCoro::Task<void> saveUserBio(QString bio);
    // The display name, the own social profile and the own administrator-side record, then published;
    // failures of the first three reach the caller.
    QCoro::Task<void> saveMyExtendedContactProfile(socialprofile::ContactProfileInput input);
    // The new state; a failed write reaches the caller after the change in memory.
    QCoro::Task<bool> toggleProfileLike(QString userId);
    bool isProfileLikedByMe(const QString& userId) const;
    int getProfileLikesCount(const QString& userId);
    int getProfileFollowersCount(const QString& userId) const;
    // Kept in the own social profile and published; a failed write reaches the caller.
    QCoro::Task<void> setMyBirthdayHidden(bool hidden);
    bool isMyBirthdayHidden();
    // This service as the server administration service reads it; lives as long as this service.
    std::shared_ptr<SocialProfileService> profileService();
Q_SIGNALS:
    // A full contact save changed the own name and records: rows that show the own name refresh.
    void ownProfileSaved();

public:

    // -- social rooms: the own walls, story room and root space; their silent settings, aliases and access;
    //    encryption before a send; the joined social rooms and the room an action goes to --
    // The room service whose direct-chat test, per-room notification setting and room-key preparation these
    // use (the application's room service set-up hands its own; without one, rooms are not silenced and no
    // room keys are prepared).
    void attachRoomService(MatrixRoomServiceImpl* rooms);
    // The user's own room of the partition ("public", "friends" or "story"), found, joined or (createIfMissing)
    // created with the root space; null when there is none. One creation runs at a time. Never throws.
    QCoro::Task<std::shared_ptr<matrix::Room>> ensureMySocialRoom(QString partition, bool createIfMissing);
    // A joined room that the user created or whose partition the user sent (an alias or an "owner" text alone
    // proves nothing); null when none. No requests.
    std::shared_ptr<matrix::Room> findExistingOwnedSocialRoom(matrix::Client& client, const QString& partition) const;
    // The joined room of that id, waiting a little for a sync to bring it; else the client's room of that id
    // whatever its membership, or null. Never throws.
    QCoro::Task<std::shared_ptr<matrix::Room>> waitForJoinedRoom(matrix::Client* client, QString roomId);
    // Once per room per account: notifications on for the user's own walls and off elsewhere, the tags
    // "app.social.space" and "m.lowpriority". Failures are logged. Never throws.
    QCoro::Task<void> applySilentSocialRoomSettings(std::shared_ptr<matrix::Room> room);
    // Whether the room is the user's own public or friends wall.
    bool isOwnedPersonalTimelineRoom(const matrix::Room& room, const QString& userId) const;
    // The public wall or story room stays joinable, world-readable and reachable by its two aliases; once per
    // room and partition while the process lives. Failures are ignored. Never throws.
    QCoro::Task<void> ensurePublicRoomAliasesAndAccess(std::shared_ptr<matrix::Room> room, QString partition);
    // The room's canonical alias and its alternates.
    static QSet<QString> publishedRoomAliases(const matrix::Room& room);
    // Puts every social room lacking it under "m.lowpriority". Failures are ignored.
    QCoro::Task<void> hideSocialRoomsFromExternalClients();
    // Before a send into an encrypted room: the members' device lists are refreshed and the room's outbound
    // session prepared, as the room service does for its own sends. Never throws.
    QCoro::Task<void> ensureRoomEncryption(std::shared_ptr<matrix::Room> room);
    // The joined rooms that may carry social content, in reading order: the own rooms, the followed users'
    // rooms, then the other social rooms and group chats. Invitations to social rooms from a friend or a
    // followed user, and to pages, are accepted in the background.
    QCoro::Task<std::vector<std::shared_ptr<matrix::Room>>> collectJoinedSocialRooms(matrix::Client* client);
    // The room an action on the post or comment goes to: the joined preferred room, else the first joined social
    // room that holds the event; null when none (never a fallback room, whatever createIfMissing says).
    QCoro::Task<std::shared_ptr<matrix::Room>> resolveSocialActionRoom(QString targetId,
        std::optional<QString> preferredRoomId, bool createIfMissing);

    // -- pages and group walls: their settings and the rights they give, page creation, the joined pages and
    //    the public ones of the room directory, joining and leaving, settings changes, roles, invitations,
    //    members, and the group chats that can serve as walls. Room and user ids are trimmed first; the reads
    //    answer from what the client holds (and the user's page index for pages it does not hold). --
    // A new page as the creation sheet gives it.
    struct NewSocialPage
    {
        bool allowComments = true;
        QString category;
        QStringList editorUserIds;
        QStringList memberUserIds;
        QString name;
        QString postingMode;
        QString topic;
        QString visibilityMode;
    };
    // A settings change of a page or group wall; no category keeps the current one.
    struct SocialWallSettings
    {
        bool allowComments = true;
        std::optional<QString> category;
        QString name;
        QString postingMode;
        QString roomId;
        QString topic;
        QString visibilityMode;
    };
    // From the room's page config state, else its levels and join rule; from the page index for a room the
    // client does not hold; else the default.
    socialpages::SocialPageConfig getRoomSocialConfig(const QString& roomId);
    // The user's entry in the power levels, else 100 for a creator, else users_default; 0 when unknown. From
    // room version 12 on the creators are owners whatever the levels say.
    int getUserPowerLevelInRoom(const QString& roomId, const QString& userId) const;
    int getMyPowerLevelInRoom(const QString& roomId) const;
    bool canUserPostToSocialWall(const QString& roomId);
    bool canUserCommentOnSocialWall(const QString& roomId);
    bool isSocialPageRoomId(const std::optional<QString>& roomId) const;
    bool isPublicSocialPage(const QString& roomId);
    // A held room, else the page index entry; none otherwise.
    std::optional<socialpages::SocialPageSummary> getSocialPageSummary(const QString& roomId);
    // The joined pages, those the user manages first, each part by name; narrowed by name, topic or category.
    std::vector<socialpages::SocialPageSummary> getJoinedSocialPages(const QString& query = {});
    // The joined pages, then the pages of one page of the server's public room directory; a failed directory
    // query leaves the joined pages.
    QCoro::Task<std::vector<socialpages::SocialPageSummary>> discoverPublicSocialPages(QString term);
    // The new page's room id: the creator owns it, the editors are at 50, the members and editors invited, the
    // alias only for a public page; silenced and added to the page index. Refusals are SocialDeletionException;
    // server failures reach the caller as they came.
    QCoro::Task<QString> createSocialPage(NewSocialPage page);
    // Joins and silences the page; false on failure.
    QCoro::Task<bool> followOrJoinSocialPage(QString roomId);
    // Leaves the page (one the client does not hold counts as left); false on failure.
    QCoro::Task<bool> leaveSocialPage(QString roomId);
    // Only from level 50 (SocialDeletionException forbidden). Name, topic, config state, join rule and the post
    // and comment levels, each tried on its own; the page index follows in the background.
    QCoro::Task<void> updateSocialPageOrWallConfig(SocialWallSettings settings);
    // Only the owner (level 100) appoints; SocialDeletionException forbidden otherwise. The server's failure
    // reaches the caller.
    QCoro::Task<void> setMemberSocialRole(int powerLevel, QString roomId, QString userId);
    // Invites one after the other, skipping blank ids and the own one; the number that went through.
    QCoro::Task<int> inviteMembersToSocialRoom(QString roomId, QStringList userIds);
    // The room's joined members after loading its member list (a failed load leaves what is held).
    QCoro::Task<std::vector<MatrixProfile>> loadGroupRoomMembers(QString roomId, bool includeSelf = true);
    // The room service's group chats without direct chats, spaces and pages; narrowed by name or topic.
    std::vector<RoomInfo> getJoinedGroupRooms(const QString& query = {});
    // -- reactions, poll votes, event replies and post lookup --
    // Adds the user's emotion to a post, comment or story (the target's author, post and comment are taken from
    // the event when it can be fetched, else from the hints), or with isRemove takes back the user's first
    // emotion on it in the loaded timeline (never a vote or an event answer). Nothing for a local id, signed
    // out, or a target found in no room. Throws only when sending a new emotion fails.
    QCoro::Task<void> sendReaction(QString key, QString targetEventId, std::optional<QString> roomId = std::nullopt,
        bool isRemove = false, std::optional<QString> targetAuthorIdHint = std::nullopt,
        std::optional<QString> rootPostIdHint = std::nullopt, std::optional<QString> commentIdHint = std::nullopt);
    // The same option twice takes the vote back; another option of a single-choice survey moves it. Never throws.
    QCoro::Task<void> votePollOption(bool allowMultiple, int optionIndex, QString postEventId,
        std::optional<QString> roomId);
    // "going" or "interested": the same answer twice takes it back, the other one moves it. Never throws.
    QCoro::Task<void> rsvpEvent(QString postEventId, std::optional<QString> roomId, QString status);
    // Who reacted to the post with what, as the last feed pass saw it; empty for a post never assembled.
    QMap<QString, QString> getPostReactors(const QString& postId) const;
    // What a feed pass names authors with: this service's people lookup, the rooms' member state, and profile
    // fetches that fill the profile cache in the background (a fetch that ends after the account changed is
    // dropped).
    socialfeed::AuthorLookups feedAuthorLookups();

    struct PostLookupResult
    {
        std::optional<PostDto> post;
        // The comment the id named, or the comment a reaction it named is on.
        std::optional<QString> resolvedCommentId;
        // The user whose profile the id leads to (a profile like).
        std::optional<QString> resolvedProfileUserId;
    };
    // The post an id names wherever the client finds it: the own posts in account data, then the hinted room,
    // the social rooms, the company feed and every other joined room. An id of a comment, a reaction or a profile
    // like leads to its post or profile. An id that leads nowhere gives no post.
    QCoro::Task<PostLookupResult> resolveAndFetchPostById(QString id, std::optional<QString> roomIdHint = std::nullopt);
    // -- what the lookups keep between calls --
    // getSocialProfileData's merge read afresh from every layer, without the shortcut getSocialProfileData takes
    // while no account data, room state, governance record or cached profile changed since its last merge for
    // the user (which gives the same answer).
    nlohmann::json mergeSocialProfileData(const QString& userId);
    // getKnownColleagues's collection made afresh (no room-only shortcut), without the kept list a call without
    // query answers from while no room state, account data, cached profile, remembered identity or direct-chat
    // row changed since it was made (which gives the same answer).
    std::vector<MatrixProfile> collectKnownColleagues(const std::optional<QString>& prioritizeRoomId,
        const QString& query);

    // -- own public wall upkeep, the company feed opt-in and the social push rules --
    // What the upkeep reads of the application: whether the connection is online, and a user's notification
    // settings (default: the process's connectivity and notification settings services).
    void setUpkeepSources(std::function<bool()> isOnline,
        std::function<NotificationSettings(const QString& userId)> notificationSettings);
    // After a sync that finished without error: while online, at most once per ten minutes per user and one run at
    // a time, the push rules and the low-priority tags are put in place and the own public wall gets its profile
    // state and the own public posts it lacks. The run catches its own failures.
    QCoro::Task<void> autoSyncMyPublicWall();
    // The same upkeep with the feed's current posts as candidates, without the ten-minute limit.
    QCoro::Task<void> syncMyCachedPublicPosts(std::vector<PostDto> posts);
    // The run under way (its posts win), else a new one with these posts.
    QCoro::Task<void> autoSyncMyPublicWallIfNeeded(matrix::Client* client, std::vector<PostDto> posts);
    // Whether the own public wall or the company feed is joined.
    bool isPublicCompanyFeedJoined() const;
    // Opt-in: the own public wall is found or made and the preference recorded; false when that fails.
    QCoro::Task<bool> joinPublicCompanyFeed();
    // Opt-out: only the preference; no room is left. Always true.
    QCoro::Task<bool> leavePublicCompanyFeed();
    // The targeted social mention and reaction rules follow the settings (the stored ones of the user without
    // any), each enabled only while its flag is on; the server's own mention rule is never touched, so chat
    // mentions keep notifying. Nothing when the flags are those last applied, unless force. Never throws.
    QCoro::Task<void> ensureSocialPushRulesConfigured(bool force = false,
        std::optional<NotificationSettings> settings = std::nullopt);

    // -- publishing, editing and deleting posts and stories, and comments. Refusals are SocialDeletionException
    //    with the message the screens show; content from the social formats' builders. --
    // A new post as the composer gives it. A target room id that is blank after trimming means no group.
    struct NewPost
    {
        QString content;
        std::optional<SocialEventData> eventData;
        std::optional<QString> feeling;
        std::vector<SocialFileAttachment> fileAttachments;
        QStringList hashtags;
        std::optional<QString> location;
        QStringList mediaTypes;
        QStringList mediaUrls;
        QStringList mentions;
        std::optional<SocialPollData> pollData;
        std::optional<QString> targetGroupName;
        std::optional<QString> targetRoomId;
        PostVisibility visibility = PostVisibility::PUBLIC;
    };
    // Into the group or page given, else the friends wall (FOLLOWERS, CLOSE_FRIENDS) or the public wall
    // (PUBLIC); PRIVATE and ONLY_ME stay in the own posts of account data under a local id. The event id or the
    // local id. Private and own-public-wall posts are copied into the own posts.
    QCoro::Task<QString> publishPost(NewPost post);
    // An m.replace of the own post; returns once the server accepted it.
    QCoro::Task<void> editPublicPost(QString postId, QString roomId, PostDto edited);
    // Redacts the own post (a local one only leaves the own posts). A redaction that went through is a success
    // even when the own posts could not be rewritten (logged).
    QCoro::Task<SocialDeletionResult> deletePost(QString authorId, QString postId, std::optional<QString> roomId);
    // Into the own story room, else the own public wall; the event id.
    QCoro::Task<QString> publishStory(std::optional<QString> caption, QString mediaUrl);
    // Hides the story at once (the deleted ids of the comments index) and redacts the user's own story event
    // wherever a joined social room holds it. Throws only for another author's story; nothing signed out.
    QCoro::Task<void> deleteStory(std::optional<QString> authorId, QString storyId);
    // An administrator's takedown: published as governance (its failure reaches the caller), then the event
    // redacted where a joined social room holds it. Nothing for others.
    QCoro::Task<void> adminForceTakedownContent(std::optional<QString> roomId, QString targetId);

    // What the comment composer knows beside the text.
    struct CommentOptions
    {
        std::optional<QString> imageUrl;
        QStringList mentions;
        std::optional<QString> postAuthorId;
        std::optional<QString> replyToAuthorId;
        std::optional<QString> replyToAuthorName;
    };
    // The new comment's event id, or a local id for a comment on a local post (kept only in the comments index);
    // none signed out. A post found in no room is roomNotFound, a server that accepts none of the sends
    // networkError (nothing kept). Outside friends walls a comment from a public, unencrypted room is copied
    // into the own public wall in the background.
    QCoro::Task<std::optional<QString>> addComment(QString postId, std::optional<QString> replyToCommentId,
        std::optional<QString> roomId, QString content, CommentOptions options = {});
    // Keeps the edited comment in the comments index and sends its m.replace; never fails.
    QCoro::Task<void> editComment(QString postId, std::optional<QString> roomId, PostComment edited);
    // Redacts the own comment (a local one only leaves the comments index).
    QCoro::Task<SocialDeletionResult> deleteComment(QString authorId, QString commentId,
        std::optional<QString> roomId);

    // -- loading a user's wall and feed assembly: the wall's rooms joined and their history paged in before it is
    //    shown; one pass over all social rooms giving the feed, its stories, comments and activity list; the
    //    two orders of the feed --
    // Accepts social invitations from friends, followed users and pages, joins the user's public wall (its
    // aliases in every spelling, the room ids the company feed and the user's profile name; a room under an
    // alias that the user does not own is left again), and pages back the history of every room that may hold
    // the user's posts. Nothing signed out, for an empty id or the own id. Never throws.
    QCoro::Task<void> ensureUserPublicWallSynced(QString userId);
    // Pages back up to maxPages pages of pageSize events of the room's history (stopping when no more come);
    // the next feed passes read the room with at least what was loaded (at most kMaxFeedWindowEvents). Nothing
    // without a client or for a room it does not hold. Never throws.
    QCoro::Task<void> ensureRoomHistoryLoaded(QString roomId, int maxPages = 3, int pageSize = 80);
    // Events a feed pass reads of a room: the newest kFeedWindowEvents, more after its history was paged in.
    static constexpr int kFeedWindowEvents = 150;
    static constexpr int kMaxFeedWindowEvents = 600;
    int feedWindowOf(const QString& roomId) const;
    // One feed pass over the joined social rooms (see social_feed_pass.cpp). Only a user refresh pages history:
    // at most 6 social rooms a pass, each at most once a minute, 30 events each. The empty result signed out.
    QCoro::Task<MatrixSocialTimelineData> syncTimeline(bool isUserRefresh = false);
    // A copy in the chosen order: "RANKED" by engagement and age, anything else newest first.
    std::vector<PostDto> sortPosts(const std::vector<PostDto>& posts, const QString& sortMode) const;
    double computePostRankScore(const PostDto& post, const MicroDateTime& now) const;

    // -- the feed pass's kept events: what the last pass read of each room, decrypted and parsed, held in memory
    //    until the account is reset, and saved in the account's store sealed under the store's key (never in the
    //    clear), so that the first pass of a later run takes them from there instead of decrypting and parsing the
    //    room's events again --
    // How many events the feed pass keeps between passes, over all rooms.
    std::size_t keptFeedEventCount() const;
    // The name of a room's saved feed events in the store's sealed cache (matrix::SealedCacheStore).
    static QString savedFeedWindowName();
    // How many events the store's sealed cache holds for the room's window; none when it holds none, or they do
    // not read.
    std::optional<std::size_t> savedFeedEventCount(const QString& roomId);

private:
    // An overlay change of the comments index that shows before the chained write.
    QCoro::Task<void> writeCommentsIndex(AccountDataUpdate buildPayload, const char* noteLine);
    QCoro::Task<void> writeStep(QString type, AccountDataUpdate update, quint64 generation,
        platform::async::SharedTask<void> tail);
    QCoro::Task<void> rewritePostList(QString type, const char* listKey,
        std::function<std::vector<PostDto>(std::vector<PostDto>)> change);
    std::vector<PostDto> readPostList(const QString& type, const char* listKey) const;
    QString isoNow() const;
    void followClient(matrix::Client* client) const;

    ClientSource clientSource_;
    Clock clock_;
    quint64 generation_ = 0;
    mutable QPointer<matrix::Client> followedClient_;
    mutable QMetaObject::Connection accountDataConnection_;
    std::shared_ptr<SocialRoomDirectory> directory_;

    // -- per account --
    std::map<QString, nlohmann::json> accountDataOverlay_;
    // The user whose writes the overlay holds (the followed client's).
    QString overlayUserId_;
    QHash<QString, platform::async::SharedTask<void>> accountDataWriteChains_;
    QHash<QString, QMap<QString, QString>> postReactors_;
    QHash<QString, MicroDateTime> lastHistoryRequestAt_;
    QSet<QString> silencedSocialRoomIds_;
    QSet<QString> failedSocialRoomJoins_;
    // The profile cache, with a revision that moves whenever an entry changes (what the kept colleague list
    // was made from).
    class ProfileCacheTable
    {
    public:
        using Entries = QHash<QString, CachedProfile>;
        void insert(const QString& userId, CachedProfile profile)
        {
            const auto held = entries_.constFind(userId);
            if (held != entries_.cend() && *held == profile)
                return;
            entries_.insert(userId, std::move(profile));
            ++revision_;
        }
        CachedProfile value(const QString& userId) const { return entries_.value(userId); }
        Entries::const_iterator constFind(const QString& userId) const { return entries_.constFind(userId); }
        Entries::const_iterator cend() const { return entries_.cend(); }
        bool contains(const QString& userId) const { return entries_.contains(userId); }
        void clear()
        {
            entries_.clear();
            ++revision_;
        }
        const Entries& entries() const { return entries_; }
        quint64 revision() const { return revision_; }

    private:
        Entries entries_;
        quint64 revision_ = 0;
    };
    ProfileCacheTable profileCache_;
    // The last merged profile of each user, held packed (CBOR): a merged profile repeats most fields under a
    // second name, which as parsed JSON costs some 3.5 KB a user and packed about a fifth of it.
    class PackedProfiles
    {
    public:
        std::optional<nlohmann::json> get(const QString& userId) const
        {
            const auto it = packed_.find(userId);
            if (it == packed_.end())
                return std::nullopt;
            return nlohmann::json::from_cbor(it->second);
        }
        void put(const QString& userId, const nlohmann::json& profile) { packed_[userId] = nlohmann::json::to_cbor(profile); }
        void clear() { packed_.clear(); }

    private:
        std::map<QString, std::vector<std::uint8_t>> packed_;
    };
    PackedProfiles socialProfileCache_;
    QHash<QString, QSet<QString>> profileLikers_;
    QSet<QString> republishedWallKeys_;
    platform::async::SharedTask<void> socialRoomCreation_;
    bool isAutoSyncingPublicWall_ = false;
    std::optional<MicroDateTime> lastPublicWallAutoSyncAt_;
    std::optional<QString> lastPublicWallAutoSyncUserId_;
    std::optional<QString> userMetadataSignature_;
    platform::async::SharedTask<void> publicWallAutoSyncFuture_;

    // -- kept across accounts --
    std::optional<QString> socialPushRulesSignature_;
    QSet<QString> publicAccessEnsuredKeys_;
    QSet<QString> takenDownIds_;
    std::map<QString, nlohmann::json> takedownRecords_;
    QSet<QString> bannedSocialUserIds_;
    QSet<QString> deactivatedUserIds_;
    std::map<QString, nlohmann::json> deactivationRecords_;
    QSet<QString> socialAdminIds_;
    QSet<QString> revokedAdminIds_;
    std::map<QString, nlohmann::json> moderationReportsById_;
    std::map<QString, nlohmann::json> resolvedReportsById_;
    std::map<QString, nlohmann::json> extendedProfilesByUser_;
    std::map<QString, nlohmann::json> enterprisePolicySettings_{{QStringLiteral("allow_employee_create_page"), true},
        {QStringLiteral("allow_stories_24h"), true}, {QStringLiteral("allow_feed_comments"), true},
        {QStringLiteral("blocked_keywords"), ""}};
    std::vector<nlohmann::json> adminActionLog_;

    // -- people lookup, follows and friends --
    MatrixProfileService& profileLookup();
    socialpeople::PeopleLookups peopleLookups();
    void fetchMemberInBackground(const QString& roomId, const QString& userId);
    SessionCrypto* engine() const;
    QCoro::Task<std::optional<QString>> joinOwnedRoom(QString alias, QString ownerId, const char* noteLine);
    std::shared_ptr<matrix::Room> ownFriendsWall() const;
    QPointer<MatrixRoomServiceImpl> roomService_;
    std::function<SessionCrypto*()> engineSource_;
    std::shared_ptr<MatrixProfileService> profileLookup_;
    // -- social rooms --
    QCoro::Task<std::shared_ptr<matrix::Room>> lookUpOwnSocialRoom(matrix::Client* client, QString partition,
        bool createIfMissing, bool* networkFailed);
    QCoro::Task<std::shared_ptr<matrix::Room>> createOwnSocialRoom(matrix::Client* client, QString partition);
    QCoro::Task<void> writeSocialSpaceIds(std::map<QString, QString> ids);
    void startRoomUpkeep(const std::shared_ptr<matrix::Room>& room, const QString& partition);

    // Taken-down content, banned and deactivated users, administrators, reports, policies and the extended
    // user profiles; the administrators by configuration come from the settings.
    SocialGovernanceStore governance_;

    // Governance's applied profile action reaching the social profile and name caches.
    void followProfileAction(const QString& userId, const nlohmann::json& profile);

    std::shared_ptr<SocialProfileService> profileService_;
    QString ownPublicWallAlias(const QString& userId) const;
    // Whether the room is the user's wall (publicOnly: the public one), vouched by its creator or partition.
    bool isWallOf(const matrix::Room& room, const QString& userId, bool publicOnly) const;
    QCoro::Task<void> saveProfileKey(const char* key, nlohmann::json value, QString savedLine, QString failedLine);

    // -- pages and group walls --
    // The page index entry of the room, or none.
    std::optional<nlohmann::json> pageIndexEntry(const QString& roomId) const;
    socialpages::SocialPageSummary summaryOfHeldRoom(const matrix::Room& room);
    QCoro::Task<void> writePageIndexEntry(QString roomId, QString name, QString topic,
        socialpages::SocialPageConfig config, const char* timeKey);
    // -- the alias upkeep under way, by partition and room: later callers wait for it --
    QHash<QString, platform::async::SharedTask<void>> publicAccessRuns_;
    // The access and alias requests of ensurePublicRoomAliasesAndAccess, each failure ignored.
    QCoro::Task<void> applyPublicRoomAliasesAndAccess(std::shared_ptr<matrix::Room> room, QString partition);
    // -- reactions, poll votes, event replies and post lookup --
    // The joined room an action on the event goes to, prepared for sending; null signed out, for a local id or
    // when no room holds the event.
    QCoro::Task<std::shared_ptr<matrix::Room>> preparedActionRoom(QString targetEventId, std::optional<QString> roomId);
    // The own annotations on the target in the room's loaded timeline (no history is fetched), newest first.
    QCoro::Task<std::vector<matrix::Event>> ownAnnotationsOn(matrix::Client* client, QString roomId,
        QString targetEventId);
    // Votes and event answers: withdraws or moves the own annotation with the key's prefix, then sends.
    QCoro::Task<void> toggleControlReaction(QString postEventId, std::optional<QString> roomId, QString key,
        QString prefix, bool singleChoice, const char* sameReason, const char* changeReason, const char* errorLine);
    // The first room of the candidates that returns the event unredacted, with the event.
    QCoro::Task<std::optional<std::pair<std::shared_ptr<matrix::Room>, matrix::Event>>> findEventInRooms(
        matrix::Client* client, std::vector<std::shared_ptr<matrix::Room>> rooms, QString eventId);
    // -- kept between lookups, each valid while what it was read from is unchanged --
    // What a profile merge read: the client, the revisions of its rooms' state, of the account data this service
    // sees and of the governance store. socialProfileCache_ holds the merge of a user whose stamp is current.
    struct ProfileMergeStamp
    {
        const matrix::Client* client = nullptr;
        quint64 rooms = 0;
        quint64 accountData = 0;
        quint64 governance = 0;
        friend bool operator==(const ProfileMergeStamp&, const ProfileMergeStamp&) = default;
    };
    ProfileMergeStamp profileMergeStamp(const matrix::Client& client) const;
    // Every write of socialProfileCache_ other than a merge goes through here, which drops the user's stamp.
    void storeSocialProfile(const QString& userId, nlohmann::json profile);
    // The account data as readAccountData finds it, without a copy; null when none. Valid until the next change.
    const nlohmann::json* accountDataView(const QString& type) const;
    void noteAccountDataChange() { ++accountDataRevision_; }
    QHash<QString, ProfileMergeStamp> profileMergeStamps_;
    quint64 accountDataRevision_ = 0;

    // A room's member states as the people lookups read them, made again when the room's state revision moved.
    struct IndexedMember
    {
        QString userId;                     // the state key
        std::optional<QString> contentName; // content.displayname, when a text
        std::optional<QString> contentAvatar;
        bool participant = false;           // joined, invited or knocking
        std::optional<matrix::Membership> membership;
        QString displayName;                // the library's computed name of a participant
        QString avatarUrl;
    };
    struct RoomMemberIndex
    {
        std::weak_ptr<matrix::Room> room;
        quint64 revision = 0;
        // Shared, so that a reader walking it keeps it while a lookup it calls makes indexes again.
        std::shared_ptr<const std::vector<IndexedMember>> members;
    };
    // Per user, the first usable name and the first avatar of the member states of all rooms in the client's
    // order (what the room walk of getCachedDisplayName and getCachedAvatarUrl finds), valid at one revision of
    // the client's rooms.
    struct FirstMemberLooks
    {
        std::optional<QString> name;
        std::optional<QString> avatarMxc;
    };
    struct PeopleIndex
    {
        const matrix::Client* client = nullptr;
        std::optional<quint64> revision;
        QHash<QString, FirstMemberLooks> looks;
    };
    std::shared_ptr<const std::vector<IndexedMember>> indexedMembers(const std::shared_ptr<matrix::Room>& room);
    bool isMemberIndexCurrent(const matrix::Room& room) const;
    const FirstMemberLooks* firstMemberLooks(matrix::Client& client, const QString& userId);
    // After a sync: the member indexes of the rooms whose state changed, then the people index, made in slices
    // of a few milliseconds on the main loop so that no lookup pays for all of them at once.
    void scheduleMemberIndexUpkeep();
    void nextMemberIndexSlice();
    void runMemberIndexSlice();
    QTimer* memberIndexTimer_ = nullptr;
    QHash<QString, RoomMemberIndex> memberIndex_;
    PeopleIndex peopleIndex_;
    // The people index being made by the upkeep's slices, from the rooms at one revision of the client's rooms.
    PeopleIndex pendingPeopleIndex_;
    std::size_t peopleIndexCursor_ = 0;
    static void addFirstMemberLooks(QHash<QString, FirstMemberLooks>& looks, const std::vector<IndexedMember>& members);
    // Download addresses of mxc URIs as the profile service makes them, for one API and media authentication.
    struct DownloadAddresses
    {
        const void* api = nullptr;
        bool authenticated = false;
        QHash<QString, std::optional<QString>> byMxc;
    };
    std::optional<QString> downloadAddressOf(const QString& mxc);
    DownloadAddresses downloadAddresses_;
    // The room classification keeps what each room's state said until the state or these settings change.
    static void noteSettingsChanged();
    QMetaObject::Connection syncFinishedConnection_;
    bool memberIndexUpkeepQueued_ = false;
    std::size_t memberIndexCursor_ = 0;
    // -- own public wall upkeep --
    // The user's posts found on a wall: their event and origin ids, their texts, and how far back the scan read.
    struct WallRoomPostScan
    {
        QSet<QString> knownPostIds;
        QSet<QString> knownContents;
        bool reachedStart = false;
        std::optional<qint64> oldestScannedAt;
    };
    // The upkeep with the busy flag set by the caller, cleared at its end (also on failure, passed on).
    QCoro::Task<void> runWhileBusy(matrix::Client* client, std::vector<PostDto> posts);
    QCoro::Task<void> runPublicWallUpkeep(matrix::Client* client, std::vector<PostDto> posts);
    QCoro::Task<void> republishMissingPublicPosts(matrix::Client* client, std::vector<PostDto> posts);
    // None when the scan failed.
    QCoro::Task<std::optional<WallRoomPostScan>> scanMyPostsInRoom(std::shared_ptr<matrix::Room> room,
        QString userId, qint64 oldestWanted);
    bool isOnlineForUpkeep() const;
    NotificationSettings notificationSettingsOf(const QString& userId) const;
    std::function<bool()> isOnlineSource_;
    std::function<NotificationSettings(const QString&)> notificationSettingsSource_;
    quint64 publicWallRunCount_ = 0;
    // -- publishing and comments --
    // The own name and avatar for authored content: the profile's trimmed name unless raw or invalid, else the
    // readable id; withCache also asks the cached names and the member record in `room`.
    QCoro::Task<std::pair<QString, std::optional<QString>>> authorIdentity(matrix::Client* client,
        std::shared_ptr<matrix::Room> room, bool withCache);
    // Redacts the event in every joined social room that holds it (onlyOwn: where the user sent it); failures
    // per room are ignored.
    QCoro::Task<void> redactInSocialRooms(matrix::Client* client, QString eventId, QString reason, bool onlyOwn);
    // The copy of a comment in the own public wall; every failure swallowed.
    QCoro::Task<void> mirrorComment(nlohmann::ordered_json content, QString postId, QString commentId,
        QString fromRoomId);
    // -- loading a user's wall and feed assembly --
    // Forgets the room's last history request, then pages it back.
    QCoro::Task<void> loadWallRoom(QString roomId, int maxPages, int pageSize);
    void noteFeedWindow(const QString& roomId, int loadedEvents);
    // Room id -> events the feed pass opens it with, above kFeedWindowEvents only (per account).
    QHash<QString, int> feedWindowByRoom_;
    // -- the kept colleague list --
    // A direct chat's row as the colleagues read it.
    struct DirectPeerRow
    {
        QString peerUserId;
        QString name;
        std::optional<QString> avatarUrl;
        friend bool operator==(const DirectPeerRow&, const DirectPeerRow&) = default;
    };
    std::vector<DirectPeerRow> directPeerRows() const;
    std::vector<MatrixProfile> collectKnownColleagues(const std::optional<QString>& prioritizeRoomId,
        const QString& query, const std::vector<DirectPeerRow>& directRows);
    // What the colleague list was made from; the room service's rows are compared as they are, since not all
    // their changes are noted.
    struct ColleagueListStamp
    {
        const matrix::Client* client = nullptr;
        QString viewer;
        std::optional<QString> prioritizeRoomId;
        quint64 rooms = 0;
        quint64 accountData = 0;
        quint64 profiles = 0;
        quint64 identities = 0;
        const void* api = nullptr;
        bool authenticatedMedia = false;
        friend bool operator==(const ColleagueListStamp&, const ColleagueListStamp&) = default;
    };
    ColleagueListStamp colleagueListStamp(const matrix::Client& client,
        const std::optional<QString>& prioritizeRoomId) const;
    struct KeptColleagues
    {
        ColleagueListStamp stamp;
        std::vector<DirectPeerRow> directRows;
        std::vector<MatrixProfile> people;
        // Made from `people` when a text is first read for mentions.
        std::shared_ptr<const socialpeople::MentionCandidates> mentions;
    };
    // The kept list for the prioritised room, made again when what it was made from changed; null signed out.
    const KeptColleagues* keptColleagues(const std::optional<QString>& prioritizeRoomId);
    std::optional<KeptColleagues> keptColleagues_;
    // -- what a run of requests watches across its waits --
    // The client a run started on (a closed window or a sign-out destroys it while a request is out), this
    // service (a test's own goes with its test) and the account. Asked after every wait, before the client, the
    // service or what they hold is touched again; a run that no longer holds ends without sending more.
    class RunWatch
    {
    public:
        RunWatch(const MatrixSocialService* service, matrix::Client* client);
        // The service and the client live, the account is the one the run started for, still signed in.
        bool holds() const;
        // The client while the watch holds, else null.
        matrix::Client* client() const;
        // The client's request core while the watch holds, else null. A request keeps it for as long as it
        // is out: the client's own reference would go with the client.
        std::shared_ptr<matrix::Api> api() const;
        // The user the run started for.
        const QString& userId() const { return userId_; }

    private:
        QPointer<const MatrixSocialService> service_;
        QPointer<matrix::Client> client_;
        quint64 generation_ = 0;
        QString userId_;
    };
    RunWatch watchRun(matrix::Client* client) const { return RunWatch(this, client); }
    // -- the feed pass's kept events --
    // One stored row as it was read: where it stands in the room's timeline and what its stored text was.
    struct FeedRowStamp
    {
        qint64 position = 0;
        std::size_t textSize = 0;
        std::size_t textHash = 0;
        // Encrypted, and it did not decrypt: read again once keys may have arrived.
        bool undecrypted = false;
    };
    // A room's window as a pass read it: the events newest first, each with the stamp of its row.
    struct FeedWindowRead
    {
        std::vector<FeedRowStamp> stamps;
        std::vector<socialfeed::FeedEvent> events;
        quint64 decryptionGeneration = 0;
        // The store's sealed cache holds these events as they are.
        bool saved = false;
        // These events packed as the sealed cache keeps them, when they were read from such bytes as they are
        // (empty otherwise).
        QByteArray packed;
    };
    // A window kept packed between passes: a room whose window carried nothing of the social network (most
    // chats) is read again by every pass, but holding its events unpacked would hold megabytes of parsed
    // messages for a large account.
    struct PackedFeedWindow
    {
        QByteArray bytes;
        std::size_t events = 0;
        quint64 decryptionGeneration = 0;
        bool saved = false;
    };
    // The room's newest `window` stored events with a server id, read from the store a page at a time between
    // turns of the event loop (so a large encrypted window decrypts in pages); an event whose row still holds
    // the text it held when the last pass read it is taken from what that pass kept, neither parsed nor
    // decrypted again. None when the client or the service went meanwhile.
    QCoro::Task<std::optional<FeedWindowRead>> readFeedWindow(QPointer<matrix::Client> client, QString roomId,
        int window, socialservice::FeedSlices& slices);
    // A window as the store's sealed cache keeps it, and back; none when the bytes are not such a window.
    // `packedRows`, when given, learns how many of the window's events the bytes hold (an event that did not
    // decrypt or does not pack is left out).
    static QByteArray encodeSavedFeedWindow(const FeedWindowRead& window, std::size_t* packedRows = nullptr);
    // The window packed whole, reusing the bytes it was read from; none when any of its events would be left out.
    static std::optional<PackedFeedWindow> packWholeFeedWindow(const FeedWindowRead& window);
    // A packed window read back (empty when there is none or it does not read).
    static FeedWindowRead unpackFeedWindow(const PackedFeedWindow& packed);
    static std::optional<FeedWindowRead> decodeSavedFeedWindow(QByteArrayView bytes);
    // What an earlier pass (of this run or an earlier one) saved of the room in the store; empty when nothing
    // was saved or it does not read.
    FeedWindowRead savedFeedWindow(matrix::Client& client, const QString& roomId, quint64 decryptionGeneration);
    // Saves the kept windows that the store does not hold as they are, and lets go of what it holds of rooms
    // that are not kept; a turn of the event loop between rooms. False when the client or the service went, or
    // the account changed, meanwhile.
    QCoro::Task<bool> saveKeptFeedWindows(QPointer<matrix::Client> client, socialservice::FeedSlices& slices);
    // Room id -> what the last pass read of it (per account): unpacked, or packed (never both).
    QHash<QString, FeedWindowRead> keptFeedWindows_;
    QHash<QString, PackedFeedWindow> packedFeedWindows_;
    // The room context the kept events were decrypted through.
    std::weak_ptr<matrix::RoomContext> keptFeedContext_;
};

} // namespace zv
