#include "core/preferences/chat_preferences.h"

namespace zv {

namespace {

// The fields with their stored keys, in the stored order.
struct Field
{
    const char* key;
    bool ChatPreferences::*member;
    std::optional<bool> ChatPreferences::Changes::*change;
};

constexpr Field kFields[] = {
    {"send_typing", &ChatPreferences::sendTypingNotifications, &ChatPreferences::Changes::sendTypingNotifications},
    {"show_typing", &ChatPreferences::showTypingNotifications, &ChatPreferences::Changes::showTypingNotifications},
    {"twelve_hour_time", &ChatPreferences::twelveHourTime, &ChatPreferences::Changes::twelveHourTime},
    {"always_show_timestamps", &ChatPreferences::alwaysShowTimestamps, &ChatPreferences::Changes::alwaysShowTimestamps},
    {"show_read_receipts", &ChatPreferences::showReadReceipts, &ChatPreferences::Changes::showReadReceipts},
    {"show_join_leaves", &ChatPreferences::showJoinLeaves, &ChatPreferences::Changes::showJoinLeaves},
    {"show_displayname_changes", &ChatPreferences::showDisplaynameChanges,
        &ChatPreferences::Changes::showDisplaynameChanges},
    {"show_avatar_changes", &ChatPreferences::showAvatarChanges, &ChatPreferences::Changes::showAvatarChanges},
    {"show_redactions", &ChatPreferences::showRedactions, &ChatPreferences::Changes::showRedactions},
    {"big_emoji", &ChatPreferences::enableBigEmoji, &ChatPreferences::Changes::enableBigEmoji},
    {"ctrl_enter_to_send", &ChatPreferences::ctrlEnterToSend, &ChatPreferences::Changes::ctrlEnterToSend},
};

} // namespace

nlohmann::ordered_json ChatPreferences::toJson() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const Field& field : kFields)
        object[field.key] = this->*field.member;
    return object;
}

ChatPreferences ChatPreferences::fromJson(const nlohmann::json& object)
{
    ChatPreferences preferences;
    if (!object.is_object())
        return preferences;
    for (const Field& field : kFields) {
        const auto value = object.find(field.key);
        if (value != object.end() && value->is_boolean())
            preferences.*field.member = value->get<bool>();
    }
    return preferences;
}

ChatPreferences ChatPreferences::copyWith(const Changes& changes) const
{
    ChatPreferences copy = *this;
    for (const Field& field : kFields) {
        if (const auto& change = changes.*field.change)
            copy.*field.member = *change;
    }
    return copy;
}

} // namespace zv
