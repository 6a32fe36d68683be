#pragma once

#include "core/notifications/notification_settings.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

namespace platform {
class AudioPlayback;
class AudioPlayerService;
class PreferencesService;
} // namespace platform

// Every signed-in user's notification preferences, kept in the preferences store as one JSON text per user.
// Holds the active user's set in memory, remembers every set it loaded or saved during the process (switching
// back to an account shows its set at once), announces each change and plays the samples of the sounds.
// Main thread only; the background push handler reads stored sets through readStoredSettings.
class NotificationSettingsService : public QObject
{
    Q_OBJECT

public:
    // The key the settings lived under before they were kept per user.
    static constexpr const char* kLegacyKey = "vanu_user_notification_settings_v1";
    static constexpr const char* kUserKeyPrefix = "vanu_user_notification_settings_v2_";

    // The process-wide service, over the registered preferences store and audio player.
    static NotificationSettingsService& instance();

    // Null services mean the registered ones, looked up at each use.
    explicit NotificationSettingsService(std::shared_ptr<platform::PreferencesService> preferences = nullptr,
        std::shared_ptr<platform::AudioPlayerService> audio = nullptr, QObject* parent = nullptr);
    ~NotificationSettingsService() override;

    // Loads the shared set of the signed-out app. On failure keeps the current set with previews off.
    QCoro::Task<NotificationSettings> initialize();
    // Makes the user's set the current one (at once from memory, then from storage) and returns what was read.
    QCoro::Task<NotificationSettings> loadSettingsForUser(std::optional<QString> userId);
    // From memory only: the current set without a user, the user's remembered set, or the defaults for a user
    // that is neither remembered nor active.
    NotificationSettings getSettingsForUser(const std::optional<QString>& userId) const;
    NotificationSettings currentSettings() const { return current_; }
    // Saves the set for the user (the active user without one). Memory and the change signal follow at once;
    // a failed write only logs.
    QCoro::Task<void> updateSettings(NotificationSettings settings, std::optional<QString> userId = std::nullopt);

    NotificationSoundPreset getRoomSoundPreset(const QString& roomId,
                                               const std::optional<QString>& userId = std::nullopt) const;
    // The general preset or the device sound removes the room's own entry: the room follows the general sound.
    QCoro::Task<void> setRoomSoundPreset(QString roomId, NotificationSoundPreset preset,
                                         std::optional<QString> userId = std::nullopt);

    // Plays the preset's sound when sound is on: the custom file when chosen and present, else the
    // synthesized tone; the system alert sound when the player cannot play. Never fails outward.
    QCoro::Task<void> playSampleSound(NotificationSoundPreset preset, std::optional<QString> customPath = std::nullopt);

    // The system alert sound, used when no audio player can play (no audio device).
    void setAlertSound(std::function<void()> alertSound) { alertSound_ = std::move(alertSound); }

    // The stored set of a user, read fresh from disk without touching any service state; the defaults on any
    // failure. For contexts without a service instance.
    static NotificationSettings readStoredSettings(const std::optional<QString>& userId,
        std::shared_ptr<platform::PreferencesService> preferences = nullptr);
    // The legacy key for no user, else the per-user key with every character but [A-Za-z0-9_] as "_".
    static QString storageKeyForUser(const std::optional<QString>& userId);

signals:
    // After every change of the current set and after every save.
    void changed();

private:
    std::shared_ptr<platform::PreferencesService> preferences() const;
    NotificationSettings readKey(const QString& key);
    void playFallback();

    std::shared_ptr<platform::PreferencesService> preferences_;
    std::shared_ptr<platform::AudioPlayerService> audio_;
    NotificationSettings current_;
    std::optional<QString> activeKey_;
    QHash<QString, NotificationSettings> cache_;
    std::unique_ptr<platform::AudioPlayback> player_;
    std::function<void()> alertSound_;
};

} // namespace zv
