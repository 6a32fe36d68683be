#pragma once

namespace zv {

class ScreenRegistry;

// The AI hub ("/ai/hub", "/ai/cloud"), the usage statistics ("/ai/stats") and the summary history
// ("/ai/summary-history").
void registerAiHubScreens(ScreenRegistry& screens);

} // namespace zv
