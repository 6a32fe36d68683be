#pragma once

// Small builders of the feed's records for the feed state tests, on one fixed clock.
#include "core/time/micro_date_time.h"
#include "core/vanu/feed_records.h"
#include "core/vanu/social_records.h"

#include <chrono>
#include <optional>

namespace zv::test {

inline const QString kMe = QStringLiteral("@me:srv");
inline const QString kOther = QStringLiteral("@other:srv");

// 14 November 2023, 22:13:20 UTC: the clock of the tables.
inline MicroDateTime feedNow()
{
    return MicroDateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL, true);
}

inline MicroDateTime secondsAgo(double seconds)
{
    return MicroDateTime::fromMicrosecondsSinceEpoch(
        feedNow().microsecondsSinceEpoch() - qint64(seconds * 1'000'000), true);
}

inline PostDto feedPost(const QString& id, const QString& author, double ageSeconds,
    PostVisibility visibility = PostVisibility::PUBLIC, std::optional<QString> groupId = std::nullopt)
{
    PostDto post;
    post.id = id;
    post.content = QStringLiteral("post ") + id;
    post.author.id = author;
    post.author.matrixId = author;
    post.visibility = visibility;
    post.groupId = groupId;
    post.createdAt = secondsAgo(ageSeconds);
    post.updatedAt = post.createdAt;
    return post;
}

inline PostComment feedComment(const QString& id, const QString& postId, const QString& author, double ageSeconds,
    const QString& content = {})
{
    PostComment comment;
    comment.id = id;
    comment.postId = postId;
    comment.authorId = author;
    comment.authorName = author;
    comment.content = content.isEmpty() ? QStringLiteral("comment ") + id : content;
    comment.createdAt = secondsAgo(ageSeconds);
    return comment;
}

} // namespace zv::test
