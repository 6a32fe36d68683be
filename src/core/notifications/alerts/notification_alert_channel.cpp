#include "core/notifications/alerts/notification_alert_channel.h"

using namespace Qt::StringLiterals;

namespace zv {

AlertSoundPreset AlertSoundPreset::systemDefault()
{
    return {u"system_default"_s, {}};
}

std::optional<QString> NotificationAlertChannel::soundResourceOf(const QString& presetId)
{
    if (presetId == u"vanu_chime")
        return u"vanu_chime"_s;
    if (presetId == u"subtle_pop")
        return u"vanu_subtle_pop"_s;
    if (presetId == u"water_drop")
        return u"vanu_water_drop"_s;
    if (presetId == u"enterprise_tone")
        return u"vanu_enterprise_tone"_s;
    return std::nullopt;
}

NotificationAlertChannel NotificationAlertChannel::forSettings(bool soundOn, bool vibrationOn,
                                                               const AlertSoundPreset& preset)
{
    const QString tag = vibrationOn ? u"vib"_s : u"novib"_s;
    NotificationAlertChannel channel;
    channel.enableVibration = vibrationOn;
    if (!soundOn) {
        channel.id = u"vanu_msg_v3_nosound_"_s + tag;
        channel.name = vibrationOn ? u"Tin nhắn – chỉ rung"_s : u"Tin nhắn – im lặng"_s;
        return channel;
    }
    channel.playSound = true;
    channel.soundResource = soundResourceOf(preset.id);
    const QString namePart = channel.soundResource ? preset.label : u"âm hệ thống"_s;
    channel.id = u"vanu_msg_v3_"_s + (channel.soundResource ? preset.id : u"system_default"_s) + u'_' + tag;
    channel.name = u"Tin nhắn – "_s + namePart + (vibrationOn ? QString() : u" – không rung"_s);
    return channel;
}

const NotificationAlertChannel& NotificationAlertChannel::fcmDefault()
{
    static const NotificationAlertChannel channel = forSettings(true, true);
    return channel;
}

const NotificationAlertChannel& NotificationAlertChannel::silent()
{
    static const NotificationAlertChannel channel = forSettings(false, false);
    return channel;
}

} // namespace zv
