#pragma once

namespace zv {

class ScreenRegistry;

// Registers the AI assistant ("AIAssistantScreen"), its pictures opening in the image viewer.
void registerAiAssistantScreens(ScreenRegistry& screens);

} // namespace zv
