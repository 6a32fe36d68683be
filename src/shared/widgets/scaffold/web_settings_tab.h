#pragma once

#include <QString>

#include <optional>

namespace zv {

// The pages of the wide-window settings dashboard, in menu order. The shell keeps the selected one so that it
// survives leaving and re-entering the settings section.
enum class WebSettingsTab {
    profile,
    appearance,
    themeStore,
    language,
    translation,
    shortcuts,
    preferences,
    notifications,
    aiPreferences,
    privacy,
    sessions,
    socialPrivacy,
    changePassword,
    storage,
    backup,
    about,
    help,
    logs,
};

QString toString(WebSettingsTab tab);
std::optional<WebSettingsTab> webSettingsTabFromString(const QString& name);

} // namespace zv
