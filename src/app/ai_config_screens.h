#pragma once

namespace zv {

class ScreenRegistry;

// Registers the AI configuration screen ("AIConfigScreen"): on its own routes it returns to the page that opened
// it after a save; with the argument "embedded" (the settings dashboard's page) it stays where it is.
void registerAiConfigScreens(ScreenRegistry& screens);

} // namespace zv
