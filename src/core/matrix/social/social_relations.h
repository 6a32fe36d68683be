#pragma once

#include "core/matrix/social/social_feed_authors.h"
#include "core/matrix/social/social_feed_tables.h"

// The walks over one room's events that relate comments to their posts, emotions, survey votes, event answers
// and edits to their targets, and build the comments, in this order. They read the first room tables
// (buildRoomTables) and fill the rest, and add to the pass's tallies, comments and notifications.
namespace zv::socialfeed {

// Comment event id -> the id of its post (the origin id when the post is a copy).
void resolveCommentRoots(const FeedRoom& room, FeedRoomTables& tables);
// Emotions (one per user and target, the newest), votes (a voter once per option) and event answers.
void walkReactions(const FeedRoom& room, const FeedRoomTables& tables, FeedPassTables& pass, AuthorResolver& authors);
// The newest edit of each post and comment, from the sender of what it edits only.
void collectEdits(const FeedRoom& room, FeedRoomTables& tables, const FeedPassTables& pass);
// The room's comments into the pass's comments by post.
void buildComments(const FeedRoom& room, const FeedRoomTables& tables, FeedPassTables& pass, AuthorResolver& authors);

// The four walks in their order.
void relateRoom(const FeedRoom& room, FeedRoomTables& tables, FeedPassTables& pass, AuthorResolver& authors);

} // namespace zv::socialfeed
