#pragma once

#include "core/matrix/social_profile_service.h"
#include "core/time/micro_date_time.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The social profile's rules that need no server: merging the layers a user's profile comes from, the employee
// display name, the contact card, the publication's unchanged test and birthday privacy, and the counts of
// profile likes.
namespace zv::socialprofile {

// Lays the layers over each other in order (later ones win), each normalised first; blank values are skipped,
// and "email", "phone" and "address" already set are merged with the new value instead of replaced. The result
// is normalised once more; empty when no layer held anything.
nlohmann::json mergeProfileLayers(const std::vector<nlohmann::json>& layers);

// Both maps without "updated_at", compared deeply; false when nothing was published.
bool isPublishedProfileUnchanged(const std::optional<nlohmann::json>& published, const nlohmann::json& fresh);

// "birthday_hidden" is the boolean true or the text "true".
bool birthdayHiddenIn(const std::optional<nlohmann::json>& profile);
// The profile as it may be published: without "birthday" while the birthday is hidden.
nlohmann::json withBirthdayPrivacy(nlohmann::json profile);

// "<name> - <code> - <department>": three or more parts give name, code and the rest as department; two parts
// name and code; fewer the whole text. A raw or empty name gives the fallback id's readable form.
EmployeeDisplayParts parseEmployeeDisplayParts(const QString& displayName, const QString& fallbackUserId = {});
// The name part of `fullName`, then the code and the department when not empty, joined with " - "; "" without
// a name.
QString composeEmployeeDisplayName(const QString& department, const QString& employeeCode, const QString& fullName);

// The contact and employee card: exactly "fullName", "displayName", "employeeCode", "companyName",
// "department", "jobTitle", "birthday", "email", "phone", "address", "notes", "website", "bio", "workStatus",
// each a trimmed text ("" when missing). `resolvedName` names the user when the profile has no display name.
nlohmann::ordered_json contactAndEmployeeInfo(const nlohmann::json& mergedProfile, const QString& resolvedName,
    const QString& userId);

// The e-mail and phone identifiers of the account laid into the profile: each list starts with the profile's own
// text and gains the identifiers of its medium ("email"; "msisdn", "phone" or "tel"), merged without repeats.
nlohmann::json withThreepids(nlohmann::json profile, const nlohmann::json& threepids);

// How many people like the profile: the known likers, the profile's "liked_by" and the viewer when they like it,
// each once.
int profileLikesCount(const QSet<QString>& knownLikers, const nlohmann::json& mergedProfile, bool likedByMe,
    const QString& ownUserId);

// The fields a full contact save writes.
struct ContactProfileInput
{
    QString address;
    QString birthday;
    QString companyName;
    QString department;
    QString displayName;
    QString email;
    QString employeeCode;
    QString fullName;
    QString jobTitle;
    QString notes;
    QString phone;
    QString website;
    std::optional<QString> bio;
};
// The own "im.vanu.social.profile" after a full contact save: the single-sign-on profile with the current social
// profile over it, normalised, then every field of `input` (trimmed; empty texts included) and "updated_at".
nlohmann::json savedSocialProfile(const nlohmann::json& ssoProfile, const nlohmann::json& socialProfile,
    const ContactProfileInput& input, const QString& displayName, const MicroDateTime& now);
// The own record in "im.vanu.user_metadata" after that save; "updated_by" and "updated_at" (milliseconds) set
// on the object.
nlohmann::json savedUserMetadata(const nlohmann::json& metadata, const QString& ownUserId,
    const ContactProfileInput& input, const QString& displayName, const MicroDateTime& now);

} // namespace zv::socialprofile
