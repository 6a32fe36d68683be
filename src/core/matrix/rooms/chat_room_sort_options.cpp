#include "core/matrix/rooms/chat_room_sort_options.h"

#include "platform/json/qt_json.h"

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

struct SortModeEntry
{
    const char* name;
    ChatRoomSortModeLook look;
};

// Icons of the shipped icon font: schedule, mark_chat_unread, person, admin_panel_settings, sort_by_alpha.
const std::array<SortModeEntry, kChatRoomSortModes.size()> kSortModeEntries{{
    {"latestActivity",
        {u"Tin nhắn mới nhất"_s, u"Mới nhất"_s, u"Chuẩn thời gian thực, không nhảy vị trí khi vừa đọc"_s, 0xe8b5}},
    {"unreadFirst",
        {u"Ưu tiên Chưa đọc & @Nhắc tên"_s, u"Chưa đọc & @Tag"_s, u"Đưa phòng có @nhắc tên và tin chưa đọc lên đầu"_s,
            0xf189}},
    {"directFirst",
        {u"Cá nhân (1-1) trước, Nhóm sau"_s, u"Cá nhân trước"_s, u"Ưu tiên hội thoại trực tiếp 1-1 lên trên nhóm"_s,
            0xe7fd}},
    {"managedGroupsFirst",
        {u"Nhóm Quản trị (Admin / Mod) trước"_s, u"Nhóm quản trị"_s,
            u"Đưa các nhóm bạn là Trưởng/Phó nhóm lên đầu"_s, 0xef3d}},
    {"alphabetical",
        {u"Tên cuộc hội thoại (A → Z)"_s, u"Tên A → Z"_s, u"Tra cứu nhanh theo bảng chữ cái Tiếng Việt"_s, 0xe053}},
}};

const SortModeEntry& sortModeEntry(ChatRoomSortMode mode)
{
    return kSortModeEntries.at(static_cast<std::size_t>(mode));
}

// The text form of a JSON value: a string's own text, the JSON text of anything else.
QString storedValueText(const nlohmann::json& value)
{
    if (value.is_string())
        return platform::json::toQString(value.get<std::string>());
    return platform::json::toQString(value.dump());
}

} // namespace

const ChatRoomSortModeLook& lookOf(ChatRoomSortMode mode)
{
    return sortModeEntry(mode).look;
}

QString toString(ChatRoomSortMode mode)
{
    return QString::fromLatin1(sortModeEntry(mode).name);
}

QString debugText(ChatRoomSortMode mode)
{
    return u"ChatRoomSortMode."_s + toString(mode);
}

ChatRoomSortMode chatRoomSortModeFromName(const QString& name)
{
    for (const ChatRoomSortMode mode : kChatRoomSortModes) {
        if (name == QLatin1StringView(sortModeEntry(mode).name))
            return mode;
    }
    return ChatRoomSortMode::latestActivity;
}

const ChatRoomSortOptions& ChatRoomSortOptions::defaults()
{
    static const ChatRoomSortOptions options;
    return options;
}

ChatRoomSortOptions ChatRoomSortOptions::copyWith(std::optional<ChatRoomSortMode> newMode,
    std::optional<bool> newKeepPinnedOrder, std::optional<bool> newDeprioritizeMuted) const
{
    return {newMode.value_or(mode), newKeepPinnedOrder.value_or(keepPinnedOrder),
        newDeprioritizeMuted.value_or(deprioritizeMuted)};
}

nlohmann::ordered_json ChatRoomSortOptions::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["mode"] = platform::json::toStdString(toString(mode));
    json["keepPinnedOrder"] = keepPinnedOrder;
    json["deprioritizeMuted"] = deprioritizeMuted;
    return json;
}

std::string ChatRoomSortOptions::toJsonText() const
{
    return toJson().dump();
}

ChatRoomSortOptions ChatRoomSortOptions::fromJson(const nlohmann::json& json)
{
    ChatRoomSortOptions options;
    if (!json.is_object())
        return options;
    if (const nlohmann::json* mode = platform::json::findMember(json, "mode"))
        options.mode = chatRoomSortModeFromName(storedValueText(*mode));
    options.keepPinnedOrder = platform::json::optBool(json, "keepPinnedOrder").value_or(true);
    options.deprioritizeMuted = platform::json::optBool(json, "deprioritizeMuted").value_or(false);
    return options;
}

QString ChatRoomSortOptions::activeBannerLabel() const
{
    if (mode == ChatRoomSortMode::latestActivity)
        return deprioritizeMuted ? u"Hạ ưu tiên phòng tắt thông báo"_s : u"Mới nhất"_s;
    const ChatRoomSortModeLook& look = lookOf(mode);
    return deprioritizeMuted ? look.shortLabel + u" · Hạ ưu tiên tắt TB"_s : look.label;
}

QString chatRoomSortPreferencesKey(const std::optional<QString>& userId)
{
    const QString trimmed = userId ? userId->trimmed() : QString();
    return u"vanu_chat_room_sort_v1_"_s + (trimmed.isEmpty() ? u"guest"_s : trimmed);
}

} // namespace zv
