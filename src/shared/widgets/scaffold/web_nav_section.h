#pragma once

#include "platform/state/notifier_provider.h"
#include "platform/state/state_holder.h"

#include <QSize>
#include <QString>

#include <optional>

namespace zv {

// The sections of the wide-window navigation rail, in rail order. The first three are the chat sections.
enum class WebNavSection { allChats, directMessages, groups, feed, aiAssistant, contacts, discover, profile, settings };

QString toString(WebNavSection section);
std::optional<WebNavSection> webNavSectionFromString(const QString& name);

bool isChatSection(WebNavSection section);

// A window is wide when it is at least 768 wide, or at least 600 wide and wider than high. Wide windows show
// the navigation rail and the three-pane workspace; narrow ones the full-screen pages and the bottom bar.
bool isWideWindow(const QSize& size);

// The active rail section. The shell follows it; screens set it before they navigate to the shell.
using WebActiveSectionHolder = platform::state::StateHolder<WebNavSection>;
extern const platform::state::NotifierProvider<WebActiveSectionHolder> webActiveSectionProvider;

// The room selected in the shell, mirrored for others; screens set it before they navigate to a room. The shell
// only writes it: its own selection comes from its input and its panes.
using WebSelectedRoomHolder = platform::state::StateHolder<std::optional<QString>>;
extern const platform::state::NotifierProvider<WebSelectedRoomHolder> webSelectedRoomProvider;

} // namespace zv
