#pragma once

#include <QString>

#include <optional>

namespace zv {

// A notification sound as the alert channel sees it: its stored id and the label the sound picker shows.
struct AlertSoundPreset
{
    QString id;
    QString label;

    static AlertSoundPreset systemDefault();
};

// The notification channel that matches the sound and vibration switches and the sound preset. A changed
// setting selects another channel id rather than changing an existing channel.
struct NotificationAlertChannel
{
    QString id;
    QString name;
    bool playSound = false;
    bool enableVibration = false;
    // The preset's own sound; none for the system sound and a custom file.
    std::optional<QString> soundResource;

    static NotificationAlertChannel forSettings(bool soundOn, bool vibrationOn,
                                                const AlertSoundPreset& preset = AlertSoundPreset::systemDefault());
    // Sound and vibration on, system sound.
    static const NotificationAlertChannel& fcmDefault();
    // Neither sound nor vibration.
    static const NotificationAlertChannel& silent();
    // The sound resource of a preset id; none for presets without one.
    static std::optional<QString> soundResourceOf(const QString& presetId);

    bool operator==(const NotificationAlertChannel&) const = default;
};

} // namespace zv
