#pragma once

#include "features/social/widgets/feed_pictures.h"

#include <functional>
#include <memory>

namespace zv {

class ScreenRegistry;
class ShellServices;
class StoryServices;

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

// The social feed tab on "/feed", the rail's feed section, the bottom bar's feed tab and discover's
// "Newsfeed": its pictures through the sealed media cache and the homeserver's authenticated media, its pages
// through the registry.
void registerFeedScreens(ScreenRegistry& screens, ShellServices& services);

// The bytes of a feed picture: an mxc URI, or an address on the signed-in homeserver's media paths, comes from
// the media cache, else the homeserver's authenticated media (kept in the cache); any other http(s) address is
// fetched as it is. Nothing else is read (no local paths).
FeedPictures::Fetch feedPictureFetch();

// The story services the feed screen hosts the stories bar with (the application's stories wiring installs
// them); without them the feed leaves its stories row and camera button out.
void setFeedStoryServices(
    std::function<std::shared_ptr<StoryServices>(platform::state::ProviderContainer&, platform::router::Router*)> factory);
std::shared_ptr<StoryServices> feedStoryServices(platform::state::ProviderContainer& providers,
                                                 platform::router::Router* router);

} // namespace zv
