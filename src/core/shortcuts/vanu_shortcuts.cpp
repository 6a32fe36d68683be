#include "core/shortcuts/vanu_shortcuts.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kNavigation = u"Điều hướng"_s;
const QString kComposing = u"Soạn thảo"_s;
const QString kPanels = u"Bảng điều khiển"_s;
const QString kMessages = u"Tin nhắn"_s;
const QString kHelp = u"Trợ giúp"_s;

// Command of the design is Ctrl here, Option is Alt.
constexpr Qt::Key kCommand = Qt::Key_Control;
constexpr Qt::Key kOption = Qt::Key_Alt;

} // namespace

const VanuShortcut& VanuShortcuts::focusSearch()
{
    static const VanuShortcut shortcut{u"focus_search"_s, u"Tìm kiếm nhanh"_s,
                                       u"Đặt con trỏ vào ô tìm kiếm cuộc trò chuyện"_s, kNavigation,
                                       {kCommand, Qt::Key_K}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::focusComposer()
{
    static const VanuShortcut shortcut{u"focus_composer"_s, u"Soạn tin nhắn"_s, u"Đặt con trỏ vào khung soạn tin nhắn"_s,
                                       kComposing, {kCommand, Qt::Key_Slash}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::nextRoom()
{
    static const VanuShortcut shortcut{u"next_room"_s, u"Phòng kế tiếp"_s, u"Chuyển xuống cuộc trò chuyện tiếp theo"_s,
                                       kNavigation, {kOption, Qt::Key_Down}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::previousRoom()
{
    static const VanuShortcut shortcut{u"previous_room"_s, u"Phòng trước đó"_s, u"Chuyển lên cuộc trò chuyện phía trên"_s,
                                       kNavigation, {kOption, Qt::Key_Up}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::newChat()
{
    static const VanuShortcut shortcut{u"new_chat"_s, u"Cuộc trò chuyện mới"_s, u"Mở danh bạ để bắt đầu trò chuyện mới"_s,
                                       kNavigation, {kOption, Qt::Key_N}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::toggleRoomInfo()
{
    static const VanuShortcut shortcut{u"toggle_room_info"_s, u"Thông tin phòng"_s,
                                       u"Bật/tắt bảng thông tin phòng bên phải"_s, kPanels, {kCommand, Qt::Key_I}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::toggleThreads()
{
    static const VanuShortcut shortcut{u"toggle_threads"_s, u"Luồng thảo luận"_s,
                                       u"Bật/tắt bảng danh sách luồng (Threads)"_s, kPanels, {kOption, Qt::Key_T}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::togglePinned()
{
    static const VanuShortcut shortcut{u"toggle_pinned"_s, u"Tin nhắn đã ghim"_s,
                                       u"Bật/tắt bảng tin nhắn đã ghim & đánh dấu sao"_s, kPanels, {kOption, Qt::Key_P}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::openSettings()
{
    static const VanuShortcut shortcut{u"open_settings"_s, u"Cài đặt hệ thống"_s, u"Mở bảng cài đặt ứng dụng"_s,
                                       kNavigation, {kCommand, Qt::Key_Comma}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::uploadFile()
{
    static const VanuShortcut shortcut{u"upload_file"_s, u"Đính kèm tệp"_s, u"Mở hộp thoại chọn tệp để gửi"_s, kComposing,
                                       {kCommand, Qt::Key_U}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::startVoiceMessage()
{
    static const VanuShortcut shortcut{u"start_voice"_s, u"Ghi âm tin nhắn thoại"_s, u"Mở bảng ghi âm tin nhắn thoại"_s,
                                       kComposing, {kCommand, Qt::Key_Shift, Qt::Key_M}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::snipWithApp()
{
    static const VanuShortcut shortcut{u"snip_with_app"_s, u"Chụp kèm cửa sổ i-Zentrivo"_s,
                                       u"Chụp màn hình, kéo chọn vùng rồi gửi vào cuộc trò chuyện"_s, kComposing,
                                       {kCommand, kOption, Qt::Key_S}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::snipWithoutApp()
{
    static const VanuShortcut shortcut{u"snip_without_app"_s, u"Chụp KHÔNG kèm cửa sổ i-Zentrivo"_s,
                                       u"Chọn cửa sổ/màn hình khác để chụp, kéo chọn vùng rồi gửi"_s, kComposing,
                                       {kCommand, kOption, Qt::Key_A}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::editLastMessage()
{
    static const VanuShortcut shortcut{u"edit_last"_s, u"Sửa tin cuối"_s,
                                       u"Chỉnh sửa tin nhắn văn bản gần nhất bạn đã gửi"_s, kMessages, {Qt::Key_Up}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::markRoomRead()
{
    static const VanuShortcut shortcut{u"mark_read"_s, u"Đánh dấu đã đọc"_s,
                                       u"Đánh dấu toàn bộ tin nhắn trong phòng là đã đọc"_s, kMessages, {Qt::Key_Escape}};
    return shortcut;
}

const VanuShortcut& VanuShortcuts::showHelp()
{
    static const VanuShortcut shortcut{u"show_help"_s, u"Danh sách phím tắt"_s, u"Hiển thị bảng hướng dẫn toàn bộ phím tắt"_s,
                                       kHelp, {kCommand, Qt::Key_Shift, Qt::Key_Slash}};
    return shortcut;
}

QList<VanuShortcut> VanuShortcuts::all()
{
    return {focusSearch(),   focusComposer(),     nextRoom(),    previousRoom(),   newChat(),
            toggleRoomInfo(), toggleThreads(),     togglePinned(), openSettings(),   uploadFile(),
            startVoiceMessage(), snipWithApp(),    snipWithoutApp(), editLastMessage(), markRoomRead()};
}

QList<ShortcutGroup> VanuShortcuts::grouped()
{
    QList<ShortcutGroup> groups;
    for (const VanuShortcut& shortcut : all()) {
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const ShortcutGroup& candidate) { return candidate.name == shortcut.group; });
        if (group == groups.end())
            groups.append({shortcut.group, {shortcut}});
        else
            group->shortcuts.append(shortcut);
    }
    return groups;
}

QList<ShortcutBinding> VanuShortcuts::bindings()
{
    return {
        {focusSearch(), ShortcutIntent::focusSearch},
        {focusComposer(), ShortcutIntent::focusComposer},
        {nextRoom(), ShortcutIntent::nextRoom},
        {previousRoom(), ShortcutIntent::previousRoom},
        {newChat(), ShortcutIntent::newChat},
        {toggleRoomInfo(), ShortcutIntent::toggleRoomInfo},
        {toggleThreads(), ShortcutIntent::toggleThreads},
        {togglePinned(), ShortcutIntent::togglePinned},
        {openSettings(), ShortcutIntent::openSettings},
        {uploadFile(), ShortcutIntent::uploadFile},
        {startVoiceMessage(), ShortcutIntent::startVoiceMessage},
        {snipWithApp(), ShortcutIntent::snipWithApp},
        {snipWithoutApp(), ShortcutIntent::snipWithoutApp},
        {showHelp(), ShortcutIntent::showShortcutsHelp},
    };
}

} // namespace zv
