#pragma once

#include <nlohmann/json.hpp>

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zv {

// The notification sounds: the device's own, four synthesized tones and a sound file of the user's.
enum class NotificationSoundPreset { systemDefault, vanuChime, subtlePop, waterDrop, enterpriseTone, customFile };

struct NotificationSoundPresets
{
    NotificationSoundPresets() = delete;

    // Every preset in list order.
    static const QList<NotificationSoundPreset>& all();
    // The stored form ("water_drop").
    static QString id(NotificationSoundPreset preset);
    // The name the sound picker shows ("Giọt nước (Water Drop)").
    static QString label(NotificationSoundPreset preset);
    static QString description(NotificationSoundPreset preset);
    // The preset stored as `id`; systemDefault for none or an unknown id.
    static NotificationSoundPreset fromId(const std::optional<QString>& id);
};

// One user's notification preferences. Stored as one JSON object per user; toJson writes the keys in a fixed
// order, fromJson reads a record written by any version.
struct NotificationSettings
{
    bool enableDirectMessages = true;
    bool enableGroupMessages = true;
    bool enableMentions = true;
    bool enableSound = true;
    bool enableVibration = true;
    // Whether notifications may show the message text and a picture of its media.
    bool showMessagePreview = true;
    NotificationSoundPreset soundPreset = NotificationSoundPreset::systemDefault;
    std::optional<QString> customSoundPath;
    std::optional<QString> customSoundName;
    bool enableAppBadge = true;
    bool enableChatBubbles = false;
    // Room id -> preset id, for rooms with a sound of their own.
    QMap<QString, QString> roomSoundPresets;
    // The social network: comments and replies, reactions (and profile likes), mentions, and new posts of
    // followed people.
    bool enableSocialComments = true;
    bool enableSocialReactions = true;
    bool enableSocialMentions = true;
    bool enableSocialNewPosts = true;

    bool operator==(const NotificationSettings&) const = default;

    // Thrown by fromJson for a record with a value of the wrong type.
    struct UnreadableRecord : std::exception
    {
        explicit UnreadableRecord(std::string key) : message("unreadable notification settings key " + key) {}
        const char* what() const noexcept override { return message.c_str(); }
        std::string message;
    };

    nlohmann::ordered_json toJson() const;
    // A missing or null flag takes its default; a value of the wrong type makes the whole record unreadable
    // (throws UnreadableRecord) rather than half read.
    static NotificationSettings fromJson(const nlohmann::json& json);

    // The room's own preset when one is stored, else the general one.
    NotificationSoundPreset presetForRoom(const QString& roomId) const;
};

} // namespace zv
