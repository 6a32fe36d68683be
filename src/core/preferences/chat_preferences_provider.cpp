#include "core/preferences/chat_preferences_provider.h"

#include "core/preferences/chat_preferences_service.h"

namespace zv {

const platform::state::Provider<ChatPreferences> chatPreferencesProvider([](platform::state::Ref& ref) {
    auto& service = ChatPreferencesService::instance();
    ref.invalidateOn(&service, &ChatPreferencesService::changes);
    return service.current();
});

const platform::state::Provider<ChatPreferences> currentChatPreferencesProvider(
    [](platform::state::Ref& ref) { return ref.watch(chatPreferencesProvider); });

} // namespace zv
