#include "app/ai_hub_screens.h"

#include "app/screen_registry.h"
#include "features/ai_hub/ai_hub_screen.h"
#include "features/ai_hub/ai_summary_history_screen.h"
#include "features/ai_hub/ai_usage_stats_screen.h"

using namespace Qt::StringLiterals;

namespace zv {

void registerAiHubScreens(ScreenRegistry& screens)
{
    screens.registerScreen(u"AIHubScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new AIHubScreen(context.providers, context.router);
    });
    screens.registerScreen(u"AIUsageStatsScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new AIUsageStatsScreen(context.providers, context.router);
    });
    screens.registerScreen(u"AiSummaryHistoryScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new AiSummaryHistoryScreen(context.providers, context.router);
    });
}

} // namespace zv
