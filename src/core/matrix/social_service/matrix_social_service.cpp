#include "core/matrix/social_service/matrix_social_service.h"

#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social/social_room_directory.h"
#include "core/matrix/social/stored_posts.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room_list.h"

#include <QDebug>

#include <algorithm>
#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace pj = platform::json;
using platform::async::SharedTask;

namespace {

constexpr auto kPreferencesType = "im.vanu.social.preferences";
constexpr auto kMyPostsType = "im.vanu.social.my_posts";
constexpr auto kCommentsIndexType = "im.vanu.social.comments_index";
constexpr auto kReadNotificationsType = "im.vanu.social.read_notifications";
constexpr auto kSavedPostsType = "im.vanu.social.saved_posts";
constexpr auto kFollowingType = "app.social.following";
constexpr auto kFriendsType = "im.vanu.social.friends";

constexpr std::size_t kPostWindow = 40;
constexpr std::size_t kCommentsCap = 200;
constexpr std::size_t kDeletedIdsCap = 200;
constexpr qsizetype kReadMarksCap = 400;

QString type(const char* name)
{
    return QString::fromLatin1(name);
}

SocialDeletionException notSignedIn()
{
    return SocialDeletionException(SocialDeletionErrorCode::unauthenticated, u"Người dùng chưa đăng nhập Matrix."_s);
}

// A stored id as text: a string as it is, anything else as its JSON text.
QString textOf(const nlohmann::json& value)
{
    if (value.is_string())
        return pj::toQString(value.get<std::string>());
    if (value.is_null())
        return {};
    return pj::toQString(value.dump());
}

nlohmann::ordered_json orderedCopy(const std::optional<nlohmann::json>& content)
{
    nlohmann::ordered_json copy = nlohmann::ordered_json::object();
    if (content && content->is_object()) {
        for (const auto& [key, value] : content->items())
            copy[key] = value;
    }
    return copy;
}

const nlohmann::json* memberOf(const std::optional<nlohmann::json>& content, const char* key)
{
    if (!content || !content->is_object())
        return nullptr;
    return pj::findMember(*content, key);
}

std::vector<PostComment> readableComments(const std::optional<nlohmann::json>& content, const MicroDateTime& now)
{
    std::vector<PostComment> comments;
    const nlohmann::json* stored = memberOf(content, "comments");
    if (!stored || !stored->is_array())
        return comments;
    for (const auto& entry : *stored) {
        if (!entry.is_object())
            continue;
        try {
            comments.push_back(PostComment::fromJson(entry, now));
        } catch (const std::exception&) {
            // An entry that does not read as a comment leaves the index at this rewrite.
        }
    }
    return comments;
}

QStringList deletedIdsOf(const std::optional<nlohmann::json>& content)
{
    QStringList ids;
    const nlohmann::json* stored = memberOf(content, "deleted_ids");
    if (!stored || !stored->is_array())
        return ids;
    for (const auto& entry : *stored)
        ids.append(textOf(entry));
    return ids;
}

nlohmann::ordered_json commentsIndex(const std::vector<PostComment>& comments, const QStringList& deletedIds,
    const QString& updatedAt)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& comment : comments)
        list.push_back(comment.toJson());
    nlohmann::ordered_json index;
    index["comments"] = std::move(list);
    index["deleted_ids"] = pj::toJsonArray(deletedIds);
    index["updated_at"] = pj::toStdString(updatedAt);
    return index;
}

// A change of a stored post list that drops every post with the id, keeping the order.
std::function<std::vector<PostDto>(std::vector<PostDto>)> withoutPost(const QString& postId)
{
    return [postId](std::vector<PostDto> posts) {
        std::erase_if(posts, [&postId](const PostDto& post) { return post.id == postId; });
        return posts;
    };
}

// The room service's view of the social service.
class ServiceRoomDirectory final : public SocialRoomDirectory
{
public:
    explicit ServiceRoomDirectory(MatrixSocialService& service) : service_(service) {}

    bool isSocialRoom(const matrix::Room& room) const override { return MatrixSocialService::isSocialRoom(room); }
    bool isSocialPageRoom(const matrix::Room& room) const override
    {
        return MatrixSocialService::isSocialPageRoom(room);
    }
    const QSet<QString>& globalDeactivatedUsers() const override { return service_.globalDeactivatedUsers(); }
    const QSet<QString>& globalBannedSocialUsers() const override { return service_.globalBannedSocialUsers(); }
    std::optional<nlohmann::json> globalUserExtendedProfile(const QString& userId) const override
    {
        return service_.globalUserExtendedProfile(userId);
    }
    std::optional<nlohmann::json> globalDeactivatedUserDetails(const QString& userId) const override
    {
        return service_.globalDeactivatedUserDetails(userId);
    }
    std::optional<QString> legacyCompanyFeedRoomId() const override
    {
        const QString id = MatrixSocialService::settings().legacyCompanyFeedRoomId.trimmed();
        if (id.isEmpty())
            return std::nullopt;
        return id;
    }
    bool isFollowingUser(const QString& userId) const override { return service_.isFollowingUser(userId); }
    std::optional<nlohmann::json> getPreference(const QString& key) const override
    {
        nlohmann::json value = service_.getPreference(key, nlohmann::json());
        if (value.is_null())
            return std::nullopt;
        return value;
    }
    std::optional<QString> getCachedDisplayName(const QString& userId) const override
    {
        return service_.getCachedDisplayName(userId);
    }
    std::optional<QString> getCachedAvatarUrl(const QString& userId) const override
    {
        return service_.getCachedAvatarUrl(userId);
    }
    std::vector<SocialPostRef> loadPersonalPostsFromAccountData() const override
    {
        std::vector<SocialPostRef> posts;
        for (const auto& post : service_.loadPersonalPostsFromAccountData())
            posts.push_back({post.id});
        return posts;
    }
    std::vector<SocialCommentRef> loadCommentsFromAccountData() const override
    {
        std::vector<SocialCommentRef> comments;
        for (const auto& comment : service_.loadCommentsFromAccountData())
            comments.push_back({comment.id, comment.authorId});
        return comments;
    }
    void resetForNewAccount() override { service_.resetForNewAccount(); }

private:
    MatrixSocialService& service_;
};

MatrixSocialSettings& processSettings()
{
    static MatrixSocialSettings settings;
    return settings;
}

} // namespace

MatrixSocialService::MatrixSocialService()
    : MatrixSocialService([] { return MatrixService::instance().currentClient(); })
{
}

MatrixSocialService::MatrixSocialService(ClientSource client, Clock clock)
    : clientSource_(std::move(client))
    , clock_(std::move(clock))
    , directory_(std::make_shared<ServiceRoomDirectory>(*this))
    , governance_(processSettings().socialAdminUserIds)
{
    if (!clock_)
        clock_ = [] { return MicroDateTime::nowLocal(); };
    governance_.setOwnGovernanceReader([this] { return readAccountData(u"im.vanu.social.admin_governance"_s); });
    governance_.setProfileActionListener(
        [this](const QString& userId, const nlohmann::json& profile) { followProfileAction(userId, profile); });
}

MatrixSocialService::~MatrixSocialService()
{
    QObject::disconnect(accountDataConnection_);
    QObject::disconnect(syncFinishedConnection_);
}

namespace {
MatrixSocialService* processInstance = nullptr;
} // namespace

MatrixSocialService& MatrixSocialService::instance()
{
    // Never destroyed: writes still in flight at exit must not outlive their service.
    static auto* service = processInstance = new MatrixSocialService();
    return *service;
}

void MatrixSocialService::configure(MatrixSocialSettings settings)
{
    processSettings() = std::move(settings);
    noteSettingsChanged();
    // The process's service may have been made first (the administration service reaches it early).
    if (processInstance)
        processInstance->governance_.setConfiguredAdminIds(processSettings().socialAdminUserIds);
}

const MatrixSocialSettings& MatrixSocialService::settings()
{
    return processSettings();
}

void MatrixSocialService::setClientSource(ClientSource client)
{
    clientSource_ = std::move(client);
    resetForNewAccount();
}

std::shared_ptr<SocialRoomDirectory> MatrixSocialService::roomDirectory()
{
    return directory_;
}

// -- frame --

matrix::Client* MatrixSocialService::client() const
{
    matrix::Client* current = clientSource_ ? clientSource_() : nullptr;
    followClient(current);
    return current;
}

matrix::Client* MatrixSocialService::signedInClient() const
{
    matrix::Client* current = client();
    if (!current || !current->isLogged() || current->userId().isEmpty())
        return nullptr;
    return current;
}

// A sync that brings a type this service wrote replaces the overlay: from then on the client's copy, which
// holds other devices' writes too, answers.
void MatrixSocialService::followClient(matrix::Client* current) const
{
    if (followedClient_ == current)
        return;
    auto* self = const_cast<MatrixSocialService*>(this);
    // What this service wrote belongs to the account that wrote it: another account's client never reads it,
    // also before the room service's reset reaches this service. Without a client it stays readable.
    QString userId;
    if (current)
        userId = current->userId();
    if (!userId.isEmpty() && userId != self->overlayUserId_) {
        if (!self->overlayUserId_.isEmpty())
            self->accountDataOverlay_.clear();
        self->overlayUserId_ = userId;
    }
    QObject::disconnect(accountDataConnection_);
    QObject::disconnect(self->syncFinishedConnection_);
    followedClient_ = current;
    self->noteAccountDataChange();
    if (!current)
        return;
    accountDataConnection_ = connect(current, &matrix::Client::accountDataChanged, self,
        [self](const QString& roomId, const QString& type, const nlohmann::json&) {
            self->noteAccountDataChange();
            if (roomId.isEmpty())
                self->accountDataOverlay_.erase(type);
        });
    self->syncFinishedConnection_ =
        connect(current, &matrix::Client::syncFinished, self, [self] { self->scheduleMemberIndexUpkeep(); });
}

std::optional<nlohmann::json> MatrixSocialService::readAccountData(const QString& type) const
{
    matrix::Client* current = client();
    if (const auto it = accountDataOverlay_.find(type); it != accountDataOverlay_.end())
        return it->second;
    if (!current || !current->isLogged())
        return std::nullopt;
    return current->rooms().accountData(type);
}

QCoro::Task<void> MatrixSocialService::mutateAccountData(QString type, AccountDataUpdate update)
{
    client();
    const SharedTask<void> tail = accountDataWriteChains_.value(type);
    // The step waits for the tail whatever its outcome, so a failed write never blocks the next one.
    const SharedTask<void> step(writeStep(type, std::move(update), generation_, tail));
    accountDataWriteChains_.insert(type, step);
    co_await step;
}

QCoro::Task<void> MatrixSocialService::writeStep(QString type, AccountDataUpdate update, quint64 generation,
    SharedTask<void> tail)
{
    const QPointer<MatrixSocialService> self(this);
    if (tail.isValid()) {
        try {
            co_await tail;
        } catch (...) {
            // The earlier write's caller heard of its failure.
        }
        tail = {};
    }
    if (!self || generation != generation_)
        throw SocialAccountChangedError();
    matrix::Client* current = signedInClient();
    if (!current)
        throw notSignedIn();
    const QString userId = current->userId();
    // The client may go (a closed window, a sign-out) while the read is out: the write then goes nowhere.
    const RunWatch watch = watchRun(current);
    const std::shared_ptr<matrix::Api> api = current->sharedApi();

    // The server's copy, not the overlay: another device may have written since this service last did.
    std::optional<nlohmann::json> stored;
    try {
        nlohmann::json content = co_await matrix::getAccountData(*api, userId, type);
        stored = std::move(content);
    } catch (const matrix::MatrixException& error) {
        if (error.status() != 404 && !error.is("M_NOT_FOUND"))
            throw;
    }
    if (!watch.holds())
        throw SocialAccountChangedError();

    nlohmann::ordered_json next = update(stored);
    co_await matrix::setAccountData(*api, userId, type, next);
    if (!self || generation != generation_)
        throw SocialAccountChangedError();
    if (userId != overlayUserId_)
        co_return;
    accountDataOverlay_[type] = nlohmann::json(next);
    noteAccountDataChange();
}

void MatrixSocialService::resetForNewAccount()
{
    ++generation_;
    accountDataOverlay_.clear();
    overlayUserId_ = followedClient_ ? followedClient_->userId() : QString();
    accountDataWriteChains_.clear();
    postReactors_.clear();
    lastHistoryRequestAt_.clear();
    feedWindowByRoom_.clear();
    keptFeedWindows_.clear();
    packedFeedWindows_.clear();
    keptFeedContext_.reset();
    silencedSocialRoomIds_.clear();
    failedSocialRoomJoins_.clear();
    profileCache_.clear();
    socialProfileCache_.clear();
    profileMergeStamps_.clear();
    memberIndex_.clear();
    peopleIndex_ = {};
    keptColleagues_.reset();
    noteAccountDataChange();
    profileLikers_.clear();
    republishedWallKeys_.clear();
    socialRoomCreation_ = {};
    isAutoSyncingPublicWall_ = false;
    lastPublicWallAutoSyncAt_.reset();
    lastPublicWallAutoSyncUserId_.reset();
    userMetadataSignature_.reset();
    publicWallAutoSyncFuture_ = {};
}

QString MatrixSocialService::isoNow() const
{
    return clock_().toIso8601String();
}

// -- preferences --

nlohmann::json MatrixSocialService::getPreference(const QString& key, const nlohmann::json& defaultValue) const
{
    if (!signedInClient())
        return defaultValue;
    const auto content = readAccountData(type(kPreferencesType));
    const nlohmann::json* value = memberOf(content, key.toUtf8().constData());
    if (!value || value->is_null())
        return defaultValue;
    return *value;
}

QCoro::Task<void> MatrixSocialService::savePreference(QString key, nlohmann::json value)
{
    if (!signedInClient())
        co_return;
    try {
        auto update = [key, value](const std::optional<nlohmann::json>& current) {
            nlohmann::ordered_json next = orderedCopy(current);
            next[pj::toStdString(key)] = value;
            return next;
        };
        auto writing = mutateAccountData(type(kPreferencesType), std::move(update));
        co_await std::move(writing);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ Error saving social preference: "_s << error.what();
    }
}

// -- own posts and bookmarks --

std::vector<PostDto> MatrixSocialService::upsertWithSlidingWindow(const std::vector<PostDto>& posts,
    const PostDto& post)
{
    std::vector<PostDto> list{post};
    for (const auto& stored : posts) {
        if (list.size() >= kPostWindow)
            break;
        if (stored.id != post.id)
            list.push_back(stored);
    }
    return list;
}

std::vector<PostDto> MatrixSocialService::readPostList(const QString& listType, const char* listKey) const
{
    const auto content = readAccountData(listType);
    const nlohmann::json* list = memberOf(content, listKey);
    if (!list)
        return {};
    return postsFromRawList(*list, clock_());
}

QCoro::Task<void> MatrixSocialService::rewritePostList(QString listType, const char* listKey,
    std::function<std::vector<PostDto>(std::vector<PostDto>)> change)
{
    const Clock clock = clock_;
    auto update = [listKey, change, clock](const std::optional<nlohmann::json>& current) {
        const MicroDateTime now = clock();
        std::vector<PostDto> posts;
        if (const nlohmann::json* list = memberOf(current, listKey))
            posts = postsFromRawList(*list, now);
        nlohmann::ordered_json written = nlohmann::ordered_json::array();
        for (const auto& post : change(std::move(posts)))
            written.push_back(post.toJson());
        nlohmann::ordered_json next;
        next[listKey] = std::move(written);
        next["updated_at"] = pj::toStdString(now.toIso8601String());
        return next;
    };
    auto writing = mutateAccountData(listType, std::move(update));
    co_await std::move(writing);
}

std::vector<PostDto> MatrixSocialService::loadPersonalPostsFromAccountData() const
{
    return readPostList(type(kMyPostsType), "posts");
}

QCoro::Task<void> MatrixSocialService::savePersonalPostToAccountData(PostDto post)
{
    auto change = [post](std::vector<PostDto> posts) { return upsertWithSlidingWindow(posts, post); };
    auto writing = rewritePostList(type(kMyPostsType), "posts", std::move(change));
    co_await std::move(writing);
    qDebug().noquote() << u"✅ Saved personal post to Account Data: "_s + post.id;
}

QCoro::Task<bool> MatrixSocialService::updatePersonalPostInAccountData(PostDto post)
{
    auto replaced = std::make_shared<bool>(false);
    auto change = [post, replaced](std::vector<PostDto> posts) {
        *replaced = false;
        for (auto& stored : posts) {
            if (stored.id == post.id) {
                stored = post;
                *replaced = true;
            }
        }
        return posts;
    };
    auto writing = rewritePostList(type(kMyPostsType), "posts", std::move(change));
    co_await std::move(writing);
    co_return *replaced;
}

QCoro::Task<void> MatrixSocialService::deletePersonalPostFromAccountData(QString postId)
{
    try {
        auto change = withoutPost(postId);
        auto writing = rewritePostList(type(kMyPostsType), "posts", std::move(change));
        co_await std::move(writing);
    } catch (const SocialDeletionException&) {
        throw;
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ Error deleting personal post from Account Data: "_s << error.what();
        throw SocialDeletionException(SocialDeletionErrorCode::networkError,
            u"Không thể đồng bộ việc xóa bài viết riêng tư lên Matrix."_s, std::current_exception());
    }
    qDebug().noquote() << u"✅ Deleted personal post from Account Data: "_s + postId;
}

std::vector<PostDto> MatrixSocialService::loadSavedPostsFromAccountData() const
{
    return readPostList(type(kSavedPostsType), "saved_posts");
}

QCoro::Task<void> MatrixSocialService::savePostToBookmarks(PostDto post)
{
    auto change = [post](std::vector<PostDto> posts) { return upsertWithSlidingWindow(posts, post); };
    auto writing = rewritePostList(type(kSavedPostsType), "saved_posts", std::move(change));
    co_await std::move(writing);
    qDebug().noquote() << u"🔖 Saved post to bookmarks: "_s + post.id;
}

QCoro::Task<void> MatrixSocialService::removePostFromBookmarks(QString postId)
{
    auto change = withoutPost(postId);
    auto writing = rewritePostList(type(kSavedPostsType), "saved_posts", std::move(change));
    co_await std::move(writing);
    qDebug().noquote() << u"🗑️ Removed post from bookmarks: "_s + postId;
}

// -- comments index --

std::vector<PostComment> MatrixSocialService::loadCommentsFromAccountData() const
{
    const auto content = readAccountData(type(kCommentsIndexType));
    const QStringList deleted = deletedIdsOf(content);
    std::vector<PostComment> comments = readableComments(content, clock_());
    std::erase_if(comments, [&deleted](const PostComment& comment) { return deleted.contains(comment.id); });
    return comments;
}

QSet<QString> MatrixSocialService::loadDeletedCommentIdsFromAccountData() const
{
    const QStringList ids = deletedIdsOf(readAccountData(type(kCommentsIndexType)));
    return QSet<QString>(ids.cbegin(), ids.cend());
}

QCoro::Task<void> MatrixSocialService::writeCommentsIndex(AccountDataUpdate buildPayload, const char* noteLine)
{
    const QString indexType = type(kCommentsIndexType);
    // Readers see the change at once, signed in or not.
    accountDataOverlay_[indexType] = nlohmann::json(buildPayload(readAccountData(indexType)));
    noteAccountDataChange();
    if (!signedInClient())
        co_return;
    try {
        auto writing = mutateAccountData(indexType, std::move(buildPayload));
        co_await std::move(writing);
    } catch (const std::exception& error) {
        qDebug().noquote() << QString::fromUtf8(noteLine) << error.what();
    }
}

QCoro::Task<void> MatrixSocialService::saveCommentToAccountData(PostComment comment)
{
    const Clock clock = clock_;
    auto buildPayload = [comment, clock](const std::optional<nlohmann::json>& current) {
        const MicroDateTime now = clock();
        std::vector<PostComment> comments{comment};
        for (auto& stored : readableComments(current, now)) {
            if (comments.size() >= kCommentsCap)
                break;
            if (stored.id != comment.id)
                comments.push_back(std::move(stored));
        }
        QStringList deleted;
        for (const QString& id : deletedIdsOf(current)) {
            if (id != comment.id && !deleted.contains(id))
                deleted.append(id);
        }
        return commentsIndex(comments, deleted.mid(0, kDeletedIdsCap), now.toIso8601String());
    };
    auto writing = writeCommentsIndex(std::move(buildPayload), "ℹ️ saveCommentToAccountData note: ");
    co_await std::move(writing);
}

QCoro::Task<void> MatrixSocialService::removeCommentFromAccountData(QString commentId)
{
    const Clock clock = clock_;
    auto buildPayload = [commentId, clock](const std::optional<nlohmann::json>& current) {
        const MicroDateTime now = clock();
        std::vector<PostComment> comments = readableComments(current, now);
        std::erase_if(comments, [&commentId](const PostComment& comment) { return comment.id == commentId; });
        QStringList deleted{commentId};
        for (const QString& id : deletedIdsOf(current)) {
            if (id != commentId)
                deleted.append(id);
        }
        return commentsIndex(comments, deleted.mid(0, kDeletedIdsCap), now.toIso8601String());
    };
    auto writing = writeCommentsIndex(std::move(buildPayload), "ℹ️ removeCommentFromAccountData note: ");
    co_await std::move(writing);
}

// -- read marks --

QStringList MatrixSocialService::loadReadNotificationIdsFromAccountData() const
{
    QStringList ids;
    const auto content = readAccountData(type(kReadNotificationsType));
    const nlohmann::json* stored = memberOf(content, "ids");
    if (!stored || !stored->is_array())
        return ids;
    for (const auto& entry : *stored) {
        const QString id = textOf(entry).trimmed();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

QCoro::Task<void> MatrixSocialService::markNotificationsReadInAccountData(QStringList ids)
{
    QStringList given;
    for (const QString& id : std::as_const(ids)) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty())
            given.append(trimmed);
    }
    if (given.isEmpty())
        co_return;
    QStringList marks = loadReadNotificationIdsFromAccountData();
    for (const QString& id : std::as_const(given)) {
        marks.removeOne(id);
        marks.append(id);
    }
    auto writing = saveReadNotificationIdsToAccountData(std::move(marks));
    co_await std::move(writing);
}

QCoro::Task<void> MatrixSocialService::saveReadNotificationIdsToAccountData(QStringList ids)
{
    if (!signedInClient())
        co_return;
    QStringList kept;
    for (const QString& id : std::as_const(ids)) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    if (kept.size() > kReadMarksCap)
        kept = kept.mid(kept.size() - kReadMarksCap);
    const QString updatedAt = isoNow();
    try {
        auto update = [kept, updatedAt](const std::optional<nlohmann::json>&) {
            nlohmann::ordered_json next;
            next["ids"] = pj::toJsonArray(kept);
            next["updated_at"] = pj::toStdString(updatedAt);
            return next;
        };
        auto writing = mutateAccountData(type(kReadNotificationsType), std::move(update));
        co_await std::move(writing);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"ℹ️ saveReadNotificationIdsToAccountData note: "_s << error.what();
    }
}

// -- follows and friends as stored --

std::map<QString, nlohmann::json> MatrixSocialService::getFollowingMap() const
{
    std::map<QString, nlohmann::json> following;
    const auto content = readAccountData(type(kFollowingType));
    const nlohmann::json* entries = memberOf(content, "following");
    if (!entries || !entries->is_object())
        return following;
    for (const auto& [userId, entry] : entries->items()) {
        if (entry.is_object())
            following.emplace(pj::toQString(userId), entry);
    }
    return following;
}

QStringList MatrixSocialService::getConnectedFriendIds() const
{
    QStringList friends;
    if (!signedInClient())
        return friends;
    // The content must outlive the pointer into it.
    const auto content = readAccountData(type(kFriendsType));
    const nlohmann::json* accepted = memberOf(content, "accepted_friends");
    if (!accepted || !accepted->is_array())
        return friends;
    for (const auto& entry : *accepted) {
        if (entry.is_string())
            friends.append(pj::toQString(entry.get<std::string>()));
    }
    return friends;
}

QStringList MatrixSocialService::getFollowingUserIds() const
{
    QStringList ids;
    for (const auto& [userId, entry] : getFollowingMap())
        ids.append(userId);
    return ids;
}

bool MatrixSocialService::isFollowingUser(const QString& rawUserId) const
{
    const QString userId = rawUserId.trimmed();
    if (userId.isEmpty())
        return false;
    return getFollowingMap().contains(userId) || getConnectedFriendIds().contains(userId);
}

} // namespace zv
