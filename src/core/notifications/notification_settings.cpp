#include "core/notifications/notification_settings.h"

#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace jsonutil = platform::json;

const QList<NotificationSoundPreset>& NotificationSoundPresets::all()
{
    using P = NotificationSoundPreset;
    static const QList<P> presets{P::systemDefault, P::vanuChime, P::subtlePop, P::waterDrop, P::enterpriseTone,
                                  P::customFile};
    return presets;
}

QString NotificationSoundPresets::id(NotificationSoundPreset preset)
{
    switch (preset) {
    case NotificationSoundPreset::systemDefault: return u"system_default"_s;
    case NotificationSoundPreset::vanuChime: return u"vanu_chime"_s;
    case NotificationSoundPreset::subtlePop: return u"subtle_pop"_s;
    case NotificationSoundPreset::waterDrop: return u"water_drop"_s;
    case NotificationSoundPreset::enterpriseTone: return u"enterprise_tone"_s;
    case NotificationSoundPreset::customFile: return u"custom_file"_s;
    }
    return u"system_default"_s;
}

QString NotificationSoundPresets::label(NotificationSoundPreset preset)
{
    switch (preset) {
    case NotificationSoundPreset::systemDefault: return u"Mặc định hệ thống (System Default)"_s;
    case NotificationSoundPreset::vanuChime: return u"Chuông Zentrivo (Signature Chime)"_s;
    case NotificationSoundPreset::subtlePop: return u"Nhẹ nhàng (Subtle Pop)"_s;
    case NotificationSoundPreset::waterDrop: return u"Giọt nước (Water Drop)"_s;
    case NotificationSoundPreset::enterpriseTone: return u"Doanh nghiệp (Enterprise)"_s;
    case NotificationSoundPreset::customFile: return u"Tệp của bạn (Custom File)"_s;
    }
    return {};
}

QString NotificationSoundPresets::description(NotificationSoundPreset preset)
{
    switch (preset) {
    case NotificationSoundPreset::systemDefault: return u"Âm thanh thông báo chuẩn của thiết bị"_s;
    case NotificationSoundPreset::vanuChime: return u"Âm thanh trong trẻo, vui tươi đặc trưng"_s;
    case NotificationSoundPreset::subtlePop: return u"Âm thanh thanh lịch, không gây gián đoạn"_s;
    case NotificationSoundPreset::waterDrop: return u"Âm thanh tự nhiên, êm tai"_s;
    case NotificationSoundPreset::enterpriseTone: return u"Âm thanh chuẩn mực cho môi trường công sở"_s;
    case NotificationSoundPreset::customFile: return u"Âm thanh từ tệp mp3, wav, ogg, m4a của bạn"_s;
    }
    return {};
}

NotificationSoundPreset NotificationSoundPresets::fromId(const std::optional<QString>& id)
{
    if (id) {
        for (const auto preset : all()) {
            if (NotificationSoundPresets::id(preset) == *id)
                return preset;
        }
    }
    return NotificationSoundPreset::systemDefault;
}

nlohmann::ordered_json NotificationSettings::toJson() const
{
    nlohmann::ordered_json json;
    json["enable_direct_messages"] = enableDirectMessages;
    json["enable_group_messages"] = enableGroupMessages;
    json["enable_mentions"] = enableMentions;
    json["enable_sound"] = enableSound;
    json["enable_vibration"] = enableVibration;
    json["show_message_preview"] = showMessagePreview;
    json["sound_preset"] = jsonutil::toStdString(NotificationSoundPresets::id(soundPreset));
    if (customSoundPath)
        json["custom_sound_path"] = jsonutil::toStdString(*customSoundPath);
    if (customSoundName)
        json["custom_sound_name"] = jsonutil::toStdString(*customSoundName);
    json["enable_app_badge"] = enableAppBadge;
    json["enable_chat_bubbles"] = enableChatBubbles;
    auto rooms = nlohmann::ordered_json::object();
    for (auto it = roomSoundPresets.cbegin(); it != roomSoundPresets.cend(); ++it)
        rooms[jsonutil::toStdString(it.key())] = jsonutil::toStdString(it.value());
    json["room_sound_presets"] = std::move(rooms);
    json["enable_social_comments"] = enableSocialComments;
    json["enable_social_reactions"] = enableSocialReactions;
    json["enable_social_mentions"] = enableSocialMentions;
    json["enable_social_new_posts"] = enableSocialNewPosts;
    return json;
}

namespace {

bool readFlag(const nlohmann::json& json, const char* key, bool fallback)
{
    const auto* value = jsonutil::findMember(json, key);
    if (!value || value->is_null())
        return fallback;
    if (!value->is_boolean())
        throw NotificationSettings::UnreadableRecord(key);
    return value->get<bool>();
}

std::optional<QString> readText(const nlohmann::json& json, const char* key)
{
    const auto* value = jsonutil::findMember(json, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw NotificationSettings::UnreadableRecord(key);
    return jsonutil::toQString(value->get<std::string>());
}

// A room map value in its text form: texts as they are, anything else as its JSON text.
QString textForm(const nlohmann::json& value)
{
    if (value.is_string())
        return jsonutil::toQString(value.get<std::string>());
    return jsonutil::toQString(value.dump());
}

} // namespace

NotificationSettings NotificationSettings::fromJson(const nlohmann::json& json)
{
    NotificationSettings settings;
    settings.enableDirectMessages = readFlag(json, "enable_direct_messages", true);
    settings.enableGroupMessages = readFlag(json, "enable_group_messages", true);
    settings.enableMentions = readFlag(json, "enable_mentions", true);
    settings.enableSound = readFlag(json, "enable_sound", true);
    settings.enableVibration = readFlag(json, "enable_vibration", true);
    settings.showMessagePreview = readFlag(json, "show_message_preview", true);
    settings.soundPreset = NotificationSoundPresets::fromId(readText(json, "sound_preset"));
    settings.customSoundPath = readText(json, "custom_sound_path");
    settings.customSoundName = readText(json, "custom_sound_name");
    settings.enableAppBadge = readFlag(json, "enable_app_badge", true);
    settings.enableChatBubbles = readFlag(json, "enable_chat_bubbles", false);
    const auto& rooms = jsonutil::memberOrNull(json, "room_sound_presets");
    if (rooms.is_object()) {
        for (auto it = rooms.begin(); it != rooms.end(); ++it)
            settings.roomSoundPresets.insert(jsonutil::toQString(it.key()), textForm(it.value()));
    }
    settings.enableSocialComments = readFlag(json, "enable_social_comments", true);
    settings.enableSocialReactions = readFlag(json, "enable_social_reactions", true);
    settings.enableSocialMentions = readFlag(json, "enable_social_mentions", true);
    settings.enableSocialNewPosts = readFlag(json, "enable_social_new_posts", true);
    return settings;
}

NotificationSoundPreset NotificationSettings::presetForRoom(const QString& roomId) const
{
    const auto stored = roomSoundPresets.value(roomId);
    if (!stored.isEmpty())
        return NotificationSoundPresets::fromId(stored);
    return soundPreset;
}

} // namespace zv
