#pragma once

#include "core/matrix/social/social_governance.h"
#include "core/matrix/social/social_profile_rules.h"
#include "core/matrix/social_profile_service.h"
#include "core/time/micro_date_time.h"
#include "core/vanu/feed_records.h"
#include "core/vanu/social_records.h"

#include "platform/async/shared_task.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace matrix {
class Client;
class Room;
} // namespace matrix

namespace zv {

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
    };
    const QHash<QString, CachedProfile>& profileCache() const { return profileCache_; }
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
    QHash<QString, platform::async::SharedTask<void>> accountDataWriteChains_;
    QHash<QString, QMap<QString, QString>> postReactors_;
    QHash<QString, MicroDateTime> lastHistoryRequestAt_;
    QSet<QString> silencedSocialRoomIds_;
    QSet<QString> failedSocialRoomJoins_;
    QHash<QString, CachedProfile> profileCache_;
    std::map<QString, nlohmann::json> socialProfileCache_;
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
    // Taken-down content, banned and deactivated users, administrators, reports, policies and the extended
    // user profiles; the administrators by configuration come from the settings.
    SocialGovernanceStore governance_;

    // Governance's applied profile action reaching the social profile and name caches.
    void followProfileAction(const QString& userId, const nlohmann::json& profile);
    // The name an administrator action or a report carries for the user.
    QString governanceDisplayName(const QString& userId) const;

    std::shared_ptr<SocialProfileService> profileService_;
    QString ownPublicWallAlias(const QString& userId) const;
    // Whether the room is the user's wall (publicOnly: the public one), vouched by its creator or partition.
    bool isWallOf(const matrix::Room& room, const QString& userId, bool publicOnly) const;
    QCoro::Task<void> saveProfileKey(const char* key, nlohmann::json value, QString savedLine, QString failedLine);
};

} // namespace zv
