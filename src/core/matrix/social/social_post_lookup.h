#pragma once

#include "core/matrix/social/social_feed_tables.h"
#include "core/vanu/social_records.h"

#include <QString>

#include <functional>
#include <optional>

// A single post built from its event when it is asked for by id outside the feed (a notification, a link, the
// post detail). Reactions, votes, answers and edits are not applied: the next feed pass fills them in.
namespace zv::socialfeed {

struct LookupNames
{
    // Never empty.
    std::function<QString(const QString& userId)> resolveUserDisplayName;
    std::function<std::optional<QString>(const QString& userId)> cachedAvatarUrl;
    // An mxc URI as its download address, other text unchanged; none when that gives nothing.
    std::function<std::optional<QString>(const QString& url)> mxcToHttp;
};

// `event` must be a post the room vouches for (isTrustedPost).
PostDto buildLookedUpPost(const FeedRoom& room, const FeedEvent& event, const LookupNames& names,
    const QString& legacyFeedRoomId);

} // namespace zv::socialfeed
