// Posts and stories: published into the room of their audience (private ones stay in the own posts of account
// data), edited by m.replace, deleted and taken down by redaction.
#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_feed_tables.h"
#include "core/matrix/social/stored_posts.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_authoring.h"
#include "core/matrix/social_service/social_service_util.h"
#include "core/services/app_log_service.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using socialservice::errorText;
using socialservice::note;
using Code = SocialDeletionErrorCode;

const QString& kNotSignedIn = socialservice::kNotSignedInMessage;
const QString& kPostingRestricted = socialservice::kPostingRestrictedMessage;
const QString kStoryRestricted = u"Tài khoản của bạn hiện đang bị hạn chế quyền đăng Tin 24h trên Mạng xã hội nội bộ "
                                 u"bởi Quản trị viên Hệ thống."_s;
const QString kOthersPost = u"Bạn không có quyền xóa bài viết của người khác."_s;
const QString kTakedownReason = u"Quản trị viên gỡ trực tiếp từ Bảng tin"_s;

// A well-formed Matrix user id: "@", a localpart, ":" and a server name.
bool isWellFormedUserId(const QString& id)
{
    const qsizetype colon = id.indexOf(u':');
    return id.startsWith(u'@') && colon > 1 && colon < id.size() - 1 && !id.contains(u' ');
}

// The event id the server gave, or the refusal `message` (with the failure as its cause).
QCoro::Task<QString> sendOrRefuse(QPointer<matrix::Client> client, QString roomId, QString type,
    nlohmann::ordered_json content, QString message)
{
    QString eventId;
    try {
        if (client) {
            auto sending = client->sender().sendWithoutEcho(roomId, type, std::move(content));
            eventId = co_await std::move(sending);
        }
    } catch (...) {
        note(u"⚠️ "_s + type + u" send into "_s + roomId + u" failed: "_s + errorText(std::current_exception()));
        throw SocialDeletionException(Code::networkError, message, std::current_exception());
    }
    if (eventId.isEmpty())
        throw SocialDeletionException(Code::networkError, message);
    co_return eventId;
}

} // namespace

QCoro::Task<QString> socialservice::redactOwnEvent(QPointer<matrix::Client> client, QString roomId, QString eventId,
    QString reason, QString othersMessage, QString serverPrefix, QString otherPrefix)
{
    try {
        if (!client)
            throw SocialDeletionException(Code::unauthenticated, kNotSignedIn);
        const QString userId = client->userId();
        std::optional<matrix::Event> event;
        try {
            auto fetching = client->getEventById(roomId, eventId);
            event = co_await std::move(fetching);
        } catch (...) {
            // The server judges the redaction.
        }
        if (event && !event->sender().isEmpty() && event->sender() != userId)
            throw SocialDeletionException(Code::forbidden, othersMessage);
        if (!client)
            throw SocialDeletionException(Code::unauthenticated, kNotSignedIn);
        auto redacting = client->sender().redact(roomId, eventId, reason);
        co_return co_await std::move(redacting);
    } catch (...) {
        throw deletionFailure(std::current_exception(), serverPrefix, otherPrefix);
    }
}

QCoro::Task<std::pair<QString, std::optional<QString>>> MatrixSocialService::authorIdentity(matrix::Client* client,
    std::shared_ptr<matrix::Room> room, bool withCache)
{
    const QPointer<matrix::Client> guard(client);
    const QString userId = client->userId();
    std::optional<MatrixProfile> profile;
    try {
        auto reading = profileLookup().getCurrentUserProfile();
        profile = co_await std::move(reading);
    } catch (...) {
        // The cached names below stand in.
    }
    std::optional<matrix::Member> member;
    if (withCache && room)
        member = room->member(userId);

    std::optional<QString> name = profile ? profile->displayName : std::nullopt;
    if (withCache && !name)
        name = getCachedDisplayName(userId);
    if (withCache && !name && member)
        name = member->displayName();
    const QString trimmed = name ? name->trimmed() : QString();
    QString authorName;
    if (!trimmed.isEmpty() && trimmed != u"Tôi"_s && !DisplayNameSanitizer::isRawOrInvalid(trimmed))
        authorName = trimmed;
    else
        authorName = DisplayNameSanitizer::cleanMatrixId(userId, DisplayNameSanitizer::defaultUserName());

    std::optional<QString> avatar = profile ? profile->avatarUrl : std::nullopt;
    if (avatar && avatar->isEmpty())
        avatar.reset();
    if (withCache && !avatar)
        avatar = getCachedAvatarUrl(userId);
    if (withCache && !avatar && member && !member->avatarUrl().isEmpty())
        avatar = profileLookup().mxcToNullableHttpUrl(member->avatarUrl());
    co_return std::pair{authorName, avatar};
}

QCoro::Task<QString> MatrixSocialService::publishPost(NewPost post)
{
    matrix::Client* current = signedInClient();
    if (!current)
        throw SocialDeletionException(Code::unauthenticated, kNotSignedIn);
    const QPointer<matrix::Client> guard(current);
    const QString userId = current->userId();
    const MicroDateTime createdAt = clock_();
    if (globalBannedSocialUsers().contains(userId))
        throw SocialDeletionException(Code::forbidden, kPostingRestricted);

    auto identifying = authorIdentity(current, nullptr, false);
    const auto identity = co_await std::move(identifying);
    if (!guard)
        throw SocialDeletionException(Code::unauthenticated, kNotSignedIn);
    const QString bio = getUserBio(userId);
    const QString cover = getCoverUrl(userId);

    if (post.mediaTypes.isEmpty()) {
        for (qsizetype i = 0; i < post.mediaUrls.size(); ++i)
            post.mediaTypes.append(u"image"_s);
    }
    socialformats::PostContentInput input;
    input.authorAvatarUrl = identity.second;
    input.authorMatrixId = userId;
    input.authorDisplayName = identity.first;
    input.content = post.content;
    input.createdAt = createdAt;
    input.eventData = post.eventData;
    input.hashtags = post.hashtags;
    input.location = post.location;
    input.mediaTypes = post.mediaTypes;
    input.mediaUrls = post.mediaUrls;
    input.mentions = post.mentions;
    input.pollData = post.pollData;
    input.visibility = post.visibility;
    if (!bio.trimmed().isEmpty())
        input.authorBio = bio;
    if (!cover.trimmed().isEmpty())
        input.authorCoverUrl = cover;
    input.feeling = post.feeling;
    input.fileAttachments = post.fileAttachments;

    const QString targetRoomId = post.targetRoomId.value_or(QString()).trimmed();
    const bool isPrivate = post.visibility == PostVisibility::PRIVATE || post.visibility == PostVisibility::ONLY_ME;
    QString postId;
    std::optional<QString> storedRoomId;
    bool keepCopy = false;

    if (!targetRoomId.isEmpty()) {
        const auto room = current->room(targetRoomId);
        if (!room)
            throw SocialDeletionException(Code::roomNotFound, u"Không tìm thấy phòng nhóm hoặc Trang Matrix để đăng bài."_s);
        if (!canUserPostToSocialWall(targetRoomId))
            throw SocialDeletionException(Code::forbidden,
                u"Trang / Tường nhóm này đang ở chế độ Kênh thông báo: Chỉ Quản trị viên hoặc Biên tập viên mới có "
                u"quyền đăng bài."_s);
        const QString givenName = post.targetGroupName.value_or(QString()).trimmed();
        auto preparing = ensureRoomEncryption(room);
        co_await std::move(preparing);
        input.visibility = PostVisibility::PUBLIC;
        input.groupId = targetRoomId;
        input.groupName = givenName.isEmpty() ? room->displayName() : givenName;
        auto sending = sendOrRefuse(guard, targetRoomId, QString::fromLatin1(socialformats::kPostEventType),
            socialformats::buildPurePostContent(input), u"Máy chủ Matrix không xác nhận bài viết."_s);
        postId = co_await std::move(sending);
    } else if (isPrivate) {
        postId = socialservice::localContentId(u"post"_s, socialformats::integerTime(createdAt), userId);
        keepCopy = true;
    } else {
        const bool toPublicWall = post.visibility == PostVisibility::PUBLIC;
        auto finding = ensureMySocialRoom(toPublicWall ? u"public"_s : u"friends"_s, true);
        const auto room = co_await std::move(finding);
        if (!room || !guard)
            throw SocialDeletionException(Code::roomNotFound,
                u"Không thể kết nối hoặc khởi tạo phân vùng Bảng tin Matrix. Bài viết chưa được đăng."_s);
        if (!toPublicWall) {
            const QStringList friends = getConnectedFriendIds();
            for (const QString& friendId : friends) {
                if (!guard)
                    break;
                const auto member = room->member(friendId);
                if (!member) {
                    // Not in the room's local state: counted as a member for this post, looked up meanwhile.
                    if (isWellFormedUserId(friendId))
                        fetchMemberInBackground(room->id(), friendId);
                    continue;
                }
                if (member->membership() == matrix::Membership::Join
                    || member->membership() == matrix::Membership::Invite)
                    continue;
                try {
                    auto inviting = matrix::inviteUser(guard->api(), room->id(), friendId);
                    co_await std::move(inviting);
                } catch (...) {
                    note(u"⚠️ friends wall invitation of "_s + friendId + u" failed: "_s
                        + errorText(std::current_exception()));
                }
            }
        }
        auto preparing = ensureRoomEncryption(room);
        co_await std::move(preparing);
        auto sending = sendOrRefuse(guard, room->id(), QString::fromLatin1(socialformats::kPostEventType),
            socialformats::buildPurePostContent(input),
            u"Máy chủ Matrix không xác nhận bài viết. Bài viết chưa được đăng."_s);
        postId = co_await std::move(sending);
        storedRoomId = room->id();
        keepCopy = toPublicWall;
    }

    if (keepCopy) {
        PostDto copy;
        copy.id = postId;
        copy.roomId = storedRoomId;
        copy.content = post.content;
        copy.mediaUrls = post.mediaUrls;
        copy.mediaTypes = post.mediaTypes;
        copy.fileAttachments = post.fileAttachments;
        copy.visibility = post.visibility;
        copy.viewsCount = 1;
        copy.hashtags = post.hashtags;
        copy.mentions = post.mentions;
        copy.location = post.location;
        copy.createdAt = createdAt;
        copy.updatedAt = createdAt;
        copy.author.id = userId;
        copy.author.matrixId = userId;
        copy.author.displayName = identity.first;
        copy.author.avatarUrl = identity.second;
        copy.author.isVerified = true;
        copy.pollData = post.pollData;
        copy.eventData = post.eventData;
        if (isPrivate) {
            // Account data is the only home of a private post: a failed write is a failed post.
            auto saving = savePersonalPostToAccountData(std::move(copy));
            co_await std::move(saving);
        } else {
            // The post is on the wall already; the copy only speeds up the own list.
            try {
                auto saving = savePersonalPostToAccountData(std::move(copy));
                co_await std::move(saving);
            } catch (...) {
                note(u"⚠️ own post copy of "_s + postId + u" not stored: "_s + errorText(std::current_exception()));
            }
        }
    }
    co_return postId;
}

QCoro::Task<void> MatrixSocialService::editPublicPost(QString postId, QString roomId, PostDto edited)
{
    matrix::Client* current = signedInClient();
    if (!current)
        throw SocialDeletionException(Code::unauthenticated, kNotSignedIn);
    const QPointer<matrix::Client> guard(current);
    const QString userId = current->userId();
    if (globalBannedSocialUsers().contains(userId))
        throw SocialDeletionException(Code::forbidden, kPostingRestricted);
    if (!postId.startsWith(u'$'))
        throw SocialDeletionException(Code::eventNotFound, u"Bài viết công khai không có Matrix event ID hợp lệ."_s);
    const auto room = current->room(roomId);
    if (!room)
        throw SocialDeletionException(Code::roomNotFound, u"Không tìm thấy Bảng tin chứa bài viết."_s);

    std::optional<nlohmann::json> editedNested;
    try {
        auto fetching = current->getEventById(roomId, postId);
        const auto event = co_await std::move(fetching);
        if (event && event->sender() != userId)
            throw SocialDeletionException(Code::forbidden, u"Bạn chỉ có thể chỉnh sửa bài viết của chính mình."_s);
        if (event) {
            if (const auto* nested = socialfeed::objectMember(event->content(), socialformats::kPostKey))
                editedNested = *nested;
        }
    } catch (const SocialDeletionException&) {
        throw;
    } catch (...) {
        // Not fetched: the edit goes ahead from an empty nested map.
    }
    if (!guard)
        throw SocialDeletionException(Code::unauthenticated, kNotSignedIn);
    auto preparing = ensureRoomEncryption(room);
    co_await std::move(preparing);

    socialformats::PostContentInput input;
    input.authorAvatarUrl = edited.author.avatarUrl;
    input.authorMatrixId = edited.author.matrixId.isEmpty() ? userId : edited.author.matrixId;
    const QString name = edited.author.displayName.value_or(QString()).trimmed();
    input.authorDisplayName = name.isEmpty() ? DisplayNameSanitizer::defaultUserName() : name;
    input.content = edited.content;
    input.createdAt = edited.createdAt;
    input.eventData = edited.eventData;
    input.hashtags = edited.hashtags;
    input.location = edited.location;
    input.mediaTypes = edited.mediaTypes;
    input.mediaUrls = edited.mediaUrls;
    input.mentions = edited.mentions;
    input.pollData = edited.pollData;
    input.visibility = edited.visibility;
    input.fileAttachments = edited.fileAttachments;
    input.groupId = edited.groupId;
    input.groupName = edited.groupName;
    nlohmann::ordered_json newContent = socialformats::buildPurePostContent(input);
    newContent["updated_at"] = isoNow().toStdString();
    auto sending = sendOrRefuse(guard, roomId, QString::fromLatin1(socialformats::kPostEventType),
        socialformats::buildPostEditContent(newContent, editedNested, postId),
        u"Máy chủ Matrix không xác nhận việc cập nhật bài viết."_s);
    co_await std::move(sending);
}

QCoro::Task<SocialDeletionResult> MatrixSocialService::deletePost(QString authorId, QString postId,
    std::optional<QString> roomId)
{
    matrix::Client* current = signedInClient();
    if (!current)
        throw SocialDeletionException(Code::unauthenticated, kNotSignedIn);
    const QPointer<matrix::Client> guard(current);
    const QString userId = current->userId();
    if (!authorId.isEmpty() && authorId != userId)
        throw SocialDeletionException(Code::forbidden, kOthersPost);
    if (!postId.startsWith(u'$')) {
        auto removing = deletePersonalPostFromAccountData(postId);
        co_await std::move(removing);
        co_return SocialDeletionResult{};
    }
    auto resolving = resolveSocialActionRoom(postId, roomId, false);
    const auto room = co_await std::move(resolving);
    if (!room || !guard)
        throw SocialDeletionException(Code::roomNotFound, u"Không tìm thấy phòng Matrix chứa bài viết để xóa."_s);
    const QString inRoom = room->id();

    auto redacting = socialservice::redactOwnEvent(guard, inRoom, postId,
        QString::fromLatin1(socialformats::kDeletedByAuthor), kOthersPost, u"Máy chủ Matrix từ chối xóa bài viết: "_s,
        u"Không thể xóa bài viết trên Matrix: "_s);
    const QString redactionId = co_await std::move(redacting);
    // The post is gone from its room: a stale copy in the own posts is not a failed deletion.
    try {
        auto removing = deletePersonalPostFromAccountData(postId);
        co_await std::move(removing);
    } catch (...) {
        note(u"⚠️ deleted post "_s + postId + u" stays in the own posts: "_s + errorText(std::current_exception()));
    }
    co_return SocialDeletionResult{redactionId};
}

QCoro::Task<QString> MatrixSocialService::publishStory(std::optional<QString> caption, QString mediaUrl)
{
    matrix::Client* current = signedInClient();
    if (!current)
        throw SocialDeletionException(Code::unauthenticated, kNotSignedIn);
    const QPointer<matrix::Client> guard(current);
    const QString userId = current->userId();
    if (globalBannedSocialUsers().contains(userId))
        throw SocialDeletionException(Code::forbidden, kStoryRestricted);

    auto finding = ensureMySocialRoom(u"story"_s, true);
    auto room = co_await std::move(finding);
    if (!room && guard) {
        auto fallback = ensureMySocialRoom(u"public"_s, true);
        room = co_await std::move(fallback);
    }
    if (!room || !guard)
        throw SocialDeletionException(Code::roomNotFound,
            u"Không thể kết nối hoặc khởi tạo phòng Tin 24h Matrix. Story chưa được đăng."_s);
    auto preparing = ensureRoomEncryption(room);
    co_await std::move(preparing);
    const MicroDateTime createdAt = clock_();
    if (globalBannedSocialUsers().contains(userId))
        throw SocialDeletionException(Code::forbidden, kPostingRestricted);
    if (!guard)
        throw SocialDeletionException(Code::unauthenticated, kNotSignedIn);

    std::optional<MatrixProfile> profile;
    try {
        auto reading = profileLookup().getCurrentUserProfile();
        profile = co_await std::move(reading);
    } catch (...) {
        // The id's localpart names the author.
    }
    if (!guard)
        throw SocialDeletionException(Code::unauthenticated, kNotSignedIn);
    const QString displayName = profile && profile->displayName ? profile->displayName->trimmed() : QString();

    socialformats::StoryContentInput input;
    input.authorAvatarUrl = profile ? profile->avatarUrl : std::nullopt;
    input.authorMatrixId = userId;
    input.authorDisplayName = displayName.isEmpty() ? userId.section(u':', 0, 0).remove(u'@') : displayName;
    input.caption = caption;
    input.createdAt = createdAt;
    if (isVideoMediaUrl(mediaUrl))
        input.mediaType = u"m.video"_s;
    else if (mediaUrl.startsWith(u"gradient:"_s))
        input.mediaType = u"m.text"_s;
    else
        input.mediaType = u"m.image"_s;
    input.mediaUrl = mediaUrl;
    auto sending = sendOrRefuse(guard, room->id(), QString::fromLatin1(socialformats::kStoryEventType),
        socialformats::buildPureStoryContent(input), u"Máy chủ Matrix không xác nhận Story. Story chưa được đăng."_s);
    const QString eventId = co_await std::move(sending);
    AppLogService::info(u"Đã đăng Story lên Matrix: "_s + eventId, u"MATRIX_SOCIAL"_s);
    co_return eventId;
}

QCoro::Task<void> MatrixSocialService::redactInSocialRooms(matrix::Client* client, QString eventId, QString reason,
    bool onlyOwn)
{
    const QPointer<matrix::Client> guard(client);
    auto collecting = collectJoinedSocialRooms(client);
    const auto rooms = co_await std::move(collecting);
    for (const auto& room : rooms) {
        if (!guard)
            co_return;
        try {
            auto fetching = guard->getEventById(room->id(), eventId);
            const auto event = co_await std::move(fetching);
            if (!event || !guard || (onlyOwn && event->sender() != guard->userId()))
                continue;
            auto redacting = guard->sender().redact(room->id(), eventId, reason);
            co_await std::move(redacting);
        } catch (...) {
            note(u"⚠️ redaction of "_s + eventId + u" in "_s + room->id() + u" failed: "_s
                + errorText(std::current_exception()));
        }
    }
}

QCoro::Task<void> MatrixSocialService::deleteStory(std::optional<QString> authorId, QString storyId)
{
    matrix::Client* current = signedInClient();
    if (!current)
        co_return;
    const QString userId = current->userId();
    if (authorId && !authorId->isEmpty() && *authorId != userId)
        throw SocialDeletionException(Code::forbidden, u"Bạn chỉ có thể xóa Tin 24h của chính mình."_s);
    auto hiding = removeCommentFromAccountData(storyId);
    co_await std::move(hiding);
    if (!storyId.startsWith(u'$'))
        co_return;
    matrix::Client* still = signedInClient();
    if (!still || still != current)
        co_return;
    // Only the user's own story event: the id alone must not let anyone's story in a shared room go.
    auto redacting = redactInSocialRooms(still, storyId, QString::fromLatin1(socialformats::kStoryDeletedByAuthor), true);
    co_await std::move(redacting);
}

QCoro::Task<void> MatrixSocialService::adminForceTakedownContent(std::optional<QString> roomId, QString targetId)
{
    const QString id = targetId.trimmed();
    if (id.isEmpty())
        co_return;
    matrix::Client* current = signedInClient();
    if (!current || !isAuthorizedSocialAdmin(current->userId()))
        co_return;
    const QPointer<matrix::Client> guard(current);
    nlohmann::json payload = {{"target_id", id.toStdString()}, {"item_type", "POST"}};
    if (roomId && !roomId->trimmed().isEmpty())
        payload["room_id"] = roomId->trimmed().toStdString();
    payload["reason"] = kTakedownReason.toStdString();
    auto publishing = publishAdminGovernanceAction(u"takedown"_s, std::move(payload),
        u"Gỡ POST ("_s + id + u") của người dùng • Lý do: "_s + kTakedownReason);
    co_await std::move(publishing);
    if (!guard || !id.startsWith(u'$'))
        co_return;
    auto redacting = redactInSocialRooms(guard, id, QString::fromUtf8(socialformats::kAdminTakedown), false);
    co_await std::move(redacting);
}

} // namespace zv
