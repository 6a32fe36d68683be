#pragma once

#include "app/root_view.h"

namespace zv {

class AppRouter;
class ScreenRegistry;

// The device verification screens by screen name, and the listener of other devices' verification requests
// around every page.
void registerSecurityVerificationScreens(ScreenRegistry& screens);
void addVerificationListener(RootWrappers& wrappers, AppRouter& router);

} // namespace zv
