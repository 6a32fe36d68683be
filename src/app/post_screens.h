#pragma once

namespace zv {

class ScreenRegistry;

// The screens that read one post: "PostDetailScreen" (also what a post notification opens),
// "PostCommentsScreen", "PostLikesScreen" (the post may come along as the navigation's extra),
// "PostMediaViewerScreen" and "SavedPostsScreen", over the feed's state holder and the session's services.
void registerPostScreens(ScreenRegistry& screens);

} // namespace zv
