#include "app/ai_compose_screens.h"

#include "app/screen_registry.h"
#include "features/ai_compose/smart_compose_screen.h"

using namespace Qt::StringLiterals;

namespace zv {

void registerAiComposeScreens(ScreenRegistry& screens)
{
    screens.registerScreen(u"SmartComposeScreen"_s, [](const ScreenContext& context) -> QWidget* {
        return new SmartComposeScreen(context.providers, context.router);
    });
}

} // namespace zv
