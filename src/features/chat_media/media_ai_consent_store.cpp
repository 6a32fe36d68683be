#include "features/chat_media/media_ai_consent_store.h"

#include "core/matrix/session/matrix_service.h"
#include "platform/prefs/preferences.h"
#include "platform/services/platform_registry.h"
#include "platform/services/service_names.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString base64Url(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

} // namespace

MediaAiConsentStore::MediaAiConsentStore(std::shared_ptr<platform::PreferencesService> preferences, CurrentUser currentUser)
    : preferences_(std::move(preferences))
    , currentUser_(std::move(currentUser))
{
}

MediaAiConsentStore& MediaAiConsentStore::instance()
{
    static MediaAiConsentStore store(platform::registry().service<platform::PreferencesService>(platform::names::preferences),
                                     [] { return MatrixService::instance().currentUserId(); });
    return store;
}

QString MediaAiConsentStore::storageKey(const QString& userId, const QString& roomId)
{
    return QString::fromLatin1(kKeyPrefix) + base64Url(userId.trimmed()) + u'_' + base64Url(roomId.trimmed());
}

QString MediaAiConsentStore::resolveUserId(const std::optional<QString>& userId) const
{
    if (userId && !userId->trimmed().isEmpty())
        return userId->trimmed();
    const std::optional<QString> current = currentUser_ ? currentUser_() : std::nullopt;
    if (current && !current->trimmed().isEmpty())
        return current->trimmed();
    return u"anonymous"_s;
}

QString MediaAiConsentStore::sessionKey(const QString& userId, const QString& roomId) const
{
    return userId.trimmed() + u"::"_s + roomId.trimmed();
}

bool MediaAiConsentStore::hasConsent(bool roomIsEncrypted, const QString& roomId, const std::optional<QString>& userId) const
{
    if (!roomIsEncrypted)
        return true;
    const QString user = resolveUserId(userId);
    if (sessionConsents_.contains(sessionKey(user, roomId)))
        return true;
    return getPersistentStatus(roomId, user) == MediaAiConsentStatus::alwaysForRoom;
}

MediaAiConsentStatus MediaAiConsentStore::getPersistentStatus(const QString& roomId, const std::optional<QString>& userId) const
{
    if (!preferences_) {
        qDebug().noquote() << u"[MediaAiConsentStore] Error reading consent: no preferences store"_s;
        return MediaAiConsentStatus::none;
    }
    const platform::prefs::Preferences preferences(preferences_);
    if (preferences.getString(storageKey(resolveUserId(userId), roomId)) == QLatin1String(kAlwaysValue))
        return MediaAiConsentStatus::alwaysForRoom;
    return MediaAiConsentStatus::none;
}

MediaAiConsentStatus MediaAiConsentStore::getConsentStatus(const QString& roomId) const
{
    if (getPersistentStatus(roomId) == MediaAiConsentStatus::alwaysForRoom)
        return MediaAiConsentStatus::alwaysForRoom;
    if (sessionConsents_.contains(sessionKey(resolveUserId(std::nullopt), roomId)))
        return MediaAiConsentStatus::oneTime;
    return MediaAiConsentStatus::none;
}

void MediaAiConsentStore::recordConsent(MediaAiConsentChoice choice, const QString& roomId)
{
    if (choice == MediaAiConsentChoice::cancel)
        return;
    const QString user = resolveUserId(std::nullopt);
    sessionConsents_.insert(sessionKey(user, roomId));
    if (choice != MediaAiConsentChoice::alwaysForRoom)
        return;
    if (!preferences_ || !preferences_->setValue(storageKey(user, roomId), QString::fromLatin1(kAlwaysValue)))
        qDebug().noquote() << u"[MediaAiConsentStore] Error saving consent: the preferences could not be written"_s;
}

void MediaAiConsentStore::revokeConsent(const QString& roomId)
{
    const QString user = resolveUserId(std::nullopt);
    sessionConsents_.remove(sessionKey(user, roomId));
    if (!preferences_ || !preferences_->remove(storageKey(user, roomId)))
        qDebug().noquote() << u"[MediaAiConsentStore] Error revoking consent: the preferences could not be written"_s;
}

void MediaAiConsentStore::clearSessionConsents()
{
    sessionConsents_.clear();
}

} // namespace zv
