#pragma once

#include "core/notifications/notification_settings.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zv {

// What the room settings dialog changes besides the room's Matrix state: the user's own notification level of
// the room (the account's push rules), the room's own notification sound and the consent to send the room's
// media to the AI service. The application serves it from the room service, the notification settings and the
// consent store; widget tests from memory.
class RoomSettingsServices
{
public:
    enum class Level { notify, mentionsOnly, dontNotify };
    enum class AiConsent { none, oneTime, alwaysForRoom };

    virtual ~RoomSettingsServices() = default;

    virtual Level notificationLevel(const QString& roomId) const = 0;
    // True when the level was applied.
    virtual QCoro::Task<bool> setNotificationLevel(QString roomId, Level level) = 0;

    // The room's effective sound: its own preset when one is stored, else the user's general one.
    virtual NotificationSoundPreset soundPreset(const QString& roomId) const = 0;
    virtual QCoro::Task<void> setSoundPreset(QString roomId, NotificationSoundPreset preset) = 0;
    virtual void playSample(NotificationSoundPreset preset) = 0;

    virtual AiConsent aiConsent(const QString& roomId) const = 0;
    // Withdraws the consent; the text of the failure when the stored consent could not be removed.
    virtual std::optional<QString> revokeAiConsent(const QString& roomId) = 0;
};

} // namespace zv
