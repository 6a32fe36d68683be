#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "core/matrix/accounts/matrix_service_state.h"
#include "core/matrix/social/social_ids.h"
#include "core/vanu/feed_records.h"
#include "core/vanu/social_records.h"

#include "platform/state/family.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zv {

class FeedCacheStore;
class MatrixService;
class MatrixSocialService;
class RoomServiceClock;
class RoomServiceTimer;

namespace platform {
class PreferencesService;
}

// The direct chats a story reply goes to (the room service's, in the application).
class FeedDirectMessages
{
public:
    virtual ~FeedDirectMessages() = default;
    // The direct room with the user, made when there is none.
    virtual QCoro::Task<QString> createDM(QString userId) = 0;
    // Whether the client holds the room.
    virtual bool hasRoom(const QString& roomId) const = 0;
    // Sends one plain text message; completes with its event id.
    virtual QCoro::Task<QString> sendTextMessage(QString roomId, QString text) = 0;
};

// What one history request of a room gave: the client holds no such room, its history is all loaded, or one
// window came.
enum class FeedHistoryPage { absent, exhausted, paged };

// What a post link led to: the post, the comment the id named (or the comment a reaction it named is on) and
// the user whose profile the id names (a profile like).
struct FeedPostLookup
{
    std::optional<PostDto> post;
    std::optional<QString> resolvedCommentId;
    std::optional<QString> resolvedProfileUserId;
};

// What the feed state holder works with. Members left empty take the process's own.
struct FeedNotifierDependencies
{
    // null: MatrixService::instance()
    MatrixService* matrix = nullptr;
    // null: MatrixSocialService::instance()
    MatrixSocialService* social = nullptr;
    // null: SealedFeedCacheStore in the application data folder
    std::shared_ptr<FeedCacheStore> caches;
    // null: the registered preferences (the feed's flags, read marks and last visit)
    std::shared_ptr<platform::PreferencesService> preferences;
    // null: the wall clock and QTimer
    std::shared_ptr<RoomServiceClock> clock;
    // The signed-in user's profile (name and avatar of new posts and stories); empty: the profile service over
    // the Matrix service.
    std::function<QCoro::Task<std::optional<MatrixProfile>>()> ownProfile;
    // null: the application's room service
    std::shared_ptr<FeedDirectMessages> directMessages;
    // The domain of the placeholder viewer id of a post made while no user id is known.
    QString defaultMatrixDomain = QStringLiteral("qvr.local");
    // Pages back one window of `count` older events of a room for fetchCommentsForPost; throws what the
    // request threw. Empty: the current client's timeline of the room.
    std::function<QCoro::Task<FeedHistoryPage>(QString roomId, int count)> pageRoomHistory;
};

// What createPost takes besides the text and the public flag.
struct FeedPostOptions
{
    std::optional<SocialEventData> eventData = {};
    std::optional<QString> feeling = {};
    std::vector<SocialFileAttachment> fileAttachments = {};
    QStringList hashtags = {};
    std::optional<QString> location = {};
    QStringList mediaTypes = {};
    QStringList mediaUrls = {};
    QStringList mentions = {};
    std::optional<SocialPollData> pollData = {};
    std::optional<QString> targetGroupName = {};
    std::optional<QString> targetGroupRoomId = {};
    // The composer's choice: "FRIENDS" or "PRIVATE"; anything else follows isPublic.
    std::optional<QString> visibility = {};
};

// The one state holder of the social feed of the signed-in account. It publishes a FeedState (value() and the
// changed signal), follows the Matrix service's account and sync stream, keeps the account's posts, comments
// and stories in sealed cache files, re-assembles the feed one pass at a time (500 ms after the last sync update
// that carries social content, on every loggedIn or syncing state, and on user refreshes) and offers every
// action the social screens call.
//
// Every account change raises the account generation and resets the state; work that started under an older
// generation, or for another user, drops its result and writes no cache. Main thread only. Built through
// feedProvider; dispose() (also run by the destructor) stops its timer and subscriptions.
class FeedNotifier final : public platform::state::StateHolder<FeedState>
{
public:
    static constexpr int kDebounceMs = 500;
    static constexpr int kMaxStoredReadIds = 500;

    explicit FeedNotifier(FeedNotifierDependencies dependencies = {});
    ~FeedNotifier() override;

    const FeedState& state() const { return value(); }
    // The signed-in user's id, or the empty text.
    QString viewerId() const;
    // The trimmed id of the account whose feed this is; none without an account.
    const std::optional<QString>& activeUserId() const { return activeUserId_; }
    quint64 accountGeneration() const { return accountGeneration_; }
    // A re-assembly pass is running.
    bool isSyncing() const { return isSyncing_; }
    // Passes that ran to their end (applied, dropped or failed), for the holder's tests and its benchmark.
    quint64 finishedPasses() const { return finishedRuns_; }
    // The account's caches are in the state (or there is nothing to load).
    bool isCacheApplied() const { return cacheApplied_; }

    // -- reads --
    // The posts after the state's filter and order (a new list on every call).
    QList<PostDto> filteredPosts() const;
    bool hasUnreadFeedContent() const;
    int unreadNotificationsCount() const { return state().unreadNotificationsCount(); }
    bool isPostSaved(const QString& postId) const;
    // The saved posts of account data, else the feed's posts whose id is saved, in feed order.
    QList<PostDto> getSavedPosts() const;

    // -- filter and order (memory only; an account change resets them) --
    void setFilter(QString filter);
    // Only "LATEST" and "RANKED"; anything else is ignored.
    void setSortMode(QString sortMode);

    // -- re-assembly --
    // A user refresh: one pass that pages history, awaited (it ends with the pass that carries it).
    QCoro::Task<void> refresh();
    // Loads the group room's history, waits for a running pass (at most 2 s) and runs a user refresh.
    QCoro::Task<void> syncGroupWall(QString roomId);

    // -- posts, walls and follows --
    // Publishes the post and shows it at the head of the feed; fails with the publishing error.
    QCoro::Task<void> createPost(QString content, bool isPublic, FeedPostOptions options = {});
    // Only the author's own post that the feed holds; the feed and the cache keep the edit even when the
    // server refuses it.
    QCoro::Task<void> editPost(QString postId, QString text, QStringList mediaUrls, QStringList mediaTypes,
        std::vector<SocialFileAttachment> fileAttachments);
    QCoro::Task<void> syncUserWall(QString userId);
    QCoro::Task<void> connectFriend(QString userId);
    QCoro::Task<void> disconnectFriend(QString userId);
    QCoro::Task<void> followUser(QString userId);
    QCoro::Task<void> unfollowUser(QString userId);
    // Records now as the last visit (published at once, then stored); never fails.
    QCoro::Task<void> markFeedAsSeen();

    // -- the company feed --
    QCoro::Task<void> dismissOptInBanner();
    // Fails with "Không thể tham gia Bảng tin Nội bộ QVR." when the service refuses.
    QCoro::Task<void> joinPublicCompanyFeed();
    // Never fails; a stored false keeps the feed left until the user joins again.
    QCoro::Task<void> leavePublicCompanyFeed();

    // -- actions on one post or comment --
    // Completes once the state changed; the send runs in the background and a failure restores the posts
    // this tap started from.
    QCoro::Task<void> reactPost(QString postId, ReactionType reaction);
    QCoro::Task<void> reactComment(QString postId, QString commentId, ReactionType reaction);
    QCoro::Task<void> votePoll(QString postId, int optionIndex);
    // "going" or "interested".
    QCoro::Task<void> rsvpEvent(QString postId, QString status);
    // shownPost: the card's own copy, used when the feed does not hold the post.
    QCoro::Task<bool> toggleSavePost(QString postId, std::optional<PostDto> shownPost = std::nullopt);
    QCoro::Task<void> savePost(QString postId, std::optional<PostDto> shownPost = std::nullopt);
    QCoro::Task<void> unsavePost(QString postId);
    QCoro::Task<void> hidePost(QString postId);
    // Only the viewer's own post; fails with SocialDeletionException.
    QCoro::Task<SocialDeletionResult> deletePost(QString postId, std::optional<PostDto> shownPost = std::nullopt);
    QCoro::Task<SocialDeletionResult> deleteComment(QString postId, QString commentId);
    QCoro::Task<void> editComment(QString postId, QString commentId, QString text);
    QCoro::Task<void> incrementShareCount(QString postId);

    // -- comments and one post --
    // Shows the comment at once under a local id ("cmt_" and the time in ms) with the post's count raised,
    // writes it through the social service and swaps in the confirmed event id. On a failure (an unconfirmed
    // comment is SocialDeletionException networkError) only that entry and its +1 are taken back, so whatever a
    // pass published meanwhile stays; the error reaches the caller. Blank text without an image does nothing.
    QCoro::Task<void> addComment(QString postId, QString content, std::optional<QString> replyToAuthorName = {},
        std::optional<QString> replyToCommentId = {}, std::optional<QString> imageUrl = {},
        QStringList mentions = {});
    // Pages one window of history in at most four rooms that may hold the post's comments (the preferred room,
    // the post's room, then the known social rooms; rooms the client does not hold or that have nothing older
    // cost nothing), then a pass picks them up. Never fails.
    QCoro::Task<void> fetchCommentsForPost(QString postId, std::optional<QString> preferredRoomId = {});
    // The post a link names: the feed's own when it holds it, else looked up by id (a found post is put into the
    // feed and its comments start loading). Fails only when the lookup fails.
    QCoro::Task<FeedPostLookup> ensurePostLoaded(QString postId, std::optional<QString> roomId = {});
    static constexpr int kCommentRoomsPaged = 4;
    static constexpr int kCommentHistoryEvents = 60;

    // -- stories --
    // Publishes the story and puts it first; fails with SocialDeletionException unauthenticated when nobody is
    // signed in and with the publication's errors (nothing changes then).
    QCoro::Task<void> createStory(std::optional<QString> caption, QString mediaUrl);
    // Removes the story at once; when the homeserver step fails the story is restored and the error passed on.
    QCoro::Task<void> deleteStory(QString storyId);
    QCoro::Task<void> markStoryAsViewed(QString storyId);
    // A blank text does nothing. Leaves a heart on the story and, for another author, sends the reply to the
    // author's direct chat; fails with SocialDeletionException unauthenticated without a signed-in client.
    QCoro::Task<void> replyToStory(StoryItem story, QString text);
    // Never fails.
    QCoro::Task<void> reactToStory(StoryItem story, QString emoji);

    // -- read marks of the activity list (published at once, then stored; never fail) --
    QCoro::Task<void> markNotificationAsRead(QString notificationId);
    QCoro::Task<void> markAllNotificationsAsRead();
    QCoro::Task<void> markPostNotificationsAsRead(QString postId);

    // Stops the debounce timer and both subscriptions; later changes are not delivered.
    void dispose();

    // -- the rules the holder runs on, for its tests and its benchmark --
    // How many of the newest posts the head document holds (more than one screen shows).
    static constexpr int kHeadPostCount = 30;
    // The newest posts, newest first (equal times keep their order): the first screen after a restart.
    static QList<PostDto> headPosts(const QList<PostDto>& posts);
    // The whole cached list once it is read, while the state shows the head: what changed in the state
    // meanwhile (a post edited, removed or added) wins over the cache.
    static QList<PostDto> overHead(const QList<PostDto>& full, const QList<PostDto>& head,
        const QList<PostDto>& current);
    // The per-account key of a base key: the base key, "_" and the trimmed user id with every character
    // outside [a-zA-Z0-9_] turned into "_"; none for an absent or blank id.
    static std::optional<QString> keyFor(const QString& baseKey, const std::optional<QString>& userId);
    // Drops ids that begin neither with "$" nor "post_" and keeps one post of each id or of each author, text
    // and group within 30 s (an event id over a local one, else the one with an avatar, more likes or more
    // comments), in the order of first appearance.
    static QList<PostDto> deduplicatePosts(const QList<PostDto>& posts);
    // Whether a sync response carries social content for this feed.
    bool hasSocialUpdateInSync(const nlohmann::json& response) const;
    // The test itself: the rooms of the feed's posts (their room and group ids), the known social rooms, and
    // whether the client holds a room of that id that is social. Stops at the first hit; a malformed response
    // counts as social.
    static bool hasSocialUpdateInSync(const nlohmann::json& response, const QSet<QString>& postRooms,
        const QSet<QString>& knownSocialRooms, const std::function<bool(const QString& roomId)>& isHeldSocialRoom);

private:
    // A coroutine waiting for the end of a run of the re-assembly (a refresh folded into a later run).
    struct RunWaiter
    {
        quint64 run = 0;
        std::coroutine_handle<> handle;
    };
    struct RunEnd
    {
        FeedNotifier* self;
        quint64 run;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };

    MatrixService& matrix() const;
    MatrixSocialService& social() const;
    qint64 nowMs() const;
    MicroDateTime now() const;

    void activateAccount(std::optional<QString> userId);
    bool isCurrentAccount(const std::optional<QString>& userId, quint64 generation) const;
    QCoro::Task<void> initFeed(quint64 generation, std::optional<QString> userId);
    QCoro::Task<std::optional<QByteArray>> readCache(QString userId, QString key);
    void listenToMatrixEvents();
    void listenToSyncStream();
    void onMatrixState(MatrixServiceState state);
    QCoro::Task<void> syncFromMatrix(std::optional<QString> userId, std::optional<quint64> generation,
        bool isUserRefresh);
    QCoro::Task<void> runPass(std::optional<QString> id, quint64 generation, bool isUserRefresh, bool* setLoading);
    void startSyncFromMatrix(std::optional<QString> userId, std::optional<quint64> generation, bool isUserRefresh);
    void resumeRunWaiters();
    // Waits while a pass runs, 100 ms at a time, at most 20 times.
    QCoro::Task<void> waitForIdlePass();
    void publish(FeedState::Changes changes);
    QCoro::Task<void> afterPeopleChange(std::weak_ptr<int> alive, quint64 generation, bool friends);

    QCoro::Task<void> savePosts(QList<PostDto> posts, std::optional<QString> userId = std::nullopt);
    QCoro::Task<void> saveStories(QList<StoryItem> stories, std::optional<QString> userId = std::nullopt);
    QCoro::Task<void> saveComments(QHash<QString, QList<PostComment>> comments,
        std::optional<QString> userId = std::nullopt);
    QCoro::Task<FeedHistoryPage> pageHistory(QString roomId, int count);
    QCoro::Task<void> persistLocalReadNotificationsOnly(QSet<QString> ids);
    QCoro::Task<void> persistReadNotifications(QSet<QString> ids);
    QStringList readIdsInOrder(const QSet<QString>& ids) const;
    void noteReadIds(const QStringList& ids);
    QCoro::Task<void> sendPostReaction(QList<PostDto> snapshot, QString postId, ReactionType reaction,
        std::optional<ReactionType> previous, bool isRemove, quint64 generation);
    QCoro::Task<void> sendCommentReaction(QString postId, QString commentId, QString authorId, ReactionType reaction,
        std::optional<ReactionType> previous, bool isRemove);
    // Whether the action that began under the generation may still write (the account did not change).
    bool stillCurrent(quint64 generation) const { return !disposed_ && generation == accountGeneration_; }

    FeedNotifierDependencies deps_;
    std::unique_ptr<class FeedPreferences> prefs_;
    std::optional<QString> activeUserId_;
    quint64 accountGeneration_ = 0;
    QMetaObject::Connection stateSubscription_;
    QMetaObject::Connection syncSubscription_;
    std::unique_ptr<RoomServiceTimer> syncDebounce_;
    bool isSyncing_ = false;
    bool syncAgain_ = false;
    bool syncAgainIsUserRefresh_ = false;
    bool disposed_ = false;
    // The account's caches are in the state; until then a request waits for the load's closing pass.
    bool cacheApplied_ = false;
    // The state holds only the cached head until the whole cache is applied: the posts cache is not rewritten
    // from it.
    bool headStandsIn_ = false;
    std::optional<bool> pendingAfterLoad_;
    quint64 startedRuns_ = 0;
    quint64 finishedRuns_ = 0;
    std::vector<RunWaiter> runWaiters_;
    // The read ids in the order they became known (the stored list keeps the newest).
    QStringList readOrder_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// The one feed state holder, built on first read; invalidating it (an account switch) builds a new one.
extern const platform::state::NotifierProvider<FeedNotifier> feedProvider;
// The first post of the feed with that id, or none; recomputed on every change of the feed.
extern const platform::state::Family<platform::state::Provider<std::optional<PostDto>>, QString> postDetailProvider;

// How feedProvider builds its holder (tests and the application install their dependencies); empty: defaults.
void setFeedNotifierDependencies(std::function<FeedNotifierDependencies()> factory);

} // namespace zv
