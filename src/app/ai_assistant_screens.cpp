#include "app/ai_assistant_screens.h"

#include "app/screen_registry.h"
#include "features/ai_assistant/ai_assistant_screen.h"
#include "features/media_image/vanu_image_viewer_dialog.h"

using namespace Qt::StringLiterals;

namespace zv {

void registerAiAssistantScreens(ScreenRegistry& screens, std::function<QDateTime()> now)
{
    screens.registerScreen(u"AIAssistantScreen"_s, [now](const ScreenContext& context) -> QWidget* {
        AIAssistantScreen::Options options;
        options.now = now;
        options.openImage = [](QWidget* over, const QByteArray& bytes) {
            VanuImageViewerDialog::open(over, QString(), std::nullopt, QString(), bytes, std::nullopt);
        };
        return new AIAssistantScreen(context.providers, context.router, nullptr, std::move(options));
    });
}

} // namespace zv
