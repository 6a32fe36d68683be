#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>

namespace zv {

// How the rooms that are neither invites nor pinned are ordered. Stored by name.
enum class ChatRoomSortMode { latestActivity, unreadFirst, directFirst, managedGroupsFirst, alphabetical };

inline constexpr std::array<ChatRoomSortMode, 5> kChatRoomSortModes{ChatRoomSortMode::latestActivity,
    ChatRoomSortMode::unreadFirst, ChatRoomSortMode::directFirst, ChatRoomSortMode::managedGroupsFirst,
    ChatRoomSortMode::alphabetical};

// The fixed texts and icon of a mode: `label` titles its tile in the sort panel (and names it in the button's
// tooltip and the banner), `shortLabel` stands in the banner when muted rooms are also moved down, and
// `description` is the line under the label. `icon` is a code point of the shipped icon font.
struct ChatRoomSortModeLook
{
    QString label;
    QString shortLabel;
    QString description;
    char16_t icon;
};

const ChatRoomSortModeLook& lookOf(ChatRoomSortMode mode);
// The stored name ("unreadFirst").
QString toString(ChatRoomSortMode mode);
// "ChatRoomSortMode." followed by the name, for logs.
QString debugText(ChatRoomSortMode mode);
// The mode of exactly that name (case-sensitive); latestActivity for an empty or unknown one.
ChatRoomSortMode chatRoomSortModeFromName(const QString& name);

// The user's choice of room-list order.
struct ChatRoomSortOptions
{
    ChatRoomSortMode mode = ChatRoomSortMode::latestActivity;
    // Pinned rooms keep the user's pinned order instead of moving with new messages.
    bool keepPinnedOrder = true;
    // Muted rooms go below unmuted ones (outside the invite and pinned groups).
    bool deprioritizeMuted = false;

    static const ChatRoomSortOptions& defaults();
    bool isDefault() const { return *this == defaults(); }

    ChatRoomSortOptions copyWith(std::optional<ChatRoomSortMode> newMode, std::optional<bool> newKeepPinnedOrder = {},
        std::optional<bool> newDeprioritizeMuted = {}) const;

    // {"mode", "keepPinnedOrder", "deprioritizeMuted"} in that order.
    nlohmann::ordered_json toJson() const;
    // The stored form: toJson() as compact text.
    std::string toJsonText() const;
    // An unknown or missing mode reads as latestActivity; a switch that is not a JSON boolean as its default.
    // Other keys are ignored. A value that is not an object gives the defaults.
    static ChatRoomSortOptions fromJson(const nlohmann::json& json);

    // What the banner says of a non-default order.
    QString activeBannerLabel() const;

    friend bool operator==(const ChatRoomSortOptions&, const ChatRoomSortOptions&) = default;
};

// The preferences key of a user's choice: "vanu_chat_room_sort_v1_" and the user id with surrounding blanks
// trimmed, "guest" when there is no id or it is blank.
QString chatRoomSortPreferencesKey(const std::optional<QString>& userId);

} // namespace zv
