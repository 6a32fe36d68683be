#include "features/social/state/feed_notifier.h"

#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/services/app_log_service.h"
#include "features/social/state/feed_cache_store.h"
#include "features/social/state/feed_direct_messages.h"
#include "features/social/state/feed_merge.h"
#include "features/social/state/feed_preferences.h"
#include "platform/async/background.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"

#include <QDebug>

#include <algorithm>
#include <coroutine>

using namespace Qt::StringLiterals;

namespace zv {

using nlohmann::json;

namespace {

std::function<FeedNotifierDependencies()>& installedDependencies()
{
    static std::function<FeedNotifierDependencies()> factory;
    return factory;
}

std::optional<QString> trimmedId(const std::optional<QString>& id)
{
    if (!id)
        return std::nullopt;
    return id->trimmed();
}

QString utf8Text(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The own profile through the profile service over the holder's Matrix service.
class HolderProfileSession final : public ProfileSession
{
public:
    explicit HolderProfileSession(QPointer<MatrixService> service) : service_(std::move(service)) {}
    matrix::Client* currentClient() const override { return service_ ? service_->currentClient() : nullptr; }

private:
    QPointer<MatrixService> service_;
};

QCoro::Task<std::optional<MatrixProfile>> readOwnProfile(QPointer<MatrixService> service)
{
    if (!service)
        co_return std::nullopt;
    MatrixProfileService::Dependencies dependencies;
    dependencies.session = std::make_shared<HolderProfileSession>(service);
    dependencies.defaultHomeserverUrl = QUrl(service->defaultHomeserverUrl());
    auto profiles = std::make_shared<MatrixProfileService>(std::move(dependencies));
    auto reading = profiles->getCurrentUserProfile();
    std::optional<MatrixProfile> profile = co_await std::move(reading);
    co_return profile;
}

// What the cache files gave, read and parsed off the UI thread.
struct ParsedCaches
{
    QList<PostDto> posts;
    QHash<QString, QList<PostComment>> comments;
    QList<StoryItem> stories;
};

// The text rewrites of cached posts (older builds' product names).
QString rewriteContent(QString text)
{
    text.replace(u"Vanu Social"_s, u"i-Zentrivo@QVR"_s);
    text.replace(u"Vanu Chat"_s, u"i-Zentrivo"_s);
    text.replace(u"ZidiRera"_s, u"iZentrivo"_s);
    text.replace(u"VanuLife"_s, u"QVRLife"_s);
    text.replace(u"Vanu Team"_s, u"Ban Quản Trị QVR"_s);
    text.replace(u"Vanu"_s, u"QVR"_s);
    return text;
}

QString rewriteAuthorName(QString text)
{
    text.replace(u"Vanu Team"_s, u"Ban Quản Trị QVR"_s);
    text.replace(u"Vanu"_s, u"QVR"_s);
    return text;
}

QList<PostDto> parsePosts(const std::optional<QByteArray>& document, const MicroDateTime& now)
{
    QList<PostDto> posts;
    if (!document || document->isEmpty())
        return posts;
    json list;
    try {
        list = json::parse(document->cbegin(), document->cend());
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ Cache bảng tin cục bộ không giải mã được JSON: "_s + QString::fromUtf8(error.what());
        return posts;
    }
    if (!list.is_array()) {
        qDebug().noquote() << u"⚠️ Cache bảng tin cục bộ không giải mã được JSON: "_s
                + u"the cached posts are no list"_s;
        return posts;
    }
    posts.reserve(qsizetype(list.size()));
    for (const json& element : list) {
        try {
            if (!element.is_object())
                throw std::invalid_argument("a cached post is no object");
            PostDto post = PostDto::fromJson(element, now);
            post.content = rewriteContent(std::move(post.content));
            if (post.author.displayName)
                post.author.displayName = rewriteAuthorName(std::move(*post.author.displayName));
            posts.append(std::move(post));
        } catch (const std::exception& error) {
            qDebug().noquote() << u"⚠️ Bỏ qua bài viết hỏng trong cache cục bộ: "_s + QString::fromUtf8(error.what());
        }
    }
    return feedmerge::deduplicatePosts(posts);
}

QHash<QString, QList<PostComment>> parseComments(const std::optional<QByteArray>& document, const MicroDateTime& now)
{
    QHash<QString, QList<PostComment>> comments;
    if (!document || document->isEmpty())
        return comments;
    json object;
    try {
        object = json::parse(document->cbegin(), document->cend());
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ Cache bình luận không giải mã được JSON: "_s + QString::fromUtf8(error.what());
        return comments;
    }
    if (!object.is_object())
        return comments;
    for (auto it = object.cbegin(); it != object.cend(); ++it) {
        if (!it.value().is_array())
            continue;
        QList<PostComment> list;
        for (const json& element : it.value()) {
            try {
                if (!element.is_object())
                    throw std::invalid_argument("a cached comment is no object");
                list.append(PostComment::fromJson(element, now));
            } catch (const std::exception& error) {
                qDebug().noquote() << u"⚠️ Bỏ qua bình luận hỏng trong cache: "_s + QString::fromUtf8(error.what());
            }
        }
        comments.insert(utf8Text(it.key()), std::move(list));
    }
    return comments;
}

QList<StoryItem> parseStories(const std::optional<QByteArray>& document, const MicroDateTime& now)
{
    QList<StoryItem> stories;
    if (!document || document->isEmpty())
        return stories;
    json list;
    try {
        list = json::parse(document->cbegin(), document->cend());
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ Cache story không giải mã được JSON: "_s + QString::fromUtf8(error.what());
        return stories;
    }
    if (!list.is_array())
        return stories;
    constexpr qint64 kDayMicros = 24LL * 3600 * 1'000'000;
    for (const json& element : list) {
        try {
            if (!element.is_object())
                throw std::invalid_argument("a cached story is no object");
            StoryItem story = StoryItem::fromJson(element, now);
            if (story.id == u"my_story" || story.id == u"ai_chatbot_story")
                continue;
            if (now.microsecondsSinceEpoch() < story.createdAt.microsecondsSinceEpoch() + kDayMicros)
                stories.append(std::move(story));
        } catch (const std::exception& error) {
            qDebug().noquote() << u"⚠️ Bỏ qua story hỏng trong cache: "_s + QString::fromUtf8(error.what());
        }
    }
    return stories;
}

QList<PostDto> parseHead(std::optional<QByteArray> document, MicroDateTime now)
{
    return FeedNotifier::headPosts(parsePosts(document, now));
}

ParsedCaches parseCaches(std::optional<QByteArray> posts, std::optional<QByteArray> comments,
    std::optional<QByteArray> stories, MicroDateTime now)
{
    ParsedCaches parsed;
    parsed.posts = parsePosts(posts, now);
    parsed.comments = parseComments(comments, now);
    parsed.stories = parseStories(stories, now);
    return parsed;
}

QByteArray dump(const nlohmann::ordered_json& document)
{
    const std::string text = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QStringList orderedUnion(const QStringList& first, const QStringList& second)
{
    QStringList result;
    QSet<QString> seen;
    for (const QStringList* list : {&first, &second}) {
        for (const QString& id : *list) {
            if (!seen.contains(id)) {
                seen.insert(id);
                result.append(id);
            }
        }
    }
    return result;
}

bool beginsSocialType(const QString& type)
{
    return type.startsWith(u"app.social."_s) || type.startsWith(u"im.vanu."_s);
}

} // namespace

// -- construction and account ------------------------------------------------------------------------------

FeedNotifier::FeedNotifier(FeedNotifierDependencies dependencies)
    : StateHolder<FeedState>(FeedState{}), deps_(std::move(dependencies))
{
    if (!deps_.caches)
        deps_.caches = std::make_shared<SealedFeedCacheStore>();
    if (!deps_.clock)
        deps_.clock = std::make_shared<SystemRoomServiceClock>();
    if (!deps_.ownProfile) {
        const QPointer<MatrixService> service(&matrix());
        deps_.ownProfile = [service] { return readOwnProfile(service); };
    }
    if (!deps_.directMessages)
        deps_.directMessages = std::make_shared<RoomServiceDirectMessages>();
    prefs_ = std::make_unique<FeedPreferences>(deps_.preferences);
    std::optional<QString> userId;
    if (matrix::Client* client = matrix().currentClient(); client && !client->userId().isEmpty())
        userId = client->userId();
    activateAccount(userId);
    // Without an account there is nothing to load: requests run (and end) at once.
    if (!activeUserId_)
        cacheApplied_ = true;
    listenToMatrixEvents();
}

FeedNotifier::~FeedNotifier()
{
    dispose();
    // Waiters of a refresh end with the holder: nothing of it is touched after their wait.
    auto waiters = std::exchange(runWaiters_, {});
    for (const RunWaiter& waiter : waiters)
        waiter.handle.resume();
}

MatrixService& FeedNotifier::matrix() const
{
    if (deps_.matrix)
        return *deps_.matrix;
    return MatrixService::instance();
}

MatrixSocialService& FeedNotifier::social() const
{
    if (deps_.social)
        return *deps_.social;
    return MatrixSocialService::instance();
}

MicroDateTime FeedNotifier::now() const
{
    return MicroDateTime::fromQDateTime(deps_.clock->now());
}

qint64 FeedNotifier::nowMs() const
{
    return deps_.clock->now().toMSecsSinceEpoch();
}

QString FeedNotifier::viewerId() const
{
    matrix::Client* client = matrix().currentClient();
    if (!client)
        return {};
    return client->userId();
}

void FeedNotifier::publish(FeedState::Changes changes)
{
    if (disposed_)
        return;
    set(state().copyWith(std::move(changes)));
}

void FeedNotifier::activateAccount(std::optional<QString> userId)
{
    const std::optional<QString> id = trimmedId(userId);
    if (id == activeUserId_)
        return;
    activeUserId_ = id;
    ++accountGeneration_;
    QObject::disconnect(syncSubscription_);
    syncSubscription_ = {};
    cacheApplied_ = false;
    headStandsIn_ = false;
    pendingAfterLoad_.reset();
    readOrder_.clear();
    FeedState fresh;
    fresh.isLoading = id && !id->isEmpty();
    if (!disposed_)
        set(std::move(fresh));
    runQuietly(initFeed(accountGeneration_, id));
}

bool FeedNotifier::isCurrentAccount(const std::optional<QString>& userId, quint64 generation) const
{
    return generation == accountGeneration_ && userId == activeUserId_;
}

std::optional<QString> FeedNotifier::keyFor(const QString& baseKey, const std::optional<QString>& userId)
{
    if (!userId)
        return std::nullopt;
    const QString trimmed = userId->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString part = trimmed;
    for (QChar& c : part) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (!keep)
            c = u'_';
    }
    return baseKey + u'_' + part;
}

QList<PostDto> FeedNotifier::deduplicatePosts(const QList<PostDto>& posts)
{
    return feedmerge::deduplicatePosts(posts);
}

QList<PostDto> FeedNotifier::headPosts(const QList<PostDto>& posts)
{
    QList<PostDto> head = posts;
    feedmerge::sortNewestFirst(head);
    if (head.size() > kHeadPostCount)
        head.erase(head.begin() + kHeadPostCount, head.end());
    return head;
}

QList<PostDto> FeedNotifier::overHead(const QList<PostDto>& full, const QList<PostDto>& head,
    const QList<PostDto>& current)
{
    QHash<QString, const PostDto*> headById;
    for (const PostDto& post : head)
        headById.insert(post.id, &post);
    QHash<QString, const PostDto*> currentById;
    for (const PostDto& post : current)
        currentById.insert(post.id, &post);
    QSet<QString> fullIds;
    for (const PostDto& post : full)
        fullIds.insert(post.id);

    QList<PostDto> result;
    result.reserve(full.size() + current.size());
    // Posts that came while the head was shown (a new own post, a pass) stay in front.
    for (const PostDto& post : current) {
        if (!headById.contains(post.id) && !fullIds.contains(post.id))
            result.append(post);
    }
    for (const PostDto& post : full) {
        const auto shown = headById.constFind(post.id);
        if (shown == headById.constEnd()) {
            result.append(post);
            continue;
        }
        const auto now = currentById.constFind(post.id);
        if (now == currentById.constEnd())
            continue; // removed (hidden, deleted) while the head was shown
        result.append(**now == **shown ? post : **now);
    }
    return result;
}

// -- the cache load ------------------------------------------------------------------------------------------

QCoro::Task<std::optional<QByteArray>> FeedNotifier::readCache(QString userId, QString key)
{
    // A document an older build kept in the preferences is moved into the sealed file once, then deleted there.
    if (std::optional<QByteArray> legacy = prefs_->rawText(key)) {
        const QByteArray moved = *legacy;
        auto writing = deps_.caches->write(userId, key, [moved] { return moved; });
        co_await std::move(writing);
        prefs_->remove(key);
        co_return moved;
    }
    auto reading = deps_.caches->read(userId, key);
    std::optional<QByteArray> stored = co_await std::move(reading);
    co_return stored;
}

QCoro::Task<void> FeedNotifier::initFeed(quint64 generation, std::optional<QString> userId)
{
    const std::optional<QString> id = trimmedId(userId);
    if (!isCurrentAccount(id, generation))
        co_return;
    const std::weak_ptr<int> alive = life_;
    const std::optional<QString> postsKey = keyFor(QString::fromLatin1(FeedPreferences::kPostsKey), id);
    const std::optional<QString> headKey = keyFor(QString::fromLatin1(FeedPreferences::kPostsHeadKey), id);
    const std::optional<QString> commentsKey = keyFor(QString::fromLatin1(FeedPreferences::kCommentsKey), id);
    const std::optional<QString> storiesKey = keyFor(QString::fromLatin1(FeedPreferences::kStoriesKey), id);
    const std::optional<QString> optInKey = keyFor(QString::fromLatin1(FeedPreferences::kOptInKey), id);
    const std::optional<QString> joinedKey = keyFor(QString::fromLatin1(FeedPreferences::kJoinedKey), id);
    if (!postsKey || !headKey || !commentsKey || !storiesKey || !optInKey || !joinedKey) {
        cacheApplied_ = true;
        if (!disposed_)
            set(FeedState{});
        co_return;
    }
    publish({.isLoading = true});
    bool failed = false;
    try {
        for (const QString& legacy : FeedPreferences::legacyUnscopedKeys())
            prefs_->remove(legacy);

        // The first screen first: the small head document, then the whole cache. A plain older cache in the
        // preferences has no head.
        QList<PostDto> head;
        if (!prefs_->rawText(*postsKey)) {
            auto headRead = deps_.caches->read(*id, *headKey);
            std::optional<QByteArray> headText = co_await std::move(headRead);
            if (alive.expired() || !isCurrentAccount(id, generation))
                co_return;
            auto headParsing = platform::async::runInBackground(parseHead, std::move(headText), now());
            head = co_await std::move(headParsing);
            if (alive.expired() || !isCurrentAccount(id, generation))
                co_return;
            if (!head.isEmpty() && state().posts.isEmpty()) {
                headStandsIn_ = true;
                publish({.posts = head});
            }
        }

        auto postsRead = readCache(*id, *postsKey);
        std::optional<QByteArray> postsText = co_await std::move(postsRead);
        if (alive.expired() || !isCurrentAccount(id, generation))
            co_return;
        auto commentsRead = readCache(*id, *commentsKey);
        std::optional<QByteArray> commentsText = co_await std::move(commentsRead);
        if (alive.expired() || !isCurrentAccount(id, generation))
            co_return;
        auto storiesRead = readCache(*id, *storiesKey);
        std::optional<QByteArray> storiesText = co_await std::move(storiesRead);
        if (alive.expired() || !isCurrentAccount(id, generation))
            co_return;

        auto parsing = platform::async::runInBackground(parseCaches, std::move(postsText), std::move(commentsText),
            std::move(storiesText), now());
        ParsedCaches parsed = co_await std::move(parsing);
        if (alive.expired() || !isCurrentAccount(id, generation))
            co_return;

        const std::optional<bool> optIn = prefs_->flag(*optInKey);
        const std::optional<bool> joinedFlag = prefs_->flag(*joinedKey);
        // A stored false is the user's own choice to leave: it holds until the user joins again.
        bool joined = social().isPublicCompanyFeedJoined();
        if (joinedFlag)
            joined = *joinedFlag;
        const QStringList friends = social().getConnectedFriendIds();
        const QStringList following = social().getFollowingUserIds();
        QStringList localRead;
        if (const auto readKey = keyFor(QString::fromLatin1(FeedPreferences::kReadNotificationsKey), id))
            localRead = prefs_->texts(*readKey);
        const QStringList readIds = orderedUnion(localRead, social().loadReadNotificationIdsFromAccountData());
        qint64 lastSeen = nowMs();
        if (const auto seenKey = keyFor(QString::fromLatin1(FeedPreferences::kLastSeenKey), id)) {
            if (const std::optional<qint64> stored = prefs_->integer(*seenKey))
                lastSeen = *stored;
        }

        QList<PostDto> posts = std::move(parsed.posts);
        bool keptPosts = false;
        bool keptComments = false;
        bool keptStories = false;
        if (headStandsIn_) {
            keptPosts = state().posts != head;
            posts = overHead(posts, head, state().posts);
            // Comments and stories were empty under the head: what came meanwhile joins the cached ones.
            const QHash<QString, QList<PostComment>>& newComments = state().commentsByPost;
            for (auto it = newComments.cbegin(); it != newComments.cend(); ++it) {
                QList<PostComment>& list = parsed.comments[it.key()];
                for (const PostComment& comment : *it) {
                    const auto same = std::find_if(list.begin(), list.end(),
                        [&comment](const PostComment& cached) { return cached.id == comment.id; });
                    if (same != list.end())
                        *same = comment;
                    else
                        list.append(comment);
                }
                keptComments = true;
            }
            QList<StoryItem> stories = state().stories;
            keptStories = !stories.isEmpty();
            for (const StoryItem& story : parsed.stories) {
                if (std::none_of(stories.cbegin(), stories.cend(),
                        [&story](const StoryItem& shown) { return shown.id == story.id; }))
                    stories.append(story);
            }
            parsed.stories = std::move(stories);
            headStandsIn_ = false;
        }
        cacheApplied_ = true;
        readOrder_ = readIds;
        if (keptPosts)
            runQuietly(savePosts(posts));
        if (keptComments)
            runQuietly(saveComments(parsed.comments));
        if (keptStories)
            runQuietly(saveStories(parsed.stories));
        publish({.posts = std::move(posts),
            .stories = std::move(parsed.stories),
            .commentsByPost = std::move(parsed.comments),
            .isLoading = false,
            .isPublicFeedJoined = joined,
            .connectedFriendIds = friends,
            .followingUserIds = following,
            .isOptInDismissed = optIn.value_or(false) || joined,
            .readNotificationIds = QSet<QString>(readIds.cbegin(), readIds.cend()),
            .lastSeenFeedTimestampMs = lastSeen});
    } catch (const std::exception& error) {
        failed = true;
        AppLogService::ErrorOptions options;
        options.error = QString::fromUtf8(error.what());
        AppLogService::error(u"Lỗi nạp Bảng tin Social"_s, options);
    }
    if (alive.expired() || !isCurrentAccount(id, generation))
        co_return;
    if (failed) {
        cacheApplied_ = true;
        headStandsIn_ = false;
        publish({.isLoading = false});
    }
    bool userRefresh = false;
    if (pendingAfterLoad_)
        userRefresh = *pendingAfterLoad_;
    pendingAfterLoad_.reset();
    startSyncFromMatrix(id, generation, userRefresh);
}

// -- cache writes ---------------------------------------------------------------------------------------------

QCoro::Task<void> FeedNotifier::savePosts(QList<PostDto> posts, std::optional<QString> userId)
{
    const std::optional<QString> owner = userId ? userId : activeUserId_;
    const std::optional<QString> key = keyFor(QString::fromLatin1(FeedPreferences::kPostsKey), owner);
    const std::optional<QString> headKey = keyFor(QString::fromLatin1(FeedPreferences::kPostsHeadKey), owner);
    if (!key || !headKey)
        co_return;
    // While only the head is shown the state is not the whole list: the load writes the result itself.
    if (headStandsIn_ && trimmedId(owner) == activeUserId_)
        co_return;
    const auto document = [](const QList<PostDto>& list) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const PostDto& post : list)
            array.push_back(post.toJson());
        return dump(array);
    };
    // Both are started at once; the head goes with every write of the posts, so it never lags the cache.
    auto writing = deps_.caches->write(owner->trimmed(), *key, [posts, document] { return document(posts); });
    auto headWriting = deps_.caches->write(owner->trimmed(), *headKey,
        [posts = std::move(posts), document] { return document(headPosts(posts)); });
    co_await std::move(writing);
    co_await std::move(headWriting);
}

QCoro::Task<void> FeedNotifier::saveStories(QList<StoryItem> stories, std::optional<QString> userId)
{
    const std::optional<QString> owner = userId ? userId : activeUserId_;
    const std::optional<QString> key = keyFor(QString::fromLatin1(FeedPreferences::kStoriesKey), owner);
    if (!key)
        co_return;
    if (headStandsIn_ && trimmedId(owner) == activeUserId_)
        co_return;
    auto writing = deps_.caches->write(owner->trimmed(), *key, [stories = std::move(stories)] {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const StoryItem& story : stories)
            list.push_back(story.toJson());
        return dump(list);
    });
    co_await std::move(writing);
}

QCoro::Task<void> FeedNotifier::saveComments(QHash<QString, QList<PostComment>> comments,
    std::optional<QString> userId)
{
    const std::optional<QString> owner = userId ? userId : activeUserId_;
    const std::optional<QString> key = keyFor(QString::fromLatin1(FeedPreferences::kCommentsKey), owner);
    if (!key)
        co_return;
    if (headStandsIn_ && trimmedId(owner) == activeUserId_)
        co_return;
    auto writing = deps_.caches->write(owner->trimmed(), *key, [comments = std::move(comments)] {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (auto it = comments.cbegin(); it != comments.cend(); ++it) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const PostComment& comment : *it)
                list.push_back(comment.toJson());
            object[it.key().toStdString()] = std::move(list);
        }
        return dump(object);
    });
    co_await std::move(writing);
}

QCoro::Task<void> FeedNotifier::persistLocalReadNotificationsOnly(QSet<QString> ids)
{
    const std::optional<QString> key = keyFor(QString::fromLatin1(FeedPreferences::kReadNotificationsKey),
        activeUserId_);
    if (!key)
        co_return;
    QStringList list = readIdsInOrder(ids);
    if (list.size() > kMaxStoredReadIds)
        list = list.mid(list.size() - kMaxStoredReadIds);
    prefs_->setTexts(*key, list);
    co_return;
}

QStringList FeedNotifier::readIdsInOrder(const QSet<QString>& ids) const
{
    // A set has no order of its own: the ids the state knew first (the stored order, then the activity list),
    // then the rest sorted, so that the newest 500 are the ones kept.
    QStringList ordered;
    QSet<QString> placed;
    for (const QString& id : readOrder_) {
        if (ids.contains(id) && !placed.contains(id)) {
            ordered.append(id);
            placed.insert(id);
        }
    }
    QStringList rest;
    for (const QString& id : ids) {
        if (!placed.contains(id))
            rest.append(id);
    }
    rest.sort();
    ordered += rest;
    return ordered;
}

// -- listeners ------------------------------------------------------------------------------------------------

void FeedNotifier::listenToMatrixEvents()
{
    QObject::disconnect(stateSubscription_);
    stateSubscription_ = QObject::connect(&matrix(), &MatrixService::stateAssigned, this,
        [this](MatrixServiceState state) { onMatrixState(state); });
    // The stream's first value: the state of now.
    onMatrixState(matrix().state());
}

void FeedNotifier::onMatrixState(MatrixServiceState state)
{
    if (disposed_)
        return;
    if (state != MatrixServiceState::loggedIn && state != MatrixServiceState::syncing)
        return;
    std::optional<QString> id;
    if (matrix::Client* client = matrix().currentClient(); client && !client->userId().isEmpty())
        id = client->userId().trimmed();
    if (activeUserId_ == id) {
        startSyncFromMatrix(id, accountGeneration_, false);
        listenToSyncStream();
    } else {
        activateAccount(id);
        listenToSyncStream();
    }
}

void FeedNotifier::listenToSyncStream()
{
    matrix::Client* client = matrix().currentClient();
    if (!client || disposed_)
        return;
    QObject::disconnect(syncSubscription_);
    const std::optional<QString> userId = trimmedId(client->userId());
    const quint64 generation = accountGeneration_;
    syncSubscription_ = QObject::connect(client, &matrix::Client::syncUpdate, this,
        [this, userId, generation](const json& response) {
            if (!hasSocialUpdateInSync(response))
                return;
            syncDebounce_ = deps_.clock->startTimer(std::chrono::milliseconds(kDebounceMs),
                [this, userId, generation] { startSyncFromMatrix(userId, generation, false); });
        });
}

bool FeedNotifier::hasSocialUpdateInSync(const json& response) const
{
    QSet<QString> postRooms;
    for (const PostDto& post : state().posts) {
        if (post.roomId && !post.roomId->isEmpty())
            postRooms.insert(*post.roomId);
        if (post.groupId && !post.groupId->isEmpty())
            postRooms.insert(*post.groupId);
    }
    QSet<QString> known;
    try {
        known = social().getKnownSocialRoomIds();
    } catch (...) {
        return true;
    }
    matrix::Client* client = matrix().currentClient();
    return hasSocialUpdateInSync(response, postRooms, known, [client](const QString& roomId) {
        if (!client)
            return false;
        const std::shared_ptr<matrix::Room> held = client->room(roomId);
        return held && MatrixSocialService::isSocialRoom(*held);
    });
}

bool FeedNotifier::hasSocialUpdateInSync(const json& response, const QSet<QString>& postRooms,
    const QSet<QString>& knownSocialRooms, const std::function<bool(const QString& roomId)>& isHeldSocialRoom)
{
    try {
        const auto rooms = response.find("rooms");
        if (rooms != response.end() && rooms->is_object()) {
            const auto joined = rooms->find("join");
            if (joined != rooms->end() && joined->is_object()) {
                for (auto room = joined->begin(); room != joined->end(); ++room) {
                    const QString roomId = utf8Text(room.key());
                    if (knownSocialRooms.contains(roomId))
                        return true;
                    if (isHeldSocialRoom && isHeldSocialRoom(roomId))
                        return true;
                    const bool postRoom = postRooms.contains(roomId);
                    const auto timeline = room->find("timeline");
                    if (timeline == room->end() || !timeline->is_object())
                        continue;
                    const auto events = timeline->find("events");
                    if (events == timeline->end() || !events->is_array())
                        continue;
                    for (const json& event : *events) {
                        const QString type = utf8Text(event.at("type").get<std::string>());
                        if (beginsSocialType(type))
                            return true;
                        if (postRoom && (type == u"m.reaction" || type == u"m.room.encrypted"))
                            return true;
                        const auto content = event.find("content");
                        if (content == event.end() || !content->is_object())
                            continue;
                        if (content->contains("im.vanu.post") || content->contains("im.vanu.comment")
                            || content->contains("im.vanu.story") || content->contains("post_id"))
                            return true;
                        if (type == u"m.reaction" && content->contains("target_author_id"))
                            return true;
                    }
                }
            }
        }
        const auto accountData = response.find("account_data");
        if (accountData != response.end() && accountData->is_object()) {
            const auto events = accountData->find("events");
            if (events != accountData->end() && events->is_array()) {
                for (const json& event : *events) {
                    const QString type = utf8Text(event.at("type").get<std::string>());
                    if (type.startsWith(u"app.social."_s) || type.startsWith(u"im.vanu.social."_s))
                        return true;
                }
            }
        }
        return false;
    } catch (...) {
        return true;
    }
}

// -- re-assembly ----------------------------------------------------------------------------------------------

void FeedNotifier::startSyncFromMatrix(std::optional<QString> userId, std::optional<quint64> generation,
    bool isUserRefresh)
{
    runQuietly(syncFromMatrix(std::move(userId), generation, isUserRefresh));
}

QCoro::Task<void> FeedNotifier::refresh()
{
    auto run = syncFromMatrix(activeUserId_, accountGeneration_, true);
    co_await std::move(run);
}

QCoro::Task<void> FeedNotifier::syncFromMatrix(std::optional<QString> userId, std::optional<quint64> generation,
    bool isUserRefresh)
{
    std::optional<QString> id = trimmedId(userId);
    if (!userId)
        id = activeUserId_;
    quint64 runGeneration = accountGeneration_;
    if (generation)
        runGeneration = *generation;
    if (disposed_)
        co_return;

    // Before the account's caches are shown, the load's closing pass carries the request.
    if (!cacheApplied_ && isCurrentAccount(id, runGeneration)) {
        pendingAfterLoad_ = pendingAfterLoad_.value_or(false) || isUserRefresh;
        if (isUserRefresh) {
            RunEnd waiting{this, startedRuns_ + 1};
            co_await waiting;
        }
        co_return;
    }
    if (isSyncing_) {
        syncAgain_ = true;
        syncAgainIsUserRefresh_ = syncAgainIsUserRefresh_ || isUserRefresh;
        if (isUserRefresh) {
            // Ends with the follow-up run that carries it.
            RunEnd waiting{this, startedRuns_ + 1};
            co_await waiting;
        }
        co_return;
    }

    isSyncing_ = true;
    const quint64 run = ++startedRuns_;
    const std::weak_ptr<int> alive = life_;
    bool setLoading = false;
    try {
        auto passing = runPass(id, runGeneration, isUserRefresh, &setLoading);
        co_await std::move(passing);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ _syncFromMatrix error: "_s + QString::fromUtf8(error.what());
        if (!alive.expired() && isCurrentAccount(id, runGeneration) && setLoading)
            publish({.isLoading = false});
    }
    if (alive.expired())
        co_return;
    isSyncing_ = false;
    finishedRuns_ = run;
    resumeRunWaiters();
    if (syncAgain_ && !disposed_) {
        syncAgain_ = false;
        const bool again = std::exchange(syncAgainIsUserRefresh_, false);
        // The follow-up belongs to the account of now: a request made for a new account is not lost.
        startSyncFromMatrix(activeUserId_, accountGeneration_, again);
    }
}

QCoro::Task<void> FeedNotifier::runPass(std::optional<QString> id, quint64 generation, bool isUserRefresh,
    bool* setLoading)
{
    const std::weak_ptr<int> alive = life_;
    if (!matrix().isLoggedIn())
        co_return;
    if (!isCurrentAccount(id, generation))
        co_return;
    if (isUserRefresh) {
        *setLoading = true;
        publish({.isLoading = true});
    }
    MatrixSocialService& service = social();
    // Leaving only records the choice (the own wall stays joined): a stored false holds until the user joins.
    bool joined = service.isPublicCompanyFeedJoined();
    if (const auto joinedKey = keyFor(QString::fromLatin1(FeedPreferences::kJoinedKey), id)) {
        if (prefs_->flag(*joinedKey) == false)
            joined = false;
    }
    const QStringList friends = service.getConnectedFriendIds();
    const QStringList following = service.getFollowingUserIds();
    QSet<QString> saved;
    for (const PostDto& post : service.loadSavedPostsFromAccountData())
        saved.insert(post.id);

    auto assembling = service.syncTimeline(isUserRefresh);
    MatrixSocialTimelineData pass = co_await std::move(assembling);
    if (alive.expired())
        co_return;

    const QString viewer = viewerId();
    if (!viewer.isEmpty() && !state().posts.isEmpty()) {
        std::vector<PostDto> shown(state().posts.cbegin(), state().posts.cend());
        runQuietly(service.syncMyCachedPublicPosts(std::move(shown)));
    }
    const QSet<QString> deleted = service.loadDeletedCommentIdsFromAccountData();
    QList<StoryItem> stories(pass.stories.cbegin(), pass.stories.cend());
    std::vector<SocialNotificationItem> passNotifications = std::move(pass.notifications);
    // The merge of thousands of posts runs on a worker over a copy of the feed shown (its lists are shared, not
    // copied); a feed action published meanwhile makes it merge again here with the feed of now, as a merge made
    // when the pass ended would have.
    const FeedState shownAtMerge = state();
    const MicroDateTime mergedAt = now();
    // Read by the worker, then (only after it) here: shared, never changed.
    const auto read = std::make_shared<const MatrixSocialTimelineData>(std::move(pass));
    struct MergeResult
    {
        feedmerge::MergedFeed merged;
        // What the merge gives is what is shown already (compared on the worker, too).
        bool samePosts = false;
        bool sameComments = false;
        bool sameStories = false;
    };
    const auto mergeOnWorker = [](std::shared_ptr<const MatrixSocialTimelineData> passRead, FeedState shown,
                                   QString viewerId, QSet<QString> deletedIds, MicroDateTime at) {
        MergeResult result{feedmerge::mergePass(*passRead, shown, viewerId, deletedIds, at)};
        result.samePosts = result.merged.posts == shown.posts;
        result.sameComments = result.merged.commentsByPost == shown.commentsByPost;
        result.sameStories = QList<StoryItem>(passRead->stories.cbegin(), passRead->stories.cend()) == shown.stories;
        return result;
    };
    auto merging = platform::async::runInBackground(mergeOnWorker, read, shownAtMerge, viewer, deleted, mergedAt);
    MergeResult result = co_await std::move(merging);
    if (alive.expired())
        co_return;
    feedmerge::MergedFeed merged = std::move(result.merged);
    if (!state().posts.isSharedWith(shownAtMerge.posts)
        || !state().commentsByPost.isSharedWith(shownAtMerge.commentsByPost)) {
        merged = feedmerge::mergePass(*read, state(), viewer, deleted, now());
    } else {
        // An unchanged feed keeps the very lists it shows: whoever shows them sees that nothing changed.
        if (result.samePosts)
            merged.posts = state().posts;
        if (result.sameComments)
            merged.commentsByPost = state().commentsByPost;
    }
    if (result.sameStories && state().stories.isSharedWith(shownAtMerge.stories))
        stories = state().stories;

    if (!isCurrentAccount(id, generation))
        co_return;

    // A mark published while the pass ran is kept; the account data adds the other devices' marks.
    QSet<QString> readIds = state().readNotificationIds;
    const qsizetype before = readIds.size();
    for (const QString& readId : service.loadReadNotificationIdsFromAccountData()) {
        if (!readIds.contains(readId)) {
            readIds.insert(readId);
            readOrder_.append(readId);
        }
    }
    const bool readChanged = readIds.size() > before;
    QList<SocialNotificationItem> notifications;
    notifications.reserve(qsizetype(passNotifications.size()));
    for (const SocialNotificationItem& item : passNotifications)
        notifications.append(item.copyWith(readIds.contains(item.id)));

    publish({.posts = merged.posts,
        .stories = stories,
        .commentsByPost = merged.commentsByPost,
        .isLoading = false,
        .isPublicFeedJoined = joined,
        .connectedFriendIds = friends,
        .followingUserIds = following,
        .savedPostIds = saved,
        .notifications = std::move(notifications),
        .readNotificationIds = readIds});
    if (readChanged)
        runQuietly(persistLocalReadNotificationsOnly(readIds));

    auto postsWrite = savePosts(merged.posts, id);
    co_await std::move(postsWrite);
    if (alive.expired())
        co_return;
    auto storiesWrite = saveStories(stories, id);
    co_await std::move(storiesWrite);
    if (alive.expired())
        co_return;
    auto commentsWrite = saveComments(merged.commentsByPost, id);
    co_await std::move(commentsWrite);
}

void FeedNotifier::resumeRunWaiters()
{
    std::vector<RunWaiter> due;
    std::vector<RunWaiter> later;
    for (const RunWaiter& waiter : runWaiters_) {
        if (waiter.run <= finishedRuns_)
            due.push_back(waiter);
        else
            later.push_back(waiter);
    }
    runWaiters_ = std::move(later);
    for (const RunWaiter& waiter : due)
        waiter.handle.resume();
}

void FeedNotifier::RunEnd::await_suspend(std::coroutine_handle<> handle)
{
    self->runWaiters_.push_back({run, handle});
}

bool FeedNotifier::RunEnd::await_ready() const noexcept
{
    return self->finishedRuns_ >= run;
}

// -- providers --------------------------------------------------------------------------------------------------

void FeedNotifier::dispose()
{
    if (disposed_)
        return;
    disposed_ = true;
    syncDebounce_.reset();
    QObject::disconnect(stateSubscription_);
    QObject::disconnect(syncSubscription_);
    stateSubscription_ = {};
    syncSubscription_ = {};
}

void setFeedNotifierDependencies(std::function<FeedNotifierDependencies()> factory)
{
    installedDependencies() = std::move(factory);
}

const platform::state::NotifierProvider<FeedNotifier> feedProvider([](platform::state::Ref&) {
    FeedNotifierDependencies dependencies;
    if (const auto& factory = installedDependencies())
        dependencies = factory();
    return std::make_unique<FeedNotifier>(std::move(dependencies));
});

const platform::state::Family<platform::state::Provider<std::optional<PostDto>>, QString> postDetailProvider(
    [](platform::state::Ref& ref, const QString& postId) -> std::optional<PostDto> {
        FeedNotifier& feed = ref.watch(feedProvider);
        return feed.state().postById(postId);
    });

} // namespace zv
