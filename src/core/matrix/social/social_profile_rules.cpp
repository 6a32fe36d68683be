#include "core/matrix/social/social_profile_rules.h"

#include "core/matrix/room_tool_json.h"
#include "core/matrix/social/extended_profile_fields.h"
#include "core/matrix/social/social_event_formats.h"
#include "core/utils/contact_interaction_utils.h"
#include "core/utils/display_name_sanitizer.h"
#include "core/vanu/record_json.h"
#include "platform/json/qt_json.h"

using namespace Qt::StringLiterals;

namespace zv::socialprofile {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using roomtools::utf8;
using vanujson::textForm;

QString text(const json& object, const char* key)
{
    const json* value = vanujson::memberOrAlias(object, key, nullptr);
    return value ? textForm(*value).trimmed() : QString();
}

QString firstText(const json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (QString value = text(object, key); !value.isEmpty())
            return value;
    }
    return {};
}

json withoutUpdatedAt(json map)
{
    if (map.is_object())
        map.erase("updated_at");
    return map;
}

} // namespace

json mergeProfileLayers(const std::vector<json>& layers)
{
    json merged = json::object();
    for (const json& layer : layers) {
        if (!layer.is_object() || layer.empty())
            continue;
        const json normal = normalizeExtendedProfileFields(layer);
        for (const auto& [key, value] : normal.items()) {
            if (value.is_null() || textForm(value).trimmed().isEmpty())
                continue;
            const json* old = platform::json::findMember(merged, key);
            const bool merges = old && !old->is_null() && (key == "email" || key == "phone" || key == "address");
            if (!merges) {
                merged[key] = value;
                continue;
            }
            const QList<std::optional<QString>> both{textForm(*old), textForm(value)};
            const QString joined = key == "email" ? ContactInteractionUtils::mergeMultiEmails(both)
                : key == "phone"                  ? ContactInteractionUtils::mergeMultiPhones(both)
                                                  : ContactInteractionUtils::mergeMultiAddresses(both);
            merged[key] = utf8(joined);
        }
    }
    if (merged.empty())
        return merged;
    return normalizeExtendedProfileFields(merged);
}

bool isPublishedProfileUnchanged(const std::optional<json>& published, const json& fresh)
{
    if (!published)
        return false;
    return withoutUpdatedAt(*published) == withoutUpdatedAt(fresh);
}

bool birthdayHiddenIn(const std::optional<json>& profile)
{
    if (!profile || !profile->is_object())
        return false;
    const json& flag = platform::json::memberOrNull(*profile, "birthday_hidden");
    return (flag.is_boolean() && flag.get<bool>()) || (flag.is_string() && flag.get<std::string>() == "true");
}

json withBirthdayPrivacy(json profile)
{
    if (birthdayHiddenIn(profile))
        profile.erase("birthday");
    return profile;
}

EmployeeDisplayParts parseEmployeeDisplayParts(const QString& displayName, const QString& fallbackUserId)
{
    const QString name = displayName.trimmed();
    if (name.isEmpty() || DisplayNameSanitizer::isRawOrInvalid(name))
        return {DisplayNameSanitizer::cleanMatrixId(fallbackUserId, QString()), QString(), QString()};
    QStringList parts;
    for (const QString& part : name.split(u'-')) {
        if (QString trimmed = part.trimmed(); !trimmed.isEmpty())
            parts.append(trimmed);
    }
    if (parts.size() >= 3)
        return {parts.at(0), parts.at(1), parts.mid(2).join(u" - "_s)};
    if (parts.size() == 2)
        return {parts.at(0), parts.at(1), QString()};
    return {name, QString(), QString()};
}

QString composeEmployeeDisplayName(const QString& department, const QString& employeeCode, const QString& fullName)
{
    const QString parsed = parseEmployeeDisplayParts(fullName).fullName;
    const QString name = (parsed.isEmpty() ? fullName : parsed).trimmed();
    if (name.isEmpty())
        return {};
    QStringList parts{name};
    if (const QString code = employeeCode.trimmed(); !code.isEmpty())
        parts.append(code);
    if (const QString unit = department.trimmed(); !unit.isEmpty())
        parts.append(unit);
    return parts.join(u" - "_s);
}

ordered_json contactAndEmployeeInfo(const json& mergedProfile, const QString& resolvedName, const QString& userId)
{
    const json profile = normalizeExtendedProfileFields(mergedProfile);
    QString displayName = text(profile, "displayname");
    if (displayName.isEmpty())
        displayName = resolvedName.trimmed();
    const EmployeeDisplayParts parts = parseEmployeeDisplayParts(displayName, userId);
    const auto orParsed = [](QString value, const QString& parsed) { return value.isEmpty() ? parsed : value; };

    ordered_json card = ordered_json::object();
    card["fullName"] = utf8(orParsed(text(profile, "full_name"), parts.fullName).trimmed());
    card["displayName"] = utf8(displayName);
    card["employeeCode"] = utf8(orParsed(text(profile, "employee_code"), parts.employeeCode).trimmed());
    card["companyName"] = utf8(text(profile, "company_name"));
    card["department"] = utf8(orParsed(firstText(profile, {"organization", "department"}), parts.department).trimmed());
    card["jobTitle"] = utf8(firstText(profile, {"job_title", "notes"}));
    card["birthday"] = utf8(text(profile, "birthday"));
    card["email"] = utf8(text(profile, "email"));
    card["phone"] = utf8(text(profile, "phone"));
    card["address"] = utf8(firstText(profile, {"address", "location"}));
    card["notes"] = utf8(firstText(profile, {"notes", "job_title"}));
    card["website"] = utf8(text(profile, "website"));
    card["bio"] = utf8(text(profile, "bio"));
    card["workStatus"] = utf8(text(profile, "work_status"));
    return card;
}

json withThreepids(json profile, const json& threepids)
{
    if (!threepids.is_array())
        return profile;
    QList<std::optional<QString>> emails;
    QList<std::optional<QString>> phones;
    if (const QString email = text(profile, "email"); !email.isEmpty())
        emails.append(email);
    if (const QString phone = text(profile, "phone"); !phone.isEmpty())
        phones.append(phone);
    for (const json& entry : threepids) {
        const QString address = text(entry, "address");
        if (address.isEmpty())
            continue;
        const QString medium = text(entry, "medium").toLower();
        if (medium == u"email")
            emails.append(address);
        else if (medium == u"msisdn" || medium == u"phone" || medium == u"tel")
            phones.append(address);
    }
    if (const QString email = ContactInteractionUtils::mergeMultiEmails(emails); !email.isEmpty())
        profile["email"] = utf8(email);
    if (const QString phone = ContactInteractionUtils::mergeMultiPhones(phones); !phone.isEmpty())
        profile["phone"] = utf8(phone);
    return profile;
}

int profileLikesCount(const QSet<QString>& knownLikers, const json& mergedProfile, bool likedByMe,
    const QString& ownUserId)
{
    QSet<QString> likers = knownLikers;
    const json& likedBy = platform::json::memberOrNull(mergedProfile, "liked_by");
    if (likedBy.is_array()) {
        for (const json& id : likedBy)
            likers.insert(textForm(id));
    }
    if (likedByMe && !ownUserId.isEmpty())
        likers.insert(ownUserId);
    return int(likers.size());
}

json savedSocialProfile(const json& ssoProfile, const json& socialProfile, const ContactProfileInput& input,
    const QString& displayName, const MicroDateTime& now)
{
    json layered = ssoProfile.is_object() ? ssoProfile : json::object();
    if (socialProfile.is_object()) {
        for (const auto& [key, value] : socialProfile.items())
            layered[key] = value;
    }
    json profile = normalizeExtendedProfileFields(layered);
    const auto set = [&profile](std::initializer_list<const char*> keys, const QString& value) {
        for (const char* key : keys)
            profile[key] = utf8(value.trimmed());
    };
    set({"full_name", "fullName"}, input.fullName);
    set({"displayname"}, displayName);
    set({"employee_code", "employeeCode"}, input.employeeCode);
    set({"company_name", "companyName"}, input.companyName);
    set({"organization", "department"}, input.department);
    set({"email"}, input.email);
    set({"phone"}, input.phone);
    set({"address"}, input.address);
    set({"job_title", "jobTitle"}, input.jobTitle);
    set({"notes"}, input.notes);
    set({"birthday"}, input.birthday);
    set({"website"}, input.website);
    if (input.bio)
        set({"bio"}, *input.bio);
    profile["updated_at"] = utf8(now.toIso8601String());
    return profile;
}

json savedUserMetadata(const json& metadata, const QString& ownUserId, const ContactProfileInput& input,
    const QString& displayName, const MicroDateTime& now)
{
    json out = metadata.is_object() ? metadata : json::object();
    json& users = out["users"];
    if (!users.is_object())
        users = json::object();
    json& record = users[utf8(ownUserId)];
    if (!record.is_object())
        record = json::object();
    const auto set = [&record](const char* key, const QString& value) { record[key] = utf8(value.trimmed()); };
    set("full_name", input.fullName);
    set("displayname", displayName);
    set("employee_code", input.employeeCode);
    set("company_name", input.companyName);
    set("organization", input.department);
    set("department", input.department);
    set("email", input.email);
    set("phone", input.phone);
    set("address", input.address);
    set("job_title", input.jobTitle);
    set("notes", input.notes);
    set("birthday", input.birthday);
    set("website", input.website);
    const qint64 millis = socialformats::integerTime(now);
    record["updated_at"] = millis;
    out["updated_by"] = utf8(ownUserId);
    out["updated_at"] = millis;
    return out;
}

} // namespace zv::socialprofile
