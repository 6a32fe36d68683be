#include "core/theme/theme_controller.h"

#include "core/theme/app_style_sheet.h"

#include <QGuiApplication>

namespace zv {

ThemeController::ThemeController(platform::state::ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , container_(container)
{
    container_.listen(appThemesProvider, this, [this] { apply(); });
    apply();
}

void ThemeController::apply()
{
    themes_ = container_.read(appThemesProvider);
    const AppThemeData& theme = themes_.active();
    styleSheet_ = AppStyleSheet::build(theme, themes_.textScaler);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setPalette(theme.palette());
        QGuiApplication::setFont(theme.font(themes_.textScaler));
        // The style sheet is a property of the widget application; setting it through the property keeps
        // this layer free of widget headers.
        app->setProperty("styleSheet", styleSheet_);
    }
    emit applied();
}

} // namespace zv
