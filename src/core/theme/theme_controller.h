#pragma once

#include "core/theme/theme_providers.h"
#include "platform/state/provider_container.h"

#include <QObject>

namespace zv {

// Keeps the running application dressed in the theme in force: applies its palette, font and style sheet
// when it is created and again whenever the preset, the theme mode or an appearance setting changes, so the
// whole window repaints at once.
class ThemeController : public QObject
{
    Q_OBJECT

public:
    explicit ThemeController(platform::state::ProviderContainer& container, QObject* parent = nullptr);

    const AppThemes& themes() const { return themes_; }
    QString styleSheet() const { return styleSheet_; }

signals:
    // A theme was applied to the application.
    void applied();

private:
    void apply();

    platform::state::ProviderContainer& container_;
    AppThemes themes_;
    QString styleSheet_;
};

} // namespace zv
