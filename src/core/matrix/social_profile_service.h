#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <map>

namespace zv {

// A display name of the form "<full name> - <employee code> - <department>" split into its parts.
struct EmployeeDisplayParts {
    QString fullName;
    QString employeeCode;
    QString department;
};

// A profile an administrator edited, handed to the social service to publish.
struct AdminProfileUpdate {
    QString userId;
    QString fullName;
    QString displayName;
    QString employeeCode;
    QString companyName;
    QString department;
    QString jobTitle;
    QString notes;
    QString birthday;
    QString email;
    QString phone;
    QString address;
    QString website;
};

// What the server administration service needs of the social service: its profile caches and normaliser.
// Implemented by the social service.
class SocialProfileService
{
public:
    virtual ~SocialProfileService() = default;

    // A copy of the user profile map (user id to profile record).
    virtual std::map<QString, nlohmann::json> userProfiles() const = 0;
    // The merged extended profile the social service knows for the user, or an empty object; no request.
    virtual nlohmann::json getSocialProfileData(const QString& userId) const = 0;
    // Trimmed keys and texts, empty values and the placeholder bio dropped, canonical keys set from their
    // aliases ("full_name"/"fullName", "employee_code"/"employeeCode", "email" with "emails", ...).
    virtual nlohmann::json normalizeExtendedProfileFields(const nlohmann::json& fields) const = 0;
    // Empty after trimming, or the default bio text.
    virtual bool isPlaceholderBio(const QString& text) const = 0;
    // "#social_timeline_<localpart>:<server part of the id, else fallbackDomain>".
    virtual QString publicTimelineFullAlias(const QString& userId, const QString& fallbackDomain) const = 0;
    // The server part of the id when it has one, else defaultDomain (the default homeserver's when empty).
    virtual QString extractDomain(const QString& userId, const QString& defaultDomain = {}) const = 0;
    // Stores the normalised fields in the social service's profile caches.
    virtual void cacheExternalUserProfile(const QString& userId, const nlohmann::json& fields) = 0;
    // Publishes an administrator's edit of a user's profile; its failure reaches the caller.
    virtual QCoro::Task<void> syncAdminUpdatedUserProfile(AdminProfileUpdate update) = 0;
    virtual EmployeeDisplayParts parseEmployeeDisplayParts(const QString& displayName,
        const QString& fallbackUserId) const = 0;
};

} // namespace zv
