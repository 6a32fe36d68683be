#include "features/voice_views/voice_player_manager.h"

namespace zv {

VoicePlayerManager& VoicePlayerManager::instance()
{
    static VoicePlayerManager manager;
    return manager;
}

void VoicePlayerManager::registerPlaying(const QString& eventId, std::function<void()> pause)
{
    if (current_ && *current_ != eventId && pause_) {
        // Taken out first: the callback may unregister its message.
        auto previous = std::move(pause_);
        previous();
    }
    current_ = eventId;
    pause_ = std::move(pause);
}

void VoicePlayerManager::unregisterPlaying(const QString& eventId)
{
    if (current_ && *current_ == eventId) {
        current_.reset();
        pause_ = nullptr;
    }
}

} // namespace zv
