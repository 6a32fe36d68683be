#pragma once

#include "core/matrix/social/social_feed_authors.h"
#include "core/matrix/social/social_feed_tables.h"

#include <nlohmann/json.hpp>

#include <optional>

// The last walk over one room's events in a feed pass: live stories become story items and posts become post
// records with what the pass gathered about them (their newest edit, emotions, survey votes, event answers and
// comments). It runs after the room's relations (social_relations.h).
namespace zv::socialfeed {

// The room's stories and posts into the pass's lists, the post reactors and author profiles into the pass's
// tables, and the post notification rule for each post.
void readRoomPostsAndStories(const FeedRoom& room, const FeedRoomTables& tables, FeedPassTables& pass,
    AuthorResolver& authors);

// When a story stops being shown: "expires_at" as milliseconds, or as a date and time; else a day after it was
// sent.
MicroDateTime storyExpiry(const nlohmann::json& storyData, const MicroDateTime& sentAt);
// When a post was written: "created_at" (of the data, else of the raw content) as milliseconds above 0, or as a
// date and time; else when it was sent.
MicroDateTime postCreatedAt(const nlohmann::json& postData, const nlohmann::json& rawContent,
    const MicroDateTime& sentAt);

} // namespace zv::socialfeed
