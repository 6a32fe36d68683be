#pragma once

#include <nlohmann/json.hpp>

#include <optional>

namespace zv {

// The chat switches of one account.
struct ChatPreferences
{
    bool sendTypingNotifications = true;
    bool showTypingNotifications = true;
    bool twelveHourTime = false;
    bool alwaysShowTimestamps = false;
    bool showReadReceipts = true;
    bool showJoinLeaves = true;
    bool showDisplaynameChanges = true;
    bool showAvatarChanges = true;
    bool showRedactions = true;
    bool enableBigEmoji = true;
    bool ctrlEnterToSend = false;

    // All eleven keys, in the order of the fields.
    nlohmann::ordered_json toJson() const;
    // Each key with a boolean value gives its field; a missing key or a value of another type gives the
    // field's default.
    static ChatPreferences fromJson(const nlohmann::json& object);

    struct Changes
    {
        std::optional<bool> sendTypingNotifications = std::nullopt;
        std::optional<bool> showTypingNotifications = std::nullopt;
        std::optional<bool> twelveHourTime = std::nullopt;
        std::optional<bool> alwaysShowTimestamps = std::nullopt;
        std::optional<bool> showReadReceipts = std::nullopt;
        std::optional<bool> showJoinLeaves = std::nullopt;
        std::optional<bool> showDisplaynameChanges = std::nullopt;
        std::optional<bool> showAvatarChanges = std::nullopt;
        std::optional<bool> showRedactions = std::nullopt;
        std::optional<bool> enableBigEmoji = std::nullopt;
        std::optional<bool> ctrlEnterToSend = std::nullopt;
    };
    // A copy with the given fields replaced: copyWith({.twelveHourTime = true}).
    ChatPreferences copyWith(const Changes& changes) const;

    bool operator==(const ChatPreferences&) const = default;
};

} // namespace zv
