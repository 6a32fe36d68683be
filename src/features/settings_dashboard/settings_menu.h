#pragma once

#include "shared/widgets/scaffold/web_settings_tab.h"

#include <QList>
#include <QString>

#include <optional>

namespace zv {

// One entry of the settings dashboard's menu. An entry that starts a group carries the group's caption.
struct SettingsMenuEntry
{
    QString groupCaption; // empty: same group as the entry before
    QString title;
    QString subtitle;
    std::optional<WebSettingsTab> tab; // none: the account switcher
    char16_t icon = 0;
    bool violetIcon = false;
};

// The menu in order: six groups, eighteen pages and the account switcher.
const QList<SettingsMenuEntry>& webSettingsMenu();

// The fixed text the account-switch entry is searched by.
inline constexpr char kAccountSwitchSearchText[] = "chuyển đổi thêm tài khoản đăng nhập";

// Whether `entry` is listed while searching for `query` (already lower-cased and trimmed). An empty query
// lists everything; otherwise a page is listed when its title or subtitle, lower-cased, contains the query, and
// the account switcher when its search text does. A plain substring test: letters with and without
// diacritics differ.
bool settingsEntryMatches(const SettingsMenuEntry& entry, const QString& query);

} // namespace zv
