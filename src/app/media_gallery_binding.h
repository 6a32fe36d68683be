#pragma once

#include "features/media_gallery/media_gallery_dialog.h"

namespace zv {

class ClientRoomFeed;

// The room archive over the process's services: its room service, timelines and jump request from the
// providers, its photo cells fetched from the signed-in homeserver through the media saver (authenticated
// media API) and kept in the disk media cache. The room media viewer and the create-poll and create-task
// dialogs are not part of this build: their controls stay off until they are.
MediaGalleryDialog::Dependencies mediaGalleryDependencies(ClientRoomFeed& feed,
    platform::state::ProviderContainer& providers);

} // namespace zv
