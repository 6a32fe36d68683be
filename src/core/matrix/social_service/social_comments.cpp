// Comments and replies: threaded under their post in the room that holds it, kept in the comments index, copied
// into the writer's own public wall, edited by m.replace and deleted by redaction.
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_feed_tables.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_authoring.h"
#include "core/matrix/social_service/social_service_util.h"
#include "platform/matrix/api/event_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"

#include <QPointer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using socialservice::errorText;
using socialservice::note;
using Code = SocialDeletionErrorCode;

const QString kOthersComment = u"Bạn không có quyền xóa bình luận của người khác."_s;

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// The sender of the event as the author of what it answers: a found event names it, a missing one names
// nobody, a failed fetch leaves `known` as it was.
QCoro::Task<std::optional<QString>> senderOf(QPointer<matrix::Client> client, QString roomId, QString eventId,
    std::optional<QString> known)
{
    if (!client)
        co_return known;
    try {
        auto fetching = client->getEventById(roomId, eventId);
        const auto event = co_await std::move(fetching);
        if (!event)
            co_return std::nullopt;
        co_return nonEmpty(event->sender());
    } catch (...) {
        co_return known;
    }
}

// A transaction id of the raw comment sends: unique per send, with the type's hash.
QString rawCommentTransactionId(const QString& type)
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    return u"qvr_cmt_"_s + QString::number(micros) + u'_' + QString::number(socialservice::stableTextHash(type))
        + u'_' + matrix::Client::newTransactionId();
}

} // namespace

QCoro::Task<std::optional<QString>> MatrixSocialService::addComment(QString postId,
    std::optional<QString> replyToCommentId, std::optional<QString> roomId, QString content, CommentOptions options)
{
    matrix::Client* current = signedInClient();
    if (!current)
        co_return std::nullopt;
    const QPointer<matrix::Client> guard(current);
    const QString userId = current->userId();
    const MicroDateTime createdAt = clock_();
    if (globalBannedSocialUsers().contains(userId))
        throw SocialDeletionException(Code::forbidden, socialservice::kPostingRestrictedMessage);

    // A local post lives only in account data: its comments do too. An event found in no room is not
    // commented somewhere else.
    std::shared_ptr<matrix::Room> room;
    if (postId.startsWith(u'$')) {
        auto resolving = resolveSocialActionRoom(postId, roomId, true);
        room = co_await std::move(resolving);
        if (!room || !guard)
            throw SocialDeletionException(Code::roomNotFound, u"Không tìm thấy Bảng tin chứa bài viết."_s);
    }
    auto identifying = authorIdentity(current, room, true);
    const auto identity = co_await std::move(identifying);
    if (!guard)
        co_return std::nullopt;

    PostComment record;
    record.postId = postId;
    record.authorId = userId;
    record.authorName = identity.first;
    record.authorAvatar = identity.second;
    record.content = content;
    record.imageUrl = options.imageUrl;
    record.replyToAuthorName = options.replyToAuthorName;
    record.replyToCommentId = replyToCommentId;
    record.createdAt = createdAt;
    const QString localId = socialservice::localContentId(u"cmt"_s, socialformats::integerTime(createdAt), userId);

    if (!room) {
        record.id = localId;
        auto saving = saveCommentToAccountData(record);
        co_await std::move(saving);
        co_return localId;
    }
    const QString inRoom = room->id();
    if (!canUserCommentOnSocialWall(inRoom))
        throw SocialDeletionException(Code::forbidden,
            u"Trang / Tường nhóm này đã khóa tính năng bình luận đối với thành viên thường."_s);
    auto preparing = ensureRoomEncryption(room);
    co_await std::move(preparing);

    std::optional<QString> postAuthor = nonEmpty(options.postAuthorId);
    if (!postAuthor) {
        auto asking = senderOf(guard, inRoom, postId, postAuthor);
        postAuthor = co_await std::move(asking);
    }
    std::optional<QString> replyAuthor = nonEmpty(options.replyToAuthorId);
    if (!replyAuthor && replyToCommentId && replyToCommentId->startsWith(u'$')) {
        auto asking = senderOf(guard, inRoom, *replyToCommentId, replyAuthor);
        replyAuthor = co_await std::move(asking);
    }
    if (!guard)
        co_return std::nullopt;
    const QStringList mentionIds = resolveMentionedUserIdsFromText(content, options.mentions, inRoom);

    socialformats::CommentContentInput input;
    input.authorAvatarUrl = identity.second;
    input.authorMatrixId = userId;
    input.authorDisplayName = identity.first;
    input.createdAt = createdAt;
    input.imageUrl = options.imageUrl;
    input.postId = postId;
    input.replyToAuthorName = options.replyToAuthorName;
    input.replyToCommentId = replyToCommentId;
    input.content = content;
    input.mentions = mentionIds;
    input.postAuthorId = postAuthor;
    input.replyToAuthorId = replyAuthor;
    const nlohmann::ordered_json eventContent = socialformats::buildPureCommentContent(input);

    const QString commentType = QString::fromLatin1(socialformats::kCommentEventType);
    const QString messageType = u"m.room.message"_s;
    const bool encrypted = room->isEncrypted();
    const bool mayComment = room->canSend(commentType);
    QString eventId;
    const auto attempt = [&](const QString& type, bool raw) -> QCoro::Task<void> {
        if (!eventId.isEmpty() || !guard)
            co_return;
        try {
            if (raw) {
                auto sending = matrix::sendEvent(guard->api(), inRoom, type, rawCommentTransactionId(type),
                    eventContent);
                eventId = co_await std::move(sending);
            } else {
                auto sending = guard->sender().sendWithoutEcho(inRoom, type, eventContent);
                eventId = co_await std::move(sending);
            }
        } catch (...) {
            note(u"⚠️ comment send as "_s + type + u" into "_s + inRoom + u" failed: "_s
                + errorText(std::current_exception()));
        }
    };
    if (mayComment || encrypted) {
        auto trying = attempt(commentType, false);
        co_await std::move(trying);
    }
    if (room->canSend(messageType) || !encrypted) {
        auto trying = attempt(messageType, false);
        co_await std::move(trying);
    }
    if (!encrypted) {
        if (mayComment) {
            auto trying = attempt(commentType, true);
            co_await std::move(trying);
        }
        auto message = attempt(messageType, true);
        co_await std::move(message);
        auto again = attempt(commentType, true);
        co_await std::move(again);
    }
    if (eventId.isEmpty() || !guard)
        throw SocialDeletionException(Code::networkError, u"Máy chủ Matrix không xác nhận bình luận."_s);

    record.id = eventId;
    auto saving = saveCommentToAccountData(record);
    co_await std::move(saving);

    // The copy in the own public wall is world-readable: only what was public where it was written goes there.
    const auto partition = room->state(u"app.social.partition"_s);
    const bool friendsWall = partition && socialfeed::textValue(partition->content(), "partition") == u"friends"_s;
    if (!friendsWall && !encrypted && room->joinRule() == u"public"_s)
        runQuietly(mirrorComment(eventContent, postId, eventId, inRoom));
    note(u"✅ Added Vira Rizuda Comment: "_s + eventId + u" to post "_s + postId + u" in room "_s + inRoom);
    co_return eventId;
}

QCoro::Task<void> MatrixSocialService::mirrorComment(nlohmann::ordered_json content, QString postId,
    QString commentId, QString fromRoomId)
{
    const QPointer<MatrixSocialService> self(this);
    try {
        auto finding = ensureMySocialRoom(u"public"_s, false);
        const auto wall = co_await std::move(finding);
        if (!self || !wall || wall->membership() != matrix::Membership::Join || wall->id() == fromRoomId)
            co_return;
        auto preparing = ensureRoomEncryption(wall);
        co_await std::move(preparing);
        matrix::Client* current = self ? self->signedInClient() : nullptr;
        if (!current)
            co_return;
        // The thread relation points into the other room, which the homeserver refuses ("Relations must be in
        // the same room"); the copy names its post and comment by id instead.
        content.erase("m.relates_to");
        auto sending = current->sender().sendWithoutEcho(wall->id(), QString::fromLatin1(socialformats::kCommentEventType),
            socialformats::buildMirrorCommentContent(std::move(content), postId, commentId));
        co_await std::move(sending);
    } catch (...) {
        socialservice::note(u"⚠️ comment copy into the own wall failed: "_s + errorText(std::current_exception()));
    }
}

QCoro::Task<void> MatrixSocialService::editComment(QString postId, std::optional<QString> roomId, PostComment edited)
{
    auto saving = saveCommentToAccountData(edited);
    co_await std::move(saving);
    matrix::Client* current = signedInClient();
    if (!current || !edited.id.startsWith(u'$'))
        co_return;
    const QPointer<matrix::Client> guard(current);
    try {
        auto resolving = resolveSocialActionRoom(edited.id, roomId, false);
        const auto room = co_await std::move(resolving);
        if (!room || !guard)
            co_return;
        auto preparing = ensureRoomEncryption(room);
        co_await std::move(preparing);
        socialformats::CommentContentInput input;
        input.authorAvatarUrl = edited.authorAvatar;
        input.authorMatrixId = edited.authorId;
        input.authorDisplayName = edited.authorName;
        input.createdAt = edited.createdAt;
        input.imageUrl = edited.imageUrl;
        input.postId = postId;
        input.replyToAuthorName = edited.replyToAuthorName;
        input.replyToCommentId = edited.replyToCommentId;
        input.content = edited.content;
        if (!guard)
            co_return;
        auto sending = guard->sender().sendWithoutEcho(room->id(), QString::fromLatin1(socialformats::kCommentEventType),
            socialformats::buildCommentEditContent(socialformats::buildPureCommentContent(input), edited.id));
        co_await std::move(sending);
    } catch (...) {
        note(u"⚠️ comment edit of "_s + edited.id + u" failed: "_s + errorText(std::current_exception()));
    }
}

QCoro::Task<SocialDeletionResult> MatrixSocialService::deleteComment(QString authorId, QString commentId,
    std::optional<QString> roomId)
{
    matrix::Client* current = signedInClient();
    if (!current)
        throw SocialDeletionException(Code::unauthenticated, socialservice::kNotSignedInMessage);
    const QPointer<matrix::Client> guard(current);
    const QString userId = current->userId();
    if (!authorId.isEmpty() && authorId != userId)
        throw SocialDeletionException(Code::forbidden, kOthersComment);
    if (!commentId.startsWith(u'$')) {
        auto removing = removeCommentFromAccountData(commentId);
        co_await std::move(removing);
        co_return SocialDeletionResult{};
    }
    auto resolving = resolveSocialActionRoom(commentId, roomId, false);
    const auto room = co_await std::move(resolving);
    if (!room || !guard) {
        auto removing = removeCommentFromAccountData(commentId);
        co_await std::move(removing);
        throw SocialDeletionException(Code::roomNotFound, u"Không tìm thấy phòng Matrix chứa bình luận để xóa."_s);
    }
    const QString inRoom = room->id();
    auto redacting = socialservice::redactOwnEvent(guard, inRoom, commentId,
        QString::fromLatin1(socialformats::kDeletedByAuthor), kOthersComment,
        u"Máy chủ Matrix từ chối xóa bình luận: "_s, u"Không thể xóa bình luận trên Matrix: "_s);
    const QString redactionId = co_await std::move(redacting);
    auto removing = removeCommentFromAccountData(commentId);
    co_await std::move(removing);
    note(u"🧹 Redacted comment "_s + commentId + u" from room "_s + inRoom);
    co_return SocialDeletionResult{redactionId};
}

} // namespace zv
