#include "core/matrix/social/extended_profile_fields.h"

#include "core/utils/contact_interaction_utils.h"
#include "core/vanu/record_json.h"
#include "platform/json/qt_json.h"

#include <QStringList>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

using nlohmann::json;
using platform::json::toJsonArray;
using platform::json::toQString;
using platform::json::toStdString;
using Keys = std::initializer_list<const char*>;
using vanujson::textForm;

bool looksLikeMatrixId(const QString& text)
{
    return text.startsWith(u'@') && text.contains(u':');
}

// The first non-empty trimmed text among the keys, in order; "" when none.
QString pickStr(const json& input, Keys keys, bool rejectMatrixId = false)
{
    for (const char* key : keys) {
        const json* value = platform::json::findMember(input, key);
        if (!value || value->is_null())
            continue;
        const QString text = textForm(*value).trimmed();
        if (text.isEmpty() || (rejectMatrixId && looksLikeMatrixId(text)))
            continue;
        return text;
    }
    return {};
}

// Every non-empty text under all of the keys: strings as they are, and each element of a list (an object
// element by its "address", "value" or "url").
QList<std::optional<QString>> pickListOrStr(const json& input, Keys keys)
{
    QList<std::optional<QString>> values;
    const auto add = [&values](const QString& text) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            values.append(trimmed);
    };
    for (const char* key : keys) {
        const json* value = platform::json::findMember(input, key);
        if (!value)
            continue;
        if (value->is_string()) {
            add(textForm(*value));
            continue;
        }
        if (!value->is_array())
            continue;
        for (const json& element : *value) {
            if (element.is_object()) {
                for (const char* field : {"address", "value", "url"}) {
                    if (const json* inner = platform::json::findMember(element, field); inner && !inner->is_null()) {
                        add(textForm(*inner));
                        break;
                    }
                }
            } else if (!element.is_null()) {
                add(textForm(element));
            }
        }
    }
    return values;
}

void writeText(json& out, Keys canonicalKeys, const QString& value)
{
    if (value.isEmpty())
        return;
    for (const char* key : canonicalKeys)
        out[key] = toStdString(value);
}

void writeJoined(json& out, const char* joinedKey, const char* listKey, const QString& joined, const QStringList& list)
{
    if (joined.isEmpty())
        return;
    out[joinedKey] = toStdString(joined);
    out[listKey] = toJsonArray(list);
}

} // namespace

bool isPlaceholderBio(const std::optional<QString>& text)
{
    if (!text)
        return true;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() || trimmed.contains(QString::fromUtf8(kPlaceholderBioSentence));
}

json normalizeExtendedProfileFields(const json& input)
{
    json out = json::object();
    if (!input.is_object())
        return out;

    for (auto it = input.begin(); it != input.end(); ++it) {
        const QString key = toQString(it.key()).trimmed();
        if (key.isEmpty() || it.value().is_null())
            continue;
        if (it.value().is_string()) {
            const QString text = textForm(it.value()).trimmed();
            if (text.isEmpty() || (key == u"bio" && isPlaceholderBio(text)))
                continue;
            out[toStdString(key)] = toStdString(text);
        } else {
            out[toStdString(key)] = it.value();
        }
    }

    writeText(out, {"displayname"}, pickStr(input, {"displayname", "displayName", "display_name"}));
    writeText(out, {"full_name", "fullName"}, pickStr(input, {"full_name", "fullName", "fullname", "name"}, true));
    writeText(out, {"employee_code", "employeeCode"},
        pickStr(input, {"employee_code", "employeeCode", "employee_id", "staff_id", "nickname"}));
    writeText(out, {"company_name", "companyName"},
        pickStr(input, {"company_name", "companyName", "Company_Name", "company"}));
    writeText(out, {"organization", "department"},
        pickStr(input, {"organization", "department", "Dept_Name", "org", "unit"}));
    writeText(out, {"job_title", "jobTitle"},
        pickStr(input, {"job_title", "jobTitle", "Name_Role", "title", "position", "notes"}));
    writeText(out, {"notes"}, pickStr(input, {"notes", "job_title", "jobTitle", "Name_Role"}));
    writeText(out, {"birthday"}, pickStr(input, {"birthday", "Birthday", "birth_date", "dob"}));
    writeText(out, {"website"}, pickStr(input, {"website", "url"}));
    // The first bio alias that holds text decides; a placeholder there means no bio at all.
    if (const QString bio = pickStr(input, {"bio", "about", "description"}); !isPlaceholderBio(bio))
        writeText(out, {"bio"}, bio);
    writeText(out, {"work_status", "workStatus"}, pickStr(input, {"work_status", "workStatus"}));
    writeText(out, {"cover_url"}, pickStr(input, {"cover_url", "coverUrl"}));
    writeText(out, {"public_room_id"}, pickStr(input, {"public_room_id", "publicRoomId"}));

    const QString emails = ContactInteractionUtils::mergeMultiEmails(
        pickListOrStr(input, {"email", "emails", "email_company", "m.email"}));
    writeJoined(out, "email", "emails", emails, ContactInteractionUtils::parseMultiValues(emails));
    const QString phones = ContactInteractionUtils::mergeMultiPhones(
        pickListOrStr(input, {"phone", "phones", "SoDT", "msisdn", "tel", "m.phone"}));
    writeJoined(out, "phone", "phones", phones, ContactInteractionUtils::parseMultiValues(phones));
    const QString addresses = ContactInteractionUtils::mergeMultiAddresses(pickListOrStr(input,
        {"address", "addresses", "WorkPlaceName", "work_place", "work_location", "location"}));
    writeJoined(out, "address", "addresses", addresses, ContactInteractionUtils::parseMultiAddresses(addresses));
    return out;
}

} // namespace zv
