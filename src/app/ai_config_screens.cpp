#include "app/ai_config_screens.h"

#include "app/screen_registry.h"
#include "features/ai_config/ai_config_screen.h"

using namespace Qt::StringLiterals;

namespace zv {

void registerAiConfigScreens(ScreenRegistry& screens)
{
    screens.registerScreen(u"AIConfigScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new AIConfigScreen(context.providers, context.router,
                                  context.arguments.value(u"embedded"_s, false).toBool());
    });
}

} // namespace zv
