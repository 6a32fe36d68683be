#pragma once

#include "core/preferences/chat_preferences.h"
#include "platform/state/provider.h"

namespace zv {

// The process-wide service's current chat preferences, rebuilt on every value it publishes.
extern const platform::state::Provider<ChatPreferences> chatPreferencesProvider;
// What screens read: the latest published chat preferences.
extern const platform::state::Provider<ChatPreferences> currentChatPreferencesProvider;

} // namespace zv
