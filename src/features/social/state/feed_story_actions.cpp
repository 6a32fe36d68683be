// The story actions of the feed state holder: publishing, deleting, viewed marks, replies and emotions.
#include "features/social/state/feed_notifier.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/room_service_clock.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/services/app_log_service.h"
#include "core/utils/display_name_sanitizer.h"
#include "features/social/state/feed_action_support.h"
#include "features/social/state/feed_merge.h"
#include "features/social/state/feed_preferences.h"
#include "platform/matrix/client/client.h"

#include <QDebug>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

using namespace feedactions;

// -- stories ------------------------------------------------------------------------------------------------------

QCoro::Task<void> FeedNotifier::createStory(std::optional<QString> caption, QString mediaUrl)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    const QString viewer = viewerId();
    if (viewer.isEmpty())
        throw SocialDeletionException(SocialDeletionErrorCode::unauthenticated, u"Người dùng chưa đăng nhập Matrix."_s);
    std::optional<MatrixProfile> profile;
    if (deps_.ownProfile) {
        auto reading = deps_.ownProfile();
        profile = co_await std::move(reading);
        if (alive.expired())
            co_return;
    }
    std::optional<QString> name;
    if (profile && profile->displayName)
        name = profile->displayName->trimmed();
    if (DisplayNameSanitizer::isRawOrInvalid(name))
        name = DisplayNameSanitizer::cleanMatrixId(viewer, u"Tôi"_s);
    std::optional<QString> avatar;
    if (profile)
        avatar = profile->avatarUrl;

    auto publishing = social().publishStory(caption, mediaUrl);
    const QString storyId = co_await std::move(publishing);
    if (alive.expired() || !stillCurrent(generation))
        co_return;
    StoryItem story;
    story.id = storyId;
    story.authorId = viewer;
    story.authorName = *name;
    story.authorAvatar = avatar;
    story.mediaUrl = mediaUrl;
    story.caption = caption;
    story.createdAt = now();
    story.isMe = true;
    QList<StoryItem> stories{story};
    for (const StoryItem& entry : state().stories) {
        if (entry.id != storyId)
            stories.append(entry);
    }
    publish({.stories = stories});
    auto saving = saveStories(stories);
    co_await std::move(saving);
}

QCoro::Task<void> FeedNotifier::deleteStory(QString storyId)
{
    const std::weak_ptr<int> alive = life_;
    const quint64 generation = accountGeneration_;
    const QList<StoryItem> before = state().stories;
    std::optional<QString> authorId;
    for (const StoryItem& story : before) {
        if (story.id == storyId) {
            authorId = story.authorId;
            break;
        }
    }
    QList<StoryItem> stories = before;
    stories.removeIf([&storyId](const StoryItem& story) { return story.id == storyId; });
    publish({.stories = stories});
    auto saving = saveStories(stories);
    co_await std::move(saving);
    if (alive.expired())
        co_return;
    try {
        auto deleting = social().deleteStory(authorId, storyId);
        co_await std::move(deleting);
    } catch (...) {
        // The story is still on the server: it comes back where it stood, unless a pass replaced the list.
        if (!alive.expired() && stillCurrent(generation) && authorId.has_value()) {
            QList<StoryItem> restored = state().stories;
            bool present = false;
            for (const StoryItem& story : restored)
                present = present || story.id == storyId;
            if (!present) {
                const auto original = std::find_if(before.cbegin(), before.cend(),
                    [&storyId](const StoryItem& story) { return story.id == storyId; });
                const qsizetype at = std::min<qsizetype>(original - before.cbegin(), restored.size());
                restored.insert(at, *original);
                publish({.stories = restored});
                runQuietly(saveStories(restored));
            }
        }
        throw;
    }
}

QCoro::Task<void> FeedNotifier::markStoryAsViewed(QString storyId)
{
    QList<StoryItem> stories = state().stories;
    for (StoryItem& story : stories) {
        if (story.id == storyId)
            story.isViewed = true;
    }
    publish({.stories = stories});
    auto saving = saveStories(stories);
    co_await std::move(saving);
}

QCoro::Task<void> FeedNotifier::replyToStory(StoryItem story, QString text)
{
    const QString reply = text.trimmed();
    if (reply.isEmpty())
        co_return;
    const QString viewer = viewerId();
    if (viewer.isEmpty() || !deps_.directMessages)
        throw SocialDeletionException(SocialDeletionErrorCode::unauthenticated, u"Người dùng chưa đăng nhập Matrix."_s);
    runQuietly(reactToStory(story, u"❤️"_s));
    if (story.authorId.isEmpty() || story.authorId == viewer)
        co_return;
    std::shared_ptr<FeedDirectMessages> messages = deps_.directMessages;
    auto opening = messages->createDM(story.authorId);
    const QString roomId = co_await std::move(opening);
    if (!messages->hasRoom(roomId))
        co_return;
    QString body = u"📸 Đã phản hồi Tin 24h của bạn"_s;
    const QString caption = story.caption.value_or(QString()).trimmed();
    if (!caption.isEmpty())
        body += u" \""_s + caption + u'"';
    body += u":\n"_s + reply;
    auto sending = messages->sendTextMessage(roomId, body);
    co_await std::move(sending);
}

QCoro::Task<void> FeedNotifier::reactToStory(StoryItem story, QString emoji)
{
    try {
        auto sending = social().sendReaction(emoji, story.id);
        co_await std::move(sending);
    } catch (const std::exception& error) {
        qDebug().noquote() << u"⚠️ reactToStory note: "_s + errorText(error);
    }
}


} // namespace zv
