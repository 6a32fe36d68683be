#include "core/matrix/profiles/contact_card_fields.h"

#include "core/matrix/contact_value_parser.h"
#include "core/matrix/server/contact_field_merger.h"
#include "platform/json/qt_json.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

QString jsonText(const nlohmann::json& social, const char* key)
{
    if (!social.is_object())
        return {};
    const auto found = social.find(key);
    if (found == social.end() || found->is_null())
        return {};
    if (found->is_string())
        return platform::json::toQString(found->get<std::string>()).trimmed();
    if (found->is_number() || found->is_boolean())
        return QString::fromStdString(found->dump()).trimmed();
    return {};
}

QString pick(const std::map<QString, QString>& identity, const nlohmann::json& social, const QString& key,
    std::initializer_list<const char*> aliases)
{
    const auto own = identity.find(key);
    if (own != identity.end() && !own->second.trimmed().isEmpty())
        return own->second.trimmed();
    for (const char* alias : aliases) {
        const QString value = jsonText(social, alias);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

QString identityValue(const std::map<QString, QString>& identity, const QString& key)
{
    const auto found = identity.find(key);
    return found == identity.end() ? QString() : found->second;
}

QStringList splitOrWhole(const QString& merged, bool addresses, const ContactValueParser* parser)
{
    if (parser)
        return addresses ? parser->parseMultiAddresses(merged) : parser->parseMultiValues(merged);
    const QString trimmed = merged.trimmed();
    return trimmed.isEmpty() ? QStringList() : QStringList{trimmed};
}

QString firstOf(const QList<std::optional<QString>>& values)
{
    for (const std::optional<QString>& value : values) {
        if (value && !value->trimmed().isEmpty())
            return value->trimmed();
    }
    return {};
}

} // namespace

ContactCardFields contactCardFields(const std::map<QString, QString>& identity, const nlohmann::json& social,
    const QString& shownName, const ContactFieldMerger* merger, const ContactValueParser* parser,
    const std::function<bool(const QString&)>& isPlaceholderBio)
{
    ContactCardFields fields;
    fields.fullName = pick(identity, social, u"fullName"_s, {"full_name", "fullName"});
    if (fields.fullName == shownName)
        fields.fullName.clear();
    fields.employeeCode = pick(identity, social, u"employeeCode"_s, {"employee_code", "employeeCode"});
    fields.department = pick(identity, social, u"department"_s, {"organization", "department"});
    fields.company = pick(identity, social, u"companyName"_s, {"company_name", "companyName"});
    if (fields.company.toLower() == fields.department.toLower())
        fields.company.clear();
    fields.jobTitle = pick(identity, social, u"jobTitle"_s, {"job_title", "jobTitle", "notes"});
    fields.birthday = pick(identity, social, u"birthday"_s, {"birthday"});
    fields.bio = pick(identity, social, u"bio"_s, {"bio"});
    if (isPlaceholderBio && isPlaceholderBio(fields.bio))
        fields.bio.clear();
    fields.website = pick(identity, social, u"website"_s, {"website"});
    fields.workStatus = pick(identity, social, u"workStatus"_s, {"work_status", "workStatus"});

    const QList<std::optional<QString>> phones{identityValue(identity, u"phone"_s), jsonText(social, "phone")};
    const QList<std::optional<QString>> emails{identityValue(identity, u"email"_s), jsonText(social, "email")};
    const QList<std::optional<QString>> addresses{identityValue(identity, u"address"_s), jsonText(social, "address"),
                                                  jsonText(social, "location")};
    if (merger) {
        fields.phones = splitOrWhole(merger->mergeMultiPhones(phones), false, parser);
        fields.emails = splitOrWhole(merger->mergeMultiEmails(emails), false, parser);
        fields.addresses = splitOrWhole(merger->mergeMultiAddresses(addresses), true, parser);
    } else {
        fields.phones = splitOrWhole(firstOf(phones), false, parser);
        fields.emails = splitOrWhole(firstOf(emails), false, parser);
        fields.addresses = splitOrWhole(firstOf(addresses), true, parser);
    }
    return fields;
}

} // namespace zv
