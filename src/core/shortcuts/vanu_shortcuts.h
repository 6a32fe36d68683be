#pragma once

#include "core/shortcuts/vanu_shortcut.h"

#include <QList>

namespace zv {

// The shortcuts of one help group, in table order.
struct ShortcutGroup
{
    QString name;
    QList<VanuShortcut> shortcuts;

    bool operator==(const ShortcutGroup&) const = default;
};

// What the wide-window shell does for a bound shortcut; one value per shortcut it binds.
enum class ShortcutIntent {
    focusSearch,
    focusComposer,
    nextRoom,
    previousRoom,
    newChat,
    toggleRoomInfo,
    toggleThreads,
    togglePinned,
    openSettings,
    uploadFile,
    startVoiceMessage,
    snipWithApp,
    snipWithoutApp,
    showShortcutsHelp,
};

struct ShortcutBinding
{
    VanuShortcut shortcut;
    ShortcutIntent intent;
};

// The fixed set of desktop shortcuts.
class VanuShortcuts
{
public:
    VanuShortcuts() = delete;

    static const VanuShortcut& focusSearch();
    static const VanuShortcut& focusComposer();
    static const VanuShortcut& nextRoom();
    static const VanuShortcut& previousRoom();
    static const VanuShortcut& newChat();
    static const VanuShortcut& toggleRoomInfo();
    static const VanuShortcut& toggleThreads();
    static const VanuShortcut& togglePinned();
    static const VanuShortcut& openSettings();
    static const VanuShortcut& uploadFile();
    static const VanuShortcut& startVoiceMessage();
    static const VanuShortcut& snipWithApp();
    static const VanuShortcut& snipWithoutApp();
    static const VanuShortcut& editLastMessage();
    static const VanuShortcut& markRoomRead();
    static const VanuShortcut& showHelp();

    // Every shortcut the help lists, in table order: all but showHelp.
    static QList<VanuShortcut> all();

    // all() by group, groups in the order they first appear: "Điều hướng", "Soạn thảo", "Bảng điều khiển",
    // "Tin nhắn".
    static QList<ShortcutGroup> grouped();

    // The shortcuts the wide-window shell binds, with what each one does. editLastMessage and markRoomRead
    // are handled by the chat view itself and only shown in the help.
    static QList<ShortcutBinding> bindings();
};

} // namespace zv
