#pragma once

#include "platform/services/preferences_service.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

enum class MediaAiConsentStatus { none, oneTime, alwaysForRoom };

// The answer of the consent dialog.
enum class MediaAiConsentChoice { oneTime, alwaysForRoom, cancel };

// The user's agreement, per user and room, that decrypted content of an end-to-end encrypted room may go to the
// configured language-model server: for this run of the application (in memory, never cleared by signing out;
// other accounts' entries are simply never asked for) or always for the room (in the preferences, until revoked).
// Rooms that are not encrypted need none. A failing preferences store never throws: a read counts as no
// persisted consent, a write keeps the session consent, a removal still clears the session consent; each writes
// a console line. Main thread only.
class MediaAiConsentStore
{
public:
    static constexpr const char* kKeyPrefix = "vanu_media_ai_consent_";
    static constexpr const char* kAlwaysValue = "alwaysForRoom";

    // The signed-in user's Matrix id; none when there is no client or no user.
    using CurrentUser = std::function<std::optional<QString>()>;

    MediaAiConsentStore(std::shared_ptr<platform::PreferencesService> preferences, CurrentUser currentUser);

    // The process-wide store over the registered preferences and the Matrix service's current user, made on first
    // use by whichever caller comes first.
    static MediaAiConsentStore& instance();

    // True at once for a room that is not encrypted; else a session or persisted consent of the user.
    bool hasConsent(bool roomIsEncrypted, const QString& roomId, const std::optional<QString>& userId = std::nullopt) const;
    MediaAiConsentStatus getPersistentStatus(const QString& roomId, const std::optional<QString>& userId = std::nullopt) const;
    // The persisted consent first, then the session one.
    MediaAiConsentStatus getConsentStatus(const QString& roomId) const;
    void recordConsent(MediaAiConsentChoice choice, const QString& roomId);
    void revokeConsent(const QString& roomId);
    // Withdraws every session consent of every user; persisted ones stay.
    void clearSessionConsents();

    // "vanu_media_ai_consent_" + base64url (padded) of the trimmed user id + "_" + the same of the trimmed room id.
    static QString storageKey(const QString& userId, const QString& roomId);

private:
    QString resolveUserId(const std::optional<QString>& userId) const;
    QString sessionKey(const QString& userId, const QString& roomId) const;

    std::shared_ptr<platform::PreferencesService> preferences_;
    CurrentUser currentUser_;
    QSet<QString> sessionConsents_;
};

} // namespace zv
