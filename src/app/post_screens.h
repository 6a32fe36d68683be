#pragma once

namespace zv {

class ScreenRegistry;
class ShellServices;

// The screens that read one post: "PostDetailScreen" (also what a post notification opens),
// "PostCommentsScreen", "PostLikesScreen" (the post may come along as the navigation's extra),
// "PostMediaViewerScreen" and "SavedPostsScreen", over the feed's state holder and the session's services.
void registerPostScreens(ScreenRegistry& screens, ShellServices& services);

} // namespace zv
