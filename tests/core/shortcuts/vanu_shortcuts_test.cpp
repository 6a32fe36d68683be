#include "core/shortcuts/vanu_shortcuts.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <string>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct KeysCase
{
    const VanuShortcut& (*shortcut)();
    const char* id;
    const char* displayKeys;
    const char* sequence; // portable text of the key sequence
};

class ShortcutKeys : public ::testing::TestWithParam<KeysCase>
{};

TEST_P(ShortcutKeys, ShowLinuxKeyCapsModifiersFirst)
{
    const VanuShortcut& shortcut = GetParam().shortcut();
    EXPECT_EQ(shortcut.id, QString::fromUtf8(GetParam().id));
    EXPECT_EQ(shortcut.displayKeys(), QString::fromUtf8(GetParam().displayKeys));
    EXPECT_EQ(shortcut.keyCaps(), shortcut.displayKeys().split(u" + "_s));
    EXPECT_EQ(shortcut.keySequence(), QKeySequence::fromString(QString::fromUtf8(GetParam().sequence)));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortcutKeys,
    ::testing::Values(KeysCase{&VanuShortcuts::focusSearch, "focus_search", "Ctrl + K", "Ctrl+K"},
                      KeysCase{&VanuShortcuts::focusComposer, "focus_composer", "Ctrl + /", "Ctrl+/"},
                      KeysCase{&VanuShortcuts::nextRoom, "next_room", "Alt + ↓", "Alt+Down"},
                      KeysCase{&VanuShortcuts::previousRoom, "previous_room", "Alt + ↑", "Alt+Up"},
                      KeysCase{&VanuShortcuts::newChat, "new_chat", "Alt + N", "Alt+N"},
                      KeysCase{&VanuShortcuts::toggleRoomInfo, "toggle_room_info", "Ctrl + I", "Ctrl+I"},
                      KeysCase{&VanuShortcuts::toggleThreads, "toggle_threads", "Alt + T", "Alt+T"},
                      KeysCase{&VanuShortcuts::togglePinned, "toggle_pinned", "Alt + P", "Alt+P"},
                      KeysCase{&VanuShortcuts::openSettings, "open_settings", "Ctrl + ,", "Ctrl+,"},
                      KeysCase{&VanuShortcuts::uploadFile, "upload_file", "Ctrl + U", "Ctrl+U"},
                      KeysCase{&VanuShortcuts::startVoiceMessage, "start_voice", "Ctrl + Shift + M", "Ctrl+Shift+M"},
                      KeysCase{&VanuShortcuts::snipWithApp, "snip_with_app", "Ctrl + Alt + S", "Ctrl+Alt+S"},
                      KeysCase{&VanuShortcuts::snipWithoutApp, "snip_without_app", "Ctrl + Alt + A", "Ctrl+Alt+A"},
                      KeysCase{&VanuShortcuts::editLastMessage, "edit_last", "↑", "Up"},
                      KeysCase{&VanuShortcuts::markRoomRead, "mark_read", "Esc", "Esc"},
                      KeysCase{&VanuShortcuts::showHelp, "show_help", "Ctrl + Shift + /", "Ctrl+Shift+/"}),
    [](const ::testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.id); });

TEST(VanuShortcut, KeyCapsDoNotDependOnTheOrderOfTheKeys)
{
    const VanuShortcut scrambled{u"x"_s, {}, {}, {}, {Qt::Key_M, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Control}};
    EXPECT_EQ(scrambled.displayKeys(), u"Ctrl + Alt + Shift + M"_s);
    const VanuShortcut others{u"y"_s, {}, {}, {}, {Qt::Key_Period, Qt::Key_Meta}};
    EXPECT_EQ(others.displayKeys(), u"Meta + ."_s);
    EXPECT_EQ(keyCap(Qt::Key_Return), u"Enter"_s);
    EXPECT_EQ(keyCap(Qt::Key_Enter), u"Enter"_s);
    EXPECT_EQ(keyCap(Qt::Key_F5), u"F5"_s);
}

TEST(VanuShortcuts, AllListsFifteenShortcutsInTableOrderWithoutHelp)
{
    QStringList ids;
    for (const VanuShortcut& shortcut : VanuShortcuts::all())
        ids.append(shortcut.id);
    EXPECT_EQ(ids, (QStringList{u"focus_search"_s, u"focus_composer"_s, u"next_room"_s, u"previous_room"_s, u"new_chat"_s,
                                u"toggle_room_info"_s, u"toggle_threads"_s, u"toggle_pinned"_s, u"open_settings"_s,
                                u"upload_file"_s, u"start_voice"_s, u"snip_with_app"_s, u"snip_without_app"_s,
                                u"edit_last"_s, u"mark_read"_s}));
}

TEST(VanuShortcuts, GroupsComeInFirstAppearanceOrderWithTheirShortcutsInTableOrder)
{
    const QList<ShortcutGroup> groups = VanuShortcuts::grouped();
    ASSERT_EQ(groups.size(), 4);
    const QList<std::pair<QString, QStringList>> expected = {
        {u"Điều hướng"_s, {u"focus_search"_s, u"next_room"_s, u"previous_room"_s, u"new_chat"_s, u"open_settings"_s}},
        {u"Soạn thảo"_s, {u"focus_composer"_s, u"upload_file"_s, u"start_voice"_s, u"snip_with_app"_s, u"snip_without_app"_s}},
        {u"Bảng điều khiển"_s, {u"toggle_room_info"_s, u"toggle_threads"_s, u"toggle_pinned"_s}},
        {u"Tin nhắn"_s, {u"edit_last"_s, u"mark_read"_s}},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(groups[i].name, expected[i].first);
        QStringList ids;
        for (const VanuShortcut& shortcut : groups[i].shortcuts)
            ids.append(shortcut.id);
        EXPECT_EQ(ids, expected[i].second) << groups[i].name.toStdString();
    }
}

TEST(VanuShortcuts, CarryTheirVietnameseTexts)
{
    const VanuShortcut& snip = VanuShortcuts::snipWithoutApp();
    EXPECT_EQ(snip.label, u"Chụp KHÔNG kèm cửa sổ i-Zentrivo"_s);
    EXPECT_EQ(snip.description, u"Chọn cửa sổ/màn hình khác để chụp, kéo chọn vùng rồi gửi"_s);
    EXPECT_EQ(VanuShortcuts::showHelp().group, u"Trợ giúp"_s);
    EXPECT_EQ(VanuShortcuts::togglePinned().description, u"Bật/tắt bảng tin nhắn đã ghim & đánh dấu sao"_s);
    // Created once: every read gives the same constant.
    EXPECT_EQ(&VanuShortcuts::focusSearch(), &VanuShortcuts::focusSearch());
}

TEST(VanuShortcuts, TheShellBindsAllButTheTwoChatOnlyShortcuts)
{
    const QList<ShortcutBinding> bindings = VanuShortcuts::bindings();
    ASSERT_EQ(bindings.size(), 14);
    QSet<ShortcutIntent> intents;
    QStringList ids;
    for (const ShortcutBinding& binding : bindings) {
        intents.insert(binding.intent);
        ids.append(binding.shortcut.id);
    }
    EXPECT_EQ(intents.size(), 14);
    EXPECT_FALSE(ids.contains(u"edit_last"_s));
    EXPECT_FALSE(ids.contains(u"mark_read"_s));
    EXPECT_EQ(bindings.back().shortcut.id, u"show_help"_s);
    EXPECT_EQ(bindings.back().intent, ShortcutIntent::showShortcutsHelp);
    EXPECT_EQ(bindings.front().intent, ShortcutIntent::focusSearch);
}

} // namespace
} // namespace zv
