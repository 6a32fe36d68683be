#include "core/notifications/settings/notification_settings_service.h"

#include "core/notifications/background/notification_hashes.h"
#include "core/notifications/settings/notification_sound_synth.h"
#include "platform/audio_player/audio_player_service.h"
#include "platform/json/qt_json.h"
#include "platform/services/platform_registry.h"
#include "platform/services/preferences_service.h"
#include "platform/services/service_names.h"

#include <QFileInfo>
#include <QPointer>

#include <typeinfo>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

void diagnostic(const QString& line)
{
    notificationConsole(line);
}

// The stored text decoded: the defaults for no text or JSON that is not an object; throws for a record
// fromJson cannot read.
NotificationSettings decode(const QVariant& stored)
{
    const QString text = stored.isValid() ? stored.toString() : QString();
    if (text.isEmpty())
        return {};
    const auto json = platform::json::parseJson(text.toUtf8());
    if (!json || !json->is_object())
        return {};
    return NotificationSettings::fromJson(*json);
}

QString storedText(const platform::PreferencesService& preferences, const QString& key)
{
    const QVariant value = preferences.value(key);
    return value.isValid() ? value.toString() : QString();
}

} // namespace

NotificationSettingsService& NotificationSettingsService::instance()
{
    static NotificationSettingsService service;
    return service;
}

NotificationSettingsService::NotificationSettingsService(std::shared_ptr<platform::PreferencesService> preferences,
    std::shared_ptr<platform::AudioPlayerService> audio, QObject* parent)
    : QObject(parent), preferences_(std::move(preferences)), audio_(std::move(audio))
{
}

NotificationSettingsService::~NotificationSettingsService() = default;

std::shared_ptr<platform::PreferencesService> NotificationSettingsService::preferences() const
{
    if (preferences_)
        return preferences_;
    return platform::registry().require<platform::PreferencesService>(platform::names::preferences);
}

QString NotificationSettingsService::storageKeyForUser(const std::optional<QString>& userId)
{
    const QString trimmed = userId ? userId->trimmed() : QString();
    if (trimmed.isEmpty())
        return QString::fromLatin1(kLegacyKey);
    QString sanitised = trimmed;
    for (QChar& c : sanitised) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (!keep)
            c = u'_';
    }
    return QString::fromLatin1(kUserKeyPrefix) + sanitised;
}

NotificationSettings NotificationSettingsService::readKey(const QString& key)
{
    auto store = preferences();
    QString text = storedText(*store, key);
    const QString legacy = QString::fromLatin1(kLegacyKey);
    if (text.isEmpty() && key != legacy) {
        // The first user to load after the upgrade to per-user settings takes the shared set over.
        const QString legacyText = storedText(*store, legacy);
        if (!legacyText.isEmpty()) {
            if (store->setValue(key, legacyText))
                store->remove(legacy);
            text = legacyText;
        }
    }
    return decode(text);
}

QCoro::Task<NotificationSettings> NotificationSettingsService::loadSettingsForUser(std::optional<QString> userId)
{
    const QString key = storageKeyForUser(userId);
    if (activeKey_ != key) {
        activeKey_ = key;
        current_ = cache_.value(key, NotificationSettings{});
        emit changed();
    }
    NotificationSettings loaded;
    try {
        loaded = readKey(key);
    } catch (const std::exception& error) {
        diagnostic(u"⚠️ Error loading notification settings for %1: %2"_s.arg(userId.value_or(QString()),
                                                                               QString::fromLatin1(typeid(error).name())));
        loaded = cache_.value(key, NotificationSettings{});
    }
    cache_.insert(key, loaded);
    if (activeKey_ == key) {
        current_ = loaded;
        emit changed();
    }
    co_return loaded;
}

QCoro::Task<NotificationSettings> NotificationSettingsService::initialize()
{
    try {
        co_await loadSettingsForUser(std::nullopt);
    } catch (const std::exception& error) {
        current_.showMessagePreview = false;
        diagnostic(u"⚠️ Error loading notification settings: %1"_s.arg(QString::fromLatin1(typeid(error).name())));
    }
    emit changed();
    co_return current_;
}

NotificationSettings NotificationSettingsService::getSettingsForUser(const std::optional<QString>& userId) const
{
    if (!userId || userId->trimmed().isEmpty())
        return current_;
    const QString key = storageKeyForUser(userId);
    const auto found = cache_.constFind(key);
    if (found != cache_.cend())
        return *found;
    if (activeKey_ != key)
        return NotificationSettings{};
    return current_;
}

QCoro::Task<void> NotificationSettingsService::updateSettings(NotificationSettings settings,
                                                              std::optional<QString> userId)
{
    QString key;
    if (userId && !userId->trimmed().isEmpty())
        key = storageKeyForUser(userId);
    else if (activeKey_)
        key = *activeKey_;
    else
        key = QString::fromLatin1(kLegacyKey);

    cache_.insert(key, settings);
    if (!activeKey_ || *activeKey_ == key) {
        activeKey_ = key;
        current_ = settings;
    }
    emit changed();

    const std::string json = settings.toJson().dump();
    try {
        if (!preferences()->setValue(key, QString::fromStdString(json)))
            throw std::runtime_error("the preferences file could not be written");
        diagnostic(u"✅ Notification settings saved for [%1 / %2]: %3"_s.arg(userId.value_or(QString()), key,
                                                                               QString::fromStdString(json)));
    } catch (const std::exception& error) {
        diagnostic(u"⚠️ Error saving notification settings: %1"_s.arg(QString::fromUtf8(error.what())));
    }
    co_return;
}

NotificationSoundPreset NotificationSettingsService::getRoomSoundPreset(const QString& roomId,
                                                                        const std::optional<QString>& userId) const
{
    return getSettingsForUser(userId).presetForRoom(roomId);
}

QCoro::Task<void> NotificationSettingsService::setRoomSoundPreset(QString roomId, NotificationSoundPreset preset,
                                                                  std::optional<QString> userId)
{
    NotificationSettings settings = getSettingsForUser(userId);
    // A user held neither in memory nor as the active one: start from the stored set, not from the defaults
    // that getSettingsForUser answers, or saving the room's sound would reset every other setting of theirs.
    const QString key = storageKeyForUser(userId);
    if (userId && !userId->trimmed().isEmpty() && !cache_.contains(key) && activeKey_ != key)
        settings = readStoredSettings(userId, preferences());
    if (preset == settings.soundPreset || preset == NotificationSoundPreset::systemDefault)
        settings.roomSoundPresets.remove(roomId);
    else
        settings.roomSoundPresets.insert(roomId, NotificationSoundPresets::id(preset));
    co_await updateSettings(std::move(settings), std::move(userId));
}

void NotificationSettingsService::playFallback()
{
    if (alertSound_)
        alertSound_();
}

QCoro::Task<void> NotificationSettingsService::playSampleSound(NotificationSoundPreset preset,
                                                               std::optional<QString> customPath)
{
    // Haptic feedback has no counterpart on a desktop: the vibration switch changes nothing here.
    if (!current_.enableSound)
        co_return;
    try {
        if (!player_) {
            auto audio = audio_;
            if (!audio)
                audio = platform::registry().service<platform::AudioPlayerService>(platform::names::audioPlayer);
            // Without an output device a player would play into nothing: the system alert sound is heard.
            if (audio && !audio->hasOutputDevice()) {
                diagnostic(u"ℹ️ No audio output device; playing the system alert sound"_s);
                audio.reset();
            }
            if (audio) {
                QPointer<NotificationSettingsService> self(this);
                platform::AudioPlaybackCallbacks callbacks;
                callbacks.error = [self](platform::AudioPlaybackError, const QString& text) {
                    if (!self)
                        return;
                    diagnostic(u"⚠️ Error playing sample sound: %1"_s.arg(text));
                    self->playFallback();
                };
                player_ = audio->create(std::move(callbacks));
            }
        }
        if (!player_) {
            playFallback();
            co_return;
        }
        const QString path = customPath.value_or(current_.customSoundPath.value_or(QString()));
        if (preset == NotificationSoundPreset::customFile && !path.isEmpty() && QFileInfo(path).isFile()) {
            player_->pause();
            player_->setSourceFile(path);
            player_->play();
            co_return;
        }
        // The synthesized tone, played from memory.
        const QString url = NotificationSoundSynth::getWavDataUrl(preset);
        const QByteArray wav = QByteArray::fromBase64(url.mid(url.indexOf(u',') + 1).toLatin1());
        player_->pause();
        player_->setSourceBytes(wav, u"audio/wav"_s);
        player_->play();
    } catch (const std::exception& error) {
        diagnostic(u"⚠️ Error playing sample sound: %1"_s.arg(QString::fromUtf8(error.what())));
        playFallback();
    }
}

NotificationSettings NotificationSettingsService::readStoredSettings(const std::optional<QString>& userId,
    std::shared_ptr<platform::PreferencesService> preferences)
{
    try {
        if (!preferences)
            preferences = platform::registry().require<platform::PreferencesService>(platform::names::preferences);
        preferences->reload();
        QString text = storedText(*preferences, storageKeyForUser(userId));
        if (text.isEmpty())
            text = storedText(*preferences, QString::fromLatin1(kLegacyKey));
        return decode(text);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace zv
