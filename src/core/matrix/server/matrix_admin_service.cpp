#include "core/matrix/server/matrix_admin_service.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_api.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/admin_api.h"
#include "platform/matrix/api/directory_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/prefs/preferences.h"

#include <QDateTime>

#include <initializer_list>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace pj = platform::json;

namespace {

constexpr auto kVanuProfileKey = "im.vanu.profile";
constexpr auto kSsoProfileType = "im.vanu.sso_profile";
constexpr auto kSocialProfileType = "im.vanu.social.profile";
constexpr auto kGovernanceType = "im.vanu.social.admin_governance";

matrix::RequestOptions within(std::chrono::milliseconds limit)
{
    matrix::RequestOptions options;
    options.timeout = limit;
    return options;
}

QString adminMemberText(const nlohmann::json& object, const char* key)
{
    const auto* value = pj::findMember(object, key);
    return value ? ExtendedProfileSlots::textOf(*value) : QString();
}

// The first candidate that is not empty after trimming, else "".
QString pickFirst(std::initializer_list<QString> candidates)
{
    for (const QString& candidate : candidates) {
        if (!candidate.trimmed().isEmpty())
            return candidate.trimmed();
    }
    return {};
}

QString firstOf(const nlohmann::json& record, const char* key, const char* otherwise)
{
    return pickFirst({adminMemberText(record, key), adminMemberText(record, otherwise)});
}

bool isNonEmptyObject(const std::optional<nlohmann::json>& value)
{
    return value && value->is_object() && !value->empty();
}

} // namespace

MatrixAdminService::MatrixAdminService(Dependencies dependencies)
    : deps_(std::move(dependencies))
{
    if (!deps_.now)
        deps_.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

MatrixAdminService::~MatrixAdminService() = default;

void MatrixAdminService::attachNeighbours(std::shared_ptr<SocialProfileService> social,
    std::shared_ptr<ContactFieldMerger> contacts)
{
    deps_.social = std::move(social);
    deps_.contacts = std::move(contacts);
}

void MatrixAdminService::requireNeighbours() const
{
    if (!deps_.social || !deps_.contacts)
        throw std::logic_error("the social service and the contact merges are not attached");
}

qint64 MatrixAdminService::now() const
{
    return deps_.now();
}

nlohmann::json MatrixAdminService::normalize(const nlohmann::json& fields) const
{
    const nlohmann::json normalized = deps_.social->normalizeExtendedProfileFields(fields);
    return normalized.is_object() ? normalized : nlohmann::json::object();
}

ExtendedProfileSlots::Normalizer MatrixAdminService::normalizer() const
{
    return [social = deps_.social](const nlohmann::json& fields) {
        return social->normalizeExtendedProfileFields(fields);
    };
}

QString MatrixAdminService::baseAddress() const
{
    const auto api = deps_.session->api();
    QString base = api && !api->homeserver().isEmpty() ? api->homeserver().toString()
                                                        : deps_.defaultHomeserverUrl.toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

void MatrixAdminService::ensurePrefsLoaded()
{
    if (prefsLoaded_ || !deps_.session->api())
        return;
    prefsLoaded_ = true;
    if (!deps_.preferences)
        return;
    try {
        const platform::prefs::Preferences preferences(deps_.preferences);
        const auto stored = pj::parseJson(QByteArray::fromStdString(
            preferences.getRawString(QString::fromLatin1(kCachePreferenceKey))));
        if (!stored || !stored->is_object())
            return;
        for (const auto& [userId, record] : stored->items()) {
            if (record.is_object())
                records_[QString::fromStdString(userId)] = record;
        }
    } catch (const std::exception&) {
        // An unreadable copy is no copy: the memory map stays authoritative.
    }
}

void MatrixAdminService::storeRecords()
{
    if (!deps_.preferences)
        return;
    nlohmann::json map = nlohmann::json::object();
    for (const auto& [userId, record] : records_)
        map[userId.toStdString()] = record;
    try {
        platform::prefs::Preferences(deps_.preferences)
            .setRawString(QString::fromLatin1(kCachePreferenceKey),
                map.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (const std::exception&) {
        // The memory map stays authoritative for the process.
    }
}

void MatrixAdminService::mergeRecords(const nlohmann::json& map)
{
    if (!map.is_object())
        return;
    for (const auto& [userId, record] : map.items())
        mergeRecord(QString::fromStdString(userId), record);
}

void MatrixAdminService::mergeRecord(const QString& rawUserId, const nlohmann::json& record)
{
    const QString userId = rawUserId.trimmed();
    if (userId.isEmpty() || !record.is_object() || record.empty())
        return;
    const nlohmann::json normalized = normalize(record);
    if (normalized.empty())
        return;
    nlohmann::json merged = records_.count(userId) ? records_[userId] : nlohmann::json::object();
    if (!merged.is_object())
        merged = nlohmann::json::object();
    for (const auto& [key, value] : normalized.items())
        merged[key] = value;
    records_[userId] = normalize(merged);
}

QCoro::Task<MatrixAdminService::RecordMap> MatrixAdminService::loadAllUserMetadata()
{
    requireNeighbours();
    ensurePrefsLoaded();
    if (lastRemoteLoadMs_ && now() - *lastRemoteLoadMs_ < std::chrono::milliseconds(kRemoteLoadInterval).count()
        && !records_.empty()) {
        RecordMap copy = records_;  // never the member itself: GCC 12 moves a co_returned member out
        co_return copy;
    }

    for (const auto& [userId, record] : deps_.social->userProfiles())
        mergeRecord(userId, record);

    const auto api = deps_.session->api();
    const QString ownUserId = deps_.session->userId();
    if (api && !ownUserId.isEmpty()) {
        if (const auto metadata = deps_.session->cachedAccountData(QString::fromLatin1(kUserMetadataType)))
            mergeRecords(pj::findMember(*metadata, "users") ? (*metadata)["users"] : nlohmann::json());
        if (const auto governance = deps_.session->cachedAccountData(QString::fromLatin1(kGovernanceType)))
            mergeRecords(pj::findMember(*governance, "user_profiles") ? (*governance)["user_profiles"] : nlohmann::json());
        for (const char* type : {kSsoProfileType, kSocialProfileType}) {
            const auto content = deps_.session->cachedAccountData(QString::fromLatin1(type));
            if (isNonEmptyObject(content))
                mergeRecord(ownUserId, *content);
        }
    }

    if (api && !ownUserId.isEmpty() && api->hasAccessToken()) {
        try {
            const QString type = QString::fromLatin1(kUserMetadataType);
            const matrix::RequestOptions options = within(2200ms);
            const nlohmann::json content = co_await matrix::getAccountData(*api, ownUserId, type, options);
            if (const auto* users = pj::findMember(content, "users"); users && users->is_object())
                mergeRecords(*users);
        } catch (const std::exception&) {
            // No remote records this time; the next load after the interval asks again.
        }
        lastRemoteLoadMs_ = now();
        storeRecords();
    }
    RecordMap loaded = records_;
    co_return loaded;
}

QCoro::Task<void> MatrixAdminService::saveUserMetadataRecord(QString rawUserId, nlohmann::json fields)
{
    requireNeighbours();
    ensurePrefsLoaded();
    const QString userId = rawUserId.trimmed();
    if (userId.isEmpty())
        co_return;

    nlohmann::json record = records_.count(userId) && records_[userId].is_object() ? records_[userId]
                                                                                   : nlohmann::json::object();
    if (fields.is_object()) {
        for (const auto& [key, value] : fields.items())
            record[key] = value;
    }
    const qint64 updatedAt = now();
    record["updated_at"] = updatedAt;
    nlohmann::json normalized = normalize(record);
    normalized["updated_at"] = updatedAt;  // a record this service writes always carries its write time
    records_[userId] = normalized;
    storeRecords();

    const auto api = deps_.session->api();
    const QString ownUserId = deps_.session->userId();
    if (api && !ownUserId.isEmpty()) {
        nlohmann::ordered_json content;
        nlohmann::ordered_json users = nlohmann::ordered_json::object();
        for (const auto& [id, stored] : records_)
            users[id.toStdString()] = stored;
        content["users"] = std::move(users);
        content["updated_by"] = ownUserId.toStdString();
        content["updated_at"] = updatedAt;
        try {
            const QString type = QString::fromLatin1(kUserMetadataType);
            const matrix::RequestOptions options = within(4s);
            co_await matrix::setAccountData(*api, ownUserId, type, content, options);
        } catch (const std::exception&) {
            // The records stay in memory and in the preferences; the next save publishes them again.
        }
    }

    AdminProfileUpdate update;
    update.userId = userId;
    update.fullName = adminMemberText(normalized, "full_name");
    update.displayName = adminMemberText(normalized, "displayname");
    update.employeeCode = adminMemberText(normalized, "employee_code");
    update.companyName = adminMemberText(normalized, "company_name");
    update.department = firstOf(normalized, "organization", "department");
    update.jobTitle = firstOf(normalized, "job_title", "notes");
    update.notes = firstOf(normalized, "notes", "job_title");
    update.birthday = adminMemberText(normalized, "birthday");
    update.email = adminMemberText(normalized, "email");
    update.phone = adminMemberText(normalized, "phone");
    update.address = adminMemberText(normalized, "address");
    update.website = adminMemberText(normalized, "website");
    auto published = deps_.social->syncAdminUpdatedUserProfile(update);
    co_await published;
}

bool MatrixAdminService::adminApiRefused(const matrix::Api& api) const
{
    return refusedAdminToken_ && *refusedAdminToken_ == api.accessToken();
}

void MatrixAdminService::noteAdminRefusal(const QString& token, int status)
{
    if (status == 401 || status == 403)
        refusedAdminToken_ = token;
}

QCoro::Task<void> MatrixAdminService::readProfileApi(std::shared_ptr<ExtendedProfileSlots> gathered,
    std::shared_ptr<matrix::Api> api, QString userId)
{
    bool hasVanuProfile = false;
    try {
        const matrix::RequestOptions options = within(2200ms);
        const matrix::Profile profile = co_await matrix::getProfile(*api, userId, options);
        gathered->readProfile(profile.fields, {.recordUnknown = true, .cacheToSocial = false}, normalizer());
        const auto* vanu = pj::findMember(profile.fields, kVanuProfileKey);
        hasVanuProfile = vanu && vanu->is_object();
    } catch (const std::exception&) {
    }
    if (hasVanuProfile)
        co_return;
    try {
        const QString key = QString::fromLatin1(kVanuProfileKey);
        const matrix::RequestOptions options = within(1800ms);
        const auto value = co_await matrix::getProfileField(*api, userId, key, options);
        if (value) {
            nlohmann::json answer = nlohmann::json::object();
            answer[kVanuProfileKey] = *value;
            gathered->readProfile(answer, {.recordUnknown = false, .cacheToSocial = true}, normalizer());
        }
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> MatrixAdminService::readOwnSources(std::shared_ptr<ExtendedProfileSlots> gathered,
    std::shared_ptr<matrix::Api> api, QString userId)
{
    // Account data the client already holds is read at once; only what it lacks is asked for.
    QStringList toFetch;
    for (const char* type : {kSsoProfileType, kSocialProfileType}) {
        const auto cached = deps_.session->cachedAccountData(QString::fromLatin1(type));
        if (isNonEmptyObject(cached))
            gathered->readProfile(*cached, {.recordUnknown = false, .cacheToSocial = true}, normalizer());
        else
            toFetch.append(QString::fromLatin1(type));
    }
    try {
        const matrix::RequestOptions options = within(2s);
        const auto threepids = co_await matrix::getThreepids(*api, options);
        nlohmann::json list = nlohmann::json::array();
        for (const auto& threepid : threepids)
            list.push_back({{"medium", threepid.medium.toStdString()}, {"address", threepid.address.toStdString()}});
        gathered->collectThreepids(list);
    } catch (const std::exception&) {
    }
    for (const QString& type : toFetch) {
        try {
            const matrix::RequestOptions options = within(1800ms);
            const nlohmann::json content = co_await matrix::getAccountData(*api, userId, type, options);
            gathered->readProfile(content, {.recordUnknown = false, .cacheToSocial = true}, normalizer());
        } catch (const std::exception&) {
        }
    }
}

QCoro::Task<void> MatrixAdminService::readAdminApi(std::shared_ptr<ExtendedProfileSlots> gathered,
    std::shared_ptr<matrix::Api> api, QString userId)
{
    if (adminApiRefused(*api))
        co_return;
    const QString token = api->accessToken();
    try {
        const matrix::RequestOptions options = within(2s);
        const matrix::AdminUserInfo info = co_await matrix::getAdminUser(*api, userId, options);
        gathered->readAdminAnswer(info.raw);
    } catch (const matrix::MatrixException& error) {
        noteAdminRefusal(token, error.status());
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> MatrixAdminService::readSocialWall(std::shared_ptr<ExtendedProfileSlots> gathered,
    std::shared_ptr<matrix::Api> api, QString userId)
{
    const QString host = api->homeserver().host();
    const QString domain = host.isEmpty() ? deps_.social->extractDomain(userId, deps_.defaultHomeserverUrl.host()) : host;
    const QString alias = deps_.social->publicTimelineFullAlias(userId, domain);
    try {
        const matrix::RequestOptions options = within(1500ms);
        const matrix::RoomAlias room = co_await matrix::getRoomAlias(*api, alias, options);
        const QString roomId = room.roomId.trimmed();
        if (roomId.isEmpty())
            co_return;
        const QString eventType = u"app.social.profile"_s;
        const QString stateKey;
        const nlohmann::json state = co_await matrix::getStateEvent(*api, roomId, eventType, stateKey, options);
        gathered->readProfile(state, {.recordUnknown = false, .cacheToSocial = true}, normalizer());
    } catch (const std::exception&) {
        // No public wall, or not readable: the profile goes without it.
    }
}

QCoro::Task<MatrixAdminService::ExtendedProfile> MatrixAdminService::fetchUserExtendedProfile(QString rawUserId,
    QString fallbackDisplayName)
{
    const QString userId = rawUserId.trimmed();
    if (userId.isEmpty())
        co_return ExtendedProfile{};

    const RecordMap all = co_await loadAllUserMetadata();
    const auto found = all.find(userId);
    const nlohmann::json meta = found != all.end() ? normalize(found->second) : nlohmann::json::object();
    const nlohmann::json social = normalize(deps_.social->getSocialProfileData(userId));

    auto gathered = std::make_shared<ExtendedProfileSlots>();
    const auto api = deps_.session->api();
    if (api && api->hasAccessToken()) {
        // The sources are asked together; the first to answer fills a slot.
        auto profileApi = readProfileApi(gathered, api, userId);
        const bool own = userId == deps_.session->userId();
        std::optional<QCoro::Task<void>> ownSources;
        if (own)
            ownSources.emplace(readOwnSources(gathered, api, userId));
        auto adminApi = readAdminApi(gathered, api, userId);
        co_await profileApi;
        if (ownSources)
            co_await *ownSources;
        co_await adminApi;
        if (gathered->phones.isEmpty() && gathered->emails.isEmpty() && gathered->jobTitle.isEmpty()
            && gathered->companyName.isEmpty())
            co_await readSocialWall(gathered, api, userId);
    }
    if (!gathered->socialCacheFields.empty())
        deps_.social->cacheExternalUserProfile(userId, gathered->socialCacheFields);

    const ExtendedProfileSlots& s = *gathered;
    const auto metaText = [&meta](const char* key) { return adminMemberText(meta, key); };
    const auto socialText = [&social](const char* key) { return adminMemberText(social, key); };
    ExtendedProfile profile;

    profile[u"displayName"_s] =
        pickFirst({s.displayName, metaText("displayname"), fallbackDisplayName, socialText("displayname")});
    const QString nameSource = pickFirst({s.displayName, metaText("displayname"), socialText("displayname")});
    const EmployeeDisplayParts parts =
        nameSource.isEmpty() ? EmployeeDisplayParts{} : deps_.social->parseEmployeeDisplayParts(nameSource, userId);
    if (!s.avatarUrl.isEmpty())
        profile[u"avatarUrl"_s] = s.avatarUrl;
    profile[u"fullName"_s] = pickFirst({s.fullName, metaText("full_name"), socialText("full_name"), parts.fullName});
    profile[u"employeeCode"_s] =
        pickFirst({s.employeeCode, metaText("employee_code"), socialText("employee_code"), parts.employeeCode});
    profile[u"companyName"_s] = pickFirst({s.companyName, metaText("company_name"), socialText("company_name")});
    profile[u"department"_s] = pickFirst({s.organization, metaText("organization"), metaText("department"),
        socialText("organization"), socialText("department"), parts.department});
    const QString jobTitle = pickFirst({s.jobTitle, metaText("job_title"), socialText("job_title"), s.notes,
        metaText("notes"), socialText("notes")});
    profile[u"jobTitle"_s] = jobTitle;
    profile[u"birthday"_s] = pickFirst({s.birthday, metaText("birthday"), socialText("birthday")});

    QList<std::optional<QString>> emails{metaText("email")};
    for (const QString& email : s.emails)
        emails.append(email);
    emails.append(socialText("email"));
    profile[u"email"_s] = deps_.contacts->mergeMultiEmails(emails);
    QList<std::optional<QString>> phones{metaText("phone")};
    for (const QString& phone : s.phones)
        phones.append(phone);
    phones.append(socialText("phone"));
    profile[u"phone"_s] = deps_.contacts->mergeMultiPhones(phones);
    QList<std::optional<QString>> addresses{metaText("address")};
    for (const QString& address : s.addresses)
        addresses.append(address);
    addresses.append(socialText("address"));
    addresses.append(socialText("location"));
    profile[u"address"_s] = deps_.contacts->mergeMultiAddresses(addresses);

    profile[u"notes"_s] = pickFirst({s.notes, metaText("notes"), socialText("notes"), jobTitle});
    const QString bio = pickFirst({s.bio, metaText("bio"), socialText("bio")});
    profile[u"bio"_s] = bio.isEmpty() || deps_.social->isPlaceholderBio(bio) ? QString() : bio;
    profile[u"workStatus"_s] = pickFirst({s.workStatus, metaText("work_status"), socialText("work_status")});
    profile[u"timezone"_s] = s.timezone;
    profile[u"website"_s] = pickFirst({s.website, metaText("website"), socialText("website")});

    const auto colon = userId.lastIndexOf(u':');
    if (colon >= 0) {
        profile[u"homeserver"_s] = userId.mid(colon + 1);
    } else {
        const QUrl base(baseAddress());
        profile[u"homeserver"_s] = base.isValid() ? base.host() : deps_.defaultHomeserverUrl.host();
    }

    if (!s.serverRole.isEmpty())
        profile[u"serverRole"_s] = s.serverRole;
    if (!s.userType.isEmpty())
        profile[u"userType"_s] = s.userType;
    if (!s.accountStatus.isEmpty())
        profile[u"accountStatus"_s] = s.accountStatus;
    if (!s.createdAt.isEmpty())
        profile[u"createdAt"_s] = s.createdAt;
    QStringList externalIds;
    for (const QString& id : s.externalIds) {
        if (!externalIds.contains(id))
            externalIds.append(id);
    }
    if (!externalIds.isEmpty())
        profile[u"externalIds"_s] = externalIds.join(u", "_s);
    if (const int devices = deps_.session->trackedDeviceCount(userId); devices > 0)
        profile[u"devicesCount"_s] = QString::number(devices);
    if (!s.extraServerFields.isEmpty())
        profile[u"extraServerFields"_s] = s.extraServerFields.join(u'\n');
    co_return profile;
}

QCoro::Task<std::optional<nlohmann::json>> MatrixAdminService::fetchVanuProfile(QString rawUserId)
{
    const QString userId = rawUserId.trimmed();
    const auto api = deps_.session->api();
    if (!api || !api->hasAccessToken() || !userId.startsWith(u'@'))
        co_return std::nullopt;
    try {
        const QString key = QString::fromLatin1(kVanuProfileKey);
        const matrix::RequestOptions options = within(2500ms);
        const auto value = co_await matrix::getProfileField(*api, userId, key, options);
        if (value && value->is_object())
            co_return *value;
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

QCoro::Task<AdminRoleStatus> MatrixAdminService::checkCurrentUserAdminStatus()
{
    const auto api = deps_.session->api();
    const QString ownUserId = deps_.session->userId();
    if (!api || ownUserId.isEmpty() || !api->hasAccessToken() || adminApiRefused(*api))
        co_return AdminRoleStatus{};
    const QString token = api->accessToken();
    try {
        const matrix::RequestOptions options = within(2s);
        const matrix::AdminUserInfo info = co_await matrix::getAdminUser(*api, ownUserId, options);
        co_return AdminRoleStatus{info.admin};
    } catch (const matrix::MatrixException& error) {
        noteAdminRefusal(token, error.status());
    } catch (const std::exception&) {
        // Unknown is no role.
    }
    co_return AdminRoleStatus{};
}

} // namespace zv
