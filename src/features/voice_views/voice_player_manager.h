#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace zv {

// The one slot of the voice message playing in the process: starting any voice message pauses the one that
// played before it, whatever room or screen it is in. Main thread only.
class VoicePlayerManager
{
public:
    static VoicePlayerManager& instance();

    // Pauses the registered message when it is another one, then registers `eventId` with `pause` (a second
    // registration of the same message replaces its callback without calling the first).
    void registerPlaying(const QString& eventId, std::function<void()> pause);
    // Forgets the registered message when it is `eventId`.
    void unregisterPlaying(const QString& eventId);

    std::optional<QString> currentEventId() const { return current_; }

private:
    std::optional<QString> current_;
    std::function<void()> pause_;
};

} // namespace zv
