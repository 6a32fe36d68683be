#pragma once

namespace zv {

class ScreenRegistry;

// Registers the screens of every feature built into the application under the names the route table uses, and
// gives the sign-in screens what they need of the application: the shell reset after a sign-in and the
// single sign-on launcher of this build.
void registerFeatureScreens(ScreenRegistry& screens);

} // namespace zv
