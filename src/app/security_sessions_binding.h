#pragma once

namespace zv {

class MatrixService;
class ScreenRegistry;

// Registers the session list and the unverified-device picker over the Matrix session `matrix`.
void registerSecuritySessionScreens(ScreenRegistry& screens, MatrixService& matrix);

} // namespace zv
