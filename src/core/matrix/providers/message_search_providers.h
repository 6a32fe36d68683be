#pragma once

#include "core/matrix/sync/message_search_service.h"
#include "platform/state/provider.h"

#include <memory>

namespace zv {

// The message search of the current client: none without a client. Rebuilt whenever the session generation
// changes; the service it made is disposed then, and its searches end cancelled.
extern const platform::state::Provider<std::shared_ptr<MessageSearchService>> messageSearchServiceProvider;

} // namespace zv
