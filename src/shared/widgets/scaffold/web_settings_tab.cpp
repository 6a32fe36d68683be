#include "shared/widgets/scaffold/web_settings_tab.h"

#include <array>
#include <utility>

namespace zv {

namespace {

constexpr std::array<std::pair<WebSettingsTab, const char*>, 18> kTabNames{{
    {WebSettingsTab::profile, "profile"},
    {WebSettingsTab::appearance, "appearance"},
    {WebSettingsTab::themeStore, "themeStore"},
    {WebSettingsTab::language, "language"},
    {WebSettingsTab::translation, "translation"},
    {WebSettingsTab::shortcuts, "shortcuts"},
    {WebSettingsTab::preferences, "preferences"},
    {WebSettingsTab::notifications, "notifications"},
    {WebSettingsTab::aiPreferences, "aiPreferences"},
    {WebSettingsTab::privacy, "privacy"},
    {WebSettingsTab::sessions, "sessions"},
    {WebSettingsTab::socialPrivacy, "socialPrivacy"},
    {WebSettingsTab::changePassword, "changePassword"},
    {WebSettingsTab::storage, "storage"},
    {WebSettingsTab::backup, "backup"},
    {WebSettingsTab::about, "about"},
    {WebSettingsTab::help, "help"},
    {WebSettingsTab::logs, "logs"},
}};

} // namespace

QString toString(WebSettingsTab tab)
{
    for (const auto& [value, name] : kTabNames) {
        if (value == tab)
            return QString::fromLatin1(name);
    }
    return {};
}

std::optional<WebSettingsTab> webSettingsTabFromString(const QString& name)
{
    for (const auto& [value, text] : kTabNames) {
        if (name == QLatin1StringView(text))
            return value;
    }
    return std::nullopt;
}

} // namespace zv
