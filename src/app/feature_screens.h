#pragma once

namespace zv {

class ScreenRegistry;

// Registers the screens of every feature built into the application under the names the route table uses.
void registerFeatureScreens(ScreenRegistry& screens);

} // namespace zv
