#pragma once

namespace zv {

class ScreenRegistry;

// The liveness sandbox ("/ai/liveness-sandbox").
void registerFaceLivenessScreens(ScreenRegistry& screens);

} // namespace zv
