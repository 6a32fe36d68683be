#pragma once

#include <QDateTime>

#include <functional>

namespace zv {

class ScreenRegistry;

// Registers the AI assistant ("AIAssistantScreen"), its pictures opening in the image viewer; `now` is the clock
// of its drawer's relative times (none: the system clock).
void registerAiAssistantScreens(ScreenRegistry& screens, std::function<QDateTime()> now = {});

} // namespace zv
