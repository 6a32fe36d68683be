// Emotions, survey votes and event answers: annotations on the target event in the room that holds it, taken
// back by redacting the user's own annotation.
#include "core/matrix/social/social_event_formats.h"
#include "core/matrix/social/social_event_rules.h"
#include "core/matrix/social/social_feed_tables.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_feed_sources.h"
#include "core/matrix/social_service/social_service_util.h"
#include "core/utils/optional_text.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"
#include "platform/matrix/timeline/timeline.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using socialservice::errorText;
using socialservice::note;

// How many of a room's newest stored events an action reads for the user's earlier annotations.
constexpr int kLoadedTimelineEvents = 150;

} // namespace

QCoro::Task<std::vector<matrix::Event>> MatrixSocialService::ownAnnotationsOn(matrix::Client* client, QString roomId,
    QString targetEventId)
{
    std::vector<matrix::Event> own;
    const QPointer<matrix::Client> guard(client);
    auto opening = client->openTimeline(roomId, {}, kLoadedTimelineEvents);
    const auto timeline = co_await std::move(opening);
    if (!guard || !timeline)
        co_return own;
    const QString userId = guard->userId();
    for (const matrix::Event& event : timeline->events()) {
        if (event.type() != u"m.reaction"_s || event.sender() != userId || event.isRedacted()
            || !event.id().startsWith(u'$'))
            continue;
        const nlohmann::json* relation = socialfeed::objectMember(event.content(), "m.relates_to");
        if (relation && socialfeed::textValue(*relation, "event_id") == targetEventId)
            own.push_back(event);
    }
    co_return own;
}

QCoro::Task<std::shared_ptr<matrix::Room>> MatrixSocialService::preparedActionRoom(QString targetEventId,
    std::optional<QString> roomId)
{
    matrix::Client* current = signedInClient();
    if (!current || !targetEventId.startsWith(u'$'))
        co_return std::shared_ptr<matrix::Room>();
    const QPointer<matrix::Client> guard(current);
    auto resolving = resolveSocialActionRoom(targetEventId, roomId, false);
    const auto room = co_await std::move(resolving);
    if (!room || !guard)
        co_return std::shared_ptr<matrix::Room>();
    auto preparing = ensureRoomEncryption(room);
    co_await std::move(preparing);
    if (!guard)
        co_return std::shared_ptr<matrix::Room>();
    co_return room;
}

QCoro::Task<void> MatrixSocialService::sendReaction(QString key, QString targetEventId, std::optional<QString> roomId,
    bool isRemove, std::optional<QString> targetAuthorIdHint, std::optional<QString> rootPostIdHint,
    std::optional<QString> commentIdHint)
{
    const QPointer<matrix::Client> guard(signedInClient());
    auto preparing = preparedActionRoom(targetEventId, roomId);
    const auto room = co_await std::move(preparing);
    if (!room || !guard)
        co_return;
    const QString inRoom = room->id();

    if (isRemove) {
        try {
            auto reading = ownAnnotationsOn(guard, inRoom, targetEventId);
            const auto own = co_await std::move(reading);
            for (const matrix::Event& reaction : own) {
                const QString given = reaction.annotationKey();
                if (isControlReactionKey(given))
                    continue;
                if (guard) {
                    auto redacting = guard->sender().redact(inRoom, reaction.id(), QString::fromLatin1(socialformats::kUnreacted));
                    co_await std::move(redacting);
                }
                break;
            }
        } catch (...) {
            note(u"⚠️ Error redacting reaction: "_s + errorText(std::current_exception()));
        }
        co_return;
    }

    std::optional<QString> targetAuthor = trimmedNonBlank(targetAuthorIdHint);
    std::optional<QString> rootPost = trimmedNonBlank(rootPostIdHint);
    std::optional<QString> commentId = trimmedNonBlank(commentIdHint);
    bool isComment = commentId.has_value();
    if (!isControlReactionKey(key)) {
        std::optional<matrix::Event> target;
        try {
            auto fetching = guard->getEventById(inRoom, targetEventId);
            target = co_await std::move(fetching);
        } catch (...) {
            // The hints stand.
        }
        if (!guard)
            co_return;
        if (target && !target->isRedacted()) {
            if (!targetAuthor)
                targetAuthor = target->sender();
            const socialfeed::FeedRoom feedRoom = socialservice::feedRoomOf(*room);
            const socialfeed::FeedEvent event = socialservice::feedEventOf(*target);
            const bool isPost = socialfeed::isTrustedPost(feedRoom, event);
            if (!isPost && socialfeed::isTrustedComment(feedRoom, event)) {
                isComment = true;
                const nlohmann::json data = socialformats::extractCommentData(event.content);
                std::optional<QString> relationTarget;
                if (const auto* relation = socialfeed::objectMember(event.content, "m.relates_to"))
                    relationTarget = socialfeed::nonEmptyText(*relation, "event_id");
                if (auto post = socialfeed::nonEmptyText(data, "post_id"))
                    rootPost = post;
                else if (relationTarget)
                    rootPost = relationTarget;
                if (auto origin = socialfeed::nonEmptyText(data, "origin_comment_id"))
                    commentId = origin;
                else if (!commentId)
                    commentId = targetEventId;
            } else if (isPost) {
                const nlohmann::json data = socialformats::extractPostData(event.content);
                if (auto origin = socialfeed::nonEmptyText(data, "origin_post_id"))
                    rootPost = origin;
                else if (!rootPost)
                    rootPost = targetEventId;
            }
        }
    }
    if (!isComment)
        commentId.reset();
    nlohmann::ordered_json extra = socialformats::buildReactionContent(targetEventId, key, targetAuthor, rootPost,
        commentId);
    extra.erase("m.relates_to");
    if (extra.empty())
        extra = nullptr;
    auto sending = guard->sender().sendReaction(inRoom, targetEventId, key, extra);
    co_await std::move(sending);
}

QCoro::Task<void> MatrixSocialService::toggleControlReaction(QString postEventId, std::optional<QString> roomId,
    QString key, QString prefix, bool singleChoice, const char* sameReason, const char* changeReason,
    const char* errorLine)
{
    const QPointer<matrix::Client> guard(signedInClient());
    auto preparing = preparedActionRoom(postEventId, roomId);
    const auto room = co_await std::move(preparing);
    if (!room || !guard)
        co_return;
    const QString inRoom = room->id();
    try {
        auto reading = ownAnnotationsOn(guard, inRoom, postEventId);
        const auto own = co_await std::move(reading);
        bool withdrawn = false;
        for (const matrix::Event& annotation : own) {
            const QString given = annotation.annotationKey();
            const char* reason = nullptr;
            if (given == key) {
                reason = sameReason;
                withdrawn = true;
            } else if (singleChoice && given.startsWith(prefix)) {
                reason = changeReason;
            }
            if (!reason || !guard)
                continue;
            auto redacting = guard->sender().redact(inRoom, annotation.id(), QString::fromLatin1(reason));
            co_await std::move(redacting);
        }
        if (!withdrawn && guard) {
            auto sending = guard->sender().sendReaction(inRoom, postEventId, key);
            co_await std::move(sending);
        }
    } catch (...) {
        note(QString::fromUtf8(errorLine) + errorText(std::current_exception()));
    }
}

QCoro::Task<void> MatrixSocialService::votePollOption(bool allowMultiple, int optionIndex, QString postEventId,
    std::optional<QString> roomId)
{
    const QString key = socialformats::buildPollVoteKey(optionIndex);
    auto toggling = toggleControlReaction(std::move(postEventId), std::move(roomId), key, u"📊_opt_"_s,
        !allowMultiple, socialformats::kPollUnvote, socialformats::kPollChangeVote,
        "⚠️ votePollOption Matrix error: ");
    co_await std::move(toggling);
}

QCoro::Task<void> MatrixSocialService::rsvpEvent(QString postEventId, std::optional<QString> roomId, QString status)
{
    const QString key = socialformats::buildEventRsvpKey(status);
    auto toggling = toggleControlReaction(std::move(postEventId), std::move(roomId), key, u"📅_rsvp_"_s, true,
        socialformats::kRsvpCancel, socialformats::kRsvpChange, "⚠️ rsvpEvent Matrix error: ");
    co_await std::move(toggling);
}

QMap<QString, QString> MatrixSocialService::getPostReactors(const QString& postId) const
{
    return postReactors_.value(postId);
}

} // namespace zv
