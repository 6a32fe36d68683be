#pragma once

#include "features/social/widgets/feed_pictures.h"

namespace zv {

class ScreenRegistry;
class ShellServices;

// The social feed tab on "/feed", the rail's feed section, the bottom bar's feed tab and discover's
// "Newsfeed": its pictures through the sealed media cache and the homeserver's authenticated media, its pages
// through the registry.
void registerFeedScreens(ScreenRegistry& screens, ShellServices& services);

// The bytes of a feed picture: an mxc URI, or an address on the signed-in homeserver's media paths, comes from
// the media cache, else the homeserver's authenticated media (kept in the cache); any other http(s) address is
// fetched as the stories fetch another host's media. Nothing else is read (no local paths).
FeedPictures::Fetch feedPictureFetch();

} // namespace zv
