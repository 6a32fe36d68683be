#pragma once

namespace zv {

class ScreenRegistry;

// The smart compose screen, under the name its route shows ("/ai/compose").
void registerAiComposeScreens(ScreenRegistry& screens);

} // namespace zv
