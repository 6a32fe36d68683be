#include "core/matrix/server/extended_profile_slots.h"

#include "platform/json/qt_json.h"

#include <QDateTime>
#include <QSet>

#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace zv {

namespace pj = platform::json;

namespace {

using Slot = QString ExtendedProfileSlots::*;

struct SlotKeys {
    Slot slot;
    std::vector<const char*> keys;
    bool rejectMatrixId = false;
};

const std::vector<SlotKeys>& slotKeys()
{
    using S = ExtendedProfileSlots;
    static const std::vector<SlotKeys> table{
        {&S::displayName, {"displayname", "displayName", "display_name"}},
        {&S::avatarUrl, {"avatar_url", "avatarUrl"}},
        {&S::fullName, {"full_name", "fullName", "fullname", "name"}, true},
        {&S::employeeCode, {"employee_code", "employeeCode", "employee_id", "staff_id", "nickname"}},
        {&S::companyName, {"company_name", "companyName", "Company_Name", "company"}},
        {&S::organization, {"organization", "department", "Dept_Name", "org", "unit"}},
        {&S::jobTitle, {"job_title", "jobTitle", "Name_Role", "title", "position", "role", "notes"}},
        {&S::birthday, {"birthday", "Birthday", "birth_date", "dob"}},
        {&S::notes, {"notes", "job_title", "jobTitle", "Name_Role", "title", "position"}},
        {&S::bio, {"bio", "about", "description"}},
        {&S::workStatus, {"work_status", "workStatus"}},
        {&S::timezone, {"tz", "m.tz", "timezone"}},
        {&S::website, {"website", "url"}},
    };
    return table;
}

constexpr std::array kEmailKeys{"email", "emails", "email_company", "m.email"};
constexpr std::array kPhoneKeys{"phone", "phones", "SoDT", "msisdn", "tel", "m.phone"};
constexpr std::array kAddressKeys{"address", "addresses", "WorkPlaceName", "work_place", "location", "work_location"};
constexpr std::array kNestedProfileKeys{"im.vanu.profile", "m.profile", "profile", "fields"};
constexpr std::array kNeverExtraKeys{"im.vanu.profile", "m.profile", "profile", "fields", "threepids", "updated_at",
    "sso_synced_at", "cover_url", "coverUrl", "public_room_id", "publicRoomId", "m.urls"};

// Every key the reader knows; the rest are the server's extra fields.
const QSet<QString>& knownKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> all;
        for (const SlotKeys& entry : slotKeys()) {
            for (const char* key : entry.keys)
                all.insert(QString::fromLatin1(key));
        }
        for (const char* key : kEmailKeys)
            all.insert(QString::fromLatin1(key));
        for (const char* key : kPhoneKeys)
            all.insert(QString::fromLatin1(key));
        for (const char* key : kAddressKeys)
            all.insert(QString::fromLatin1(key));
        for (const char* key : kNeverExtraKeys)
            all.insert(QString::fromLatin1(key));
        return all;
    }();
    return keys;
}

bool looksLikeMatrixId(const QString& text)
{
    return text.startsWith(u'@') && text.contains(u':');
}

bool isTrueFlag(const nlohmann::json* value)
{
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    return value->is_number() && value->get<double>() == 1.0;
}

void fillIfEmpty(QString& slot, const QString& value)
{
    if (slot.isEmpty() && !value.isEmpty())
        slot = value;
}

QString memberText(const nlohmann::json& object, const char* key)
{
    const auto* value = pj::findMember(object, key);
    return value ? ExtendedProfileSlots::textOf(*value) : QString();
}

// "05/03/2024 09:07" in local time; the value counts seconds below 20,000,000,000, else milliseconds.
QString creationTime(const nlohmann::json& value)
{
    if (!value.is_number())
        return {};
    const double number = value.get<double>();
    if (!(number > 0))
        return {};
    const qint64 ms = number < 20'000'000'000.0 ? qint64(number * 1000) : qint64(number);
    return QDateTime::fromMSecsSinceEpoch(ms).toString(u"dd/MM/yyyy HH:mm"_s);
}

} // namespace

QString ExtendedProfileSlots::textOf(const nlohmann::json& value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).trimmed();
    if (value.is_boolean())
        return value.get<bool>() ? u"true"_s : u"false"_s;
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)).trimmed();
}

QStringList ExtendedProfileSlots::collectTexts(const nlohmann::json& value)
{
    QStringList texts;
    const auto keep = [&texts](const QString& text) {
        if (!text.isEmpty())
            texts.append(text);
    };
    if (value.is_string()) {
        keep(textOf(value));
    } else if (value.is_array()) {
        for (const auto& element : value) {
            if (element.is_object()) {
                QString text = memberText(element, "address");
                if (text.isEmpty())
                    text = memberText(element, "value");
                if (text.isEmpty())
                    text = memberText(element, "url");
                keep(text);
            } else {
                keep(textOf(element));
            }
        }
    }
    return texts;
}

void ExtendedProfileSlots::collectThreepids(const nlohmann::json& list)
{
    if (!list.is_array())
        return;
    for (const auto& entry : list) {
        if (!entry.is_object())
            continue;
        const QString medium = memberText(entry, "medium").toLower();
        const QString address = memberText(entry, "address");
        if (address.isEmpty())
            continue;
        if (medium == u"email"_s)
            emails.append(address);
        else if (medium == u"msisdn"_s || medium == u"phone"_s || medium == u"tel"_s)
            phones.append(address);
    }
}

void ExtendedProfileSlots::readProfile(const nlohmann::json& object, ReadOptions options, const Normalizer& normalize)
{
    if (!object.is_object())
        return;

    for (const SlotKeys& entry : slotKeys()) {
        QString& slot = this->*entry.slot;
        if (!slot.isEmpty())
            continue;
        for (const char* key : entry.keys) {
            const QString text = memberText(object, key);
            if (text.isEmpty() || (entry.rejectMatrixId && looksLikeMatrixId(text)))
                continue;
            slot = text;
            break;
        }
    }
    if (website.isEmpty() && memberText(object, "website").isEmpty() && memberText(object, "url").isEmpty()) {
        if (const auto* urls = pj::findMember(object, "m.urls"); urls && urls->is_array())
            website = collectTexts(*urls).join(u", "_s);
    }

    for (const char* key : kEmailKeys) {
        if (const auto* value = pj::findMember(object, key))
            emails += collectTexts(*value);
    }
    for (const char* key : kPhoneKeys) {
        if (const auto* value = pj::findMember(object, key))
            phones += collectTexts(*value);
    }
    for (const char* key : kAddressKeys) {
        if (const auto* value = pj::findMember(object, key))
            addresses += collectTexts(*value);
    }
    if (const auto* threepids = pj::findMember(object, "threepids"))
        collectThreepids(*threepids);

    if (options.cacheToSocial && normalize) {
        const nlohmann::json normalized = normalize(object);
        if (normalized.is_object()) {
            for (const auto& [key, value] : normalized.items())
                socialCacheFields[key] = value;
        }
    }

    for (const char* key : kNestedProfileKeys) {
        if (const auto* nested = pj::findMember(object, key); nested && nested->is_object())
            readProfile(*nested, ReadOptions{false, true}, normalize);
    }

    if (!options.recordUnknown)
        return;
    for (const auto& [rawKey, value] : object.items()) {
        const QString key = QString::fromStdString(rawKey).trimmed();
        if (key.isEmpty() || knownKeys().contains(key) || value.is_null())
            continue;
        const QString text = value.is_object() || value.is_array()
            ? QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
            : textOf(value);
        if (text.isEmpty() || text == u"{}"_s || text == u"[]"_s)
            continue;
        extraServerFields.append(key + u": "_s + text);
    }
}

void ExtendedProfileSlots::readAdminAnswer(const nlohmann::json& answer)
{
    if (!answer.is_object())
        return;
    fillIfEmpty(displayName, memberText(answer, "displayname"));
    fillIfEmpty(avatarUrl, memberText(answer, "avatar_url"));
    if (const auto* threepids = pj::findMember(answer, "threepids"))
        collectThreepids(*threepids);
    if (const auto* ids = pj::findMember(answer, "external_ids"); ids && ids->is_array()) {
        for (const auto& entry : *ids) {
            if (!entry.is_object())
                continue;
            const QString externalId = memberText(entry, "external_id");
            if (externalId.isEmpty())
                continue;
            const QString provider = memberText(entry, "auth_provider");
            externalIds.append(provider.isEmpty() ? externalId : provider + u": "_s + externalId);
        }
    }
    fillIfEmpty(serverRole, isTrueFlag(pj::findMember(answer, "admin")) ? u"Quản trị viên Máy chủ (Synapse Admin)"_s
                                                                         : u"Thành viên"_s);
    const QString type = memberText(answer, "user_type");
    if (type != u"null"_s)
        fillIfEmpty(userType, type);
    QString status = u"Đang hoạt động"_s;
    if (isTrueFlag(pj::findMember(answer, "deactivated")))
        status = u"Đã vô hiệu hóa"_s;
    else if (isTrueFlag(pj::findMember(answer, "locked")))
        status = u"Đang tạm khóa"_s;
    fillIfEmpty(accountStatus, status);
    if (const auto* created = pj::findMember(answer, "creation_ts"))
        fillIfEmpty(createdAt, creationTime(*created));
}

} // namespace zv
