#include "core/matrix/social_service/matrix_social_service.h"

#include "core/matrix/social/extended_profile_fields.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social/social_people.h"
#include "core/matrix/social/social_profile_rules.h"
#include "core/matrix/social_service/social_service_util.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/profile_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QDebug>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

namespace zv {

namespace pj = platform::json;
using socialservice::errorText;
using socialservice::orderedObject;
using socialservice::storedObject;
using json = nlohmann::json;

namespace {

constexpr auto kOwnProfileType = "im.vanu.social.profile";
constexpr auto kSsoProfileType = "im.vanu.sso_profile";
constexpr auto kUserMetadataType = "im.vanu.user_metadata";
constexpr auto kOwnGovernanceType = "im.vanu.social.admin_governance";
constexpr auto kLikesPreferencesType = "im.vanu.social.preferences";
constexpr auto kProfileStateType = "app.social.profile";
constexpr auto kProfileField = "im.vanu.profile";

QString typeName(const char* name)
{
    return QString::fromLatin1(name);
}

// content[key][userId] when both are objects; null otherwise.
json entryFor(const json& content, const char* key, const QString& userId)
{
    const json& map = pj::memberOrNull(content, key);
    if (!map.is_object())
        return json();
    const auto it = map.find(pj::toStdString(userId));
    if (it == map.end() || !it->is_object())
        return json();
    return *it;
}

QString stringAt(const json& profile, const char* key)
{
    const json& value = pj::memberOrNull(profile, key);
    return value.is_string() ? pj::toQString(value.get<std::string>()) : QString();
}

QString partitionText(const std::optional<matrix::Event>& partition, const char* key)
{
    if (!partition)
        return {};
    return stringAt(partition->content(), key).trimmed();
}

// The social service as the server administration service sees it.
class ServiceProfileView final : public SocialProfileService
{
public:
    explicit ServiceProfileView(MatrixSocialService& service) : service_(service) {}

    std::map<QString, json> userProfiles() const override { return service_.globalUserExtendedProfiles(); }
    json getSocialProfileData(const QString& userId) const override { return service_.getSocialProfileData(userId); }
    json normalizeExtendedProfileFields(const json& fields) const override
    {
        return zv::normalizeExtendedProfileFields(fields);
    }
    bool isPlaceholderBio(const QString& text) const override { return zv::isPlaceholderBio(text); }
    QString publicTimelineFullAlias(const QString& userId, const QString& fallbackDomain) const override
    {
        return zv::publicTimelineFullAlias(userId, fallbackDomain);
    }
    QString extractDomain(const QString& userId, const QString& defaultDomain) const override
    {
        return zv::extractDomain(userId, defaultDomain);
    }
    void cacheExternalUserProfile(const QString& userId, const json& fields) override
    {
        service_.cacheExternalUserProfile(userId, fields);
    }
    QCoro::Task<void> syncAdminUpdatedUserProfile(AdminProfileUpdate update) override
    {
        return service_.syncAdminUpdatedUserProfile(std::move(update));
    }
    EmployeeDisplayParts parseEmployeeDisplayParts(const QString& displayName,
        const QString& fallbackUserId) const override
    {
        return socialprofile::parseEmployeeDisplayParts(displayName, fallbackUserId);
    }

private:
    MatrixSocialService& service_;
};

} // namespace

std::shared_ptr<SocialProfileService> MatrixSocialService::profileService()
{
    if (!profileService_)
        profileService_ = std::make_shared<ServiceProfileView>(*this);
    return profileService_;
}

QString MatrixSocialService::ownPublicWallAlias(const QString& userId) const
{
    const matrix::Client* current = client();
    return publicTimelineFullAlias(userId, current ? current->homeserver().host() : QString());
}

bool MatrixSocialService::isWallOf(const matrix::Room& room, const QString& userId, bool publicOnly) const
{
    // An alias or an owner text is anyone's to write: they count only in a room the user created or whose
    // partition the user sent.
    const auto partition = room.state(u"app.social.partition"_s);
    const bool created = room.creator() == userId;
    if (!created && !(partition && partition->sender() == userId))
        return false;
    const bool aliasMatches = !room.canonicalAlias().isEmpty()
        && room.canonicalAlias().compare(ownPublicWallAlias(userId), Qt::CaseInsensitive) == 0;
    const bool ownerMatches = partitionText(partition, "owner") == userId
        && (!publicOnly || partitionText(partition, "partition") == u"public");
    return aliasMatches || ownerMatches || (created && !publicOnly);
}

MatrixSocialService::ProfileMergeStamp MatrixSocialService::profileMergeStamp(const matrix::Client& client) const
{
    return {&client, client.rooms().stateRevision(), accountDataRevision_, governance_.revision()};
}

void MatrixSocialService::storeSocialProfile(const QString& userId, json profile)
{
    socialProfileCache_.put(userId, profile);
    profileMergeStamps_.remove(userId);
}

const json* MatrixSocialService::accountDataView(const QString& type) const
{
    matrix::Client* current = client();
    if (const auto it = accountDataOverlay_.find(type); it != accountDataOverlay_.end())
        return &it->second;
    if (!current || !current->isLogged())
        return nullptr;
    const auto& held = current->rooms().context()->accountData;
    const auto it = held.find(type);
    return it == held.end() ? nullptr : &it->second;
}

json MatrixSocialService::getSocialProfileData(const QString& rawUserId)
{
    const QString userId = rawUserId.trimmed();
    if (matrix::Client* current = signedInClient(); current && !userId.isEmpty()) {
        // The last merge stands while nothing it was read from changed: merging again gives the same.
        const auto stamp = profileMergeStamps_.constFind(userId);
        if (stamp != profileMergeStamps_.cend() && *stamp == profileMergeStamp(*current)) {
            if (auto cached = socialProfileCache_.get(userId))
                return std::move(*cached);
        }
    }
    return mergeSocialProfileData(userId);
}

json MatrixSocialService::mergeSocialProfileData(const QString& rawUserId)
{
    const QString userId = rawUserId.trimmed();
    if (userId.isEmpty())
        return json::object();
    const auto fallback = [&] {
        if (auto cached = socialProfileCache_.get(userId))
            return std::move(*cached);
        return governance_.extendedUserProfile(userId).value_or(json::object());
    };
    matrix::Client* current = signedInClient();
    if (!current)
        return fallback();
    const auto stored = [this](const char* type) -> const json& {
        static const json kNone;
        const json* content = accountDataView(typeName(type));
        return content ? *content : kNone;
    };
    try {
        // The social state types no start-up load holds come from the store in one query for every room, not
        // one per room and key.
        current->rooms().holdStateTypes({u"app.social.directory"_s, u"app.social.admin.config"_s,
            typeName(kProfileStateType)});
        std::vector<json> layers;
        layers.push_back(governance_.extendedUserProfile(userId).value_or(json()));
        if (auto cached = socialProfileCache_.get(userId))
            layers.push_back(std::move(*cached));
        layers.push_back(entryFor(stored(kOwnGovernanceType), "user_profiles", userId));
        layers.push_back(entryFor(stored(kUserMetadataType), "users", userId));
        if (userId == current->userId()) {
            layers.push_back(stored(kSsoProfileType));
            layers.push_back(stored(kOwnProfileType));
        }
        const QString shard = directoryShardKey(userId);
        for (const auto& room : current->rooms().rooms()) {
            if (room->membership() != matrix::Membership::Join)
                continue;
            if (const auto directory = room->state(u"app.social.directory"_s, shard);
                directory && isAuthorizedSocialAdmin(directory->sender()))
                layers.push_back(entryFor(directory->content(), "users", userId));
            if (const auto config = room->state(u"app.social.admin.config"_s);
                config && isAuthorizedSocialAdmin(config->sender()))
                layers.push_back(entryFor(config->content(), "user_profiles", userId));
            if (const auto keyed = room->state(typeName(kProfileStateType), userId); keyed && keyed->sender() == userId)
                layers.push_back(keyed->content());
            if (const auto wall = room->state(typeName(kProfileStateType)); wall && wall->sender() == userId
                && wall->content().is_object() && !wall->content().empty() && isWallOf(*room, userId, false))
                layers.push_back(wall->content());
        }
        json merged = socialprofile::mergeProfileLayers(layers);
        if (merged.is_object() && !merged.empty()) {
            // Read after the merge: holding the state types above, and reading state, may count as changes.
            socialProfileCache_.put(userId, merged);
            profileMergeStamps_.insert(userId, profileMergeStamp(*current));
            return merged;
        }
    } catch (...) {
        qDebug().noquote() << u"⚠️ Error reading social profile data for %1: %2"_s.arg(userId,
            errorText(std::current_exception()));
    }
    return fallback();
}

void MatrixSocialService::cacheExternalUserProfile(const QString& rawUserId, const json& profile)
{
    const QString userId = rawUserId.trimmed();
    if (userId.isEmpty() || !profile.is_object() || normalizeExtendedProfileFields(profile).empty())
        return;
    governance_.mergeExtendedUserProfile(userId, profile);
    json layered = json::object();
    if (auto cached = socialProfileCache_.get(userId))
        layered = std::move(*cached);
    for (const auto& [key, value] : profile.items())
        layered[key] = value;
    storeSocialProfile(userId, normalizeExtendedProfileFields(layered));
}

QString MatrixSocialService::getCoverUrl(const QString& userId)
{
    return stringAt(getSocialProfileData(userId), "cover_url");
}

QString MatrixSocialService::getUserBio(const QString& userId)
{
    return stringAt(getSocialProfileData(userId), "bio");
}

QString MatrixSocialService::getWorkStatus(const QString& userId)
{
    return stringAt(getSocialProfileData(userId), "work_status").trimmed();
}

nlohmann::ordered_json MatrixSocialService::getUserContactAndEmployeeInfo(const QString& rawUserId)
{
    const QString userId = rawUserId.trimmed();
    return socialprofile::contactAndEmployeeInfo(normalizeExtendedProfileFields(getSocialProfileData(userId)),
        resolveUserDisplayName(userId), userId);
}

QCoro::Task<void> MatrixSocialService::publishProfileStateToMyTimeline(json patch)
{
    matrix::Client* current = signedInClient();
    if (!current)
        co_return;
    const QString userId = current->userId();
    // The client can go (a sign-out, a closed window) while a request is out, and so can this service (a
    // window's own, or a test's): both are looked at through this after every wait, and each request keeps the
    // request core it went out on.
    const RunWatch watch = watchRun(current);
    try {
        // 1. The two own profile objects, from the server when this client has none yet.
        auto ownObject = [&](const char* name) -> QCoro::Task<json> {
            if (!watch.holds())
                co_return json::object();
            json stored = storedObject(readAccountData(typeName(name)));
            if (!stored.empty())
                co_return stored;
            const std::shared_ptr<matrix::Api> api = watch.api();
            try {
                auto fetching = matrix::getAccountData(*api, userId, typeName(name));
                json fetched = co_await std::move(fetching);
                if (fetched.is_object() && !fetched.empty())
                    co_return fetched;
            } catch (...) {
            }
            co_return stored;
        };
        const json sso = co_await ownObject(kSsoProfileType);
        const json social = co_await ownObject(kOwnProfileType);
        if (!watch.holds())
            co_return;
        // 2-3. The layers, later keys winning.
        const json record = entryFor(storedObject(readAccountData(typeName(kUserMetadataType))), "users", userId);
        json profile = json::object();
        for (const json& layer : {sso, record, social, patch}) {
            const json normalized = normalizeExtendedProfileFields(layer);
            for (const auto& [key, value] : normalized.items())
                profile[key] = value;
        }
        // 4. The account's e-mail and phone identifiers.
        try {
            auto asking = watch.client()->request("GET", u"/_matrix/client/v3/account/3pid"_s);
            const json answer = co_await std::move(asking);
            const json& threepids = pj::memberOrNull(answer, "threepids");
            if (threepids.is_array())
                profile = socialprofile::withThreepids(std::move(profile), threepids);
        } catch (...) {
        }
        // 5. No placeholder bio.
        if (isPlaceholderBio(stringAt(profile, "bio")))
            profile.erase("bio");
        if (!watch.holds())
            co_return;
        // 6. The own public wall, made when missing.
        auto finding = ensureMySocialRoom(u"public"_s, true);
        const std::shared_ptr<matrix::Room> publicWall = co_await std::move(finding);
        if (!watch.holds())
            co_return;
        profile["updated_at"] = pj::toStdString(isoNow());
        if (publicWall)
            profile["public_room_id"] = pj::toStdString(publicWall->id());
        const json published = normalizeExtendedProfileFields(profile);
        storeSocialProfile(userId, published);
        governance_.mergeExtendedUserProfile(userId, published);
        // What other people may read: no birthday while it is hidden.
        const json visible = socialprofile::withBirthdayPrivacy(published);

        // 7. Only once the wall's access state is known, and only when something changed.
        if (publicWall) {
            if (!hasLoadedAccessState(*publicWall)) {
                republishedWallKeys_.remove(u"profile_"_s + userId);
                co_return;
            }
            const auto stateOf = [&](const QString& key) -> std::optional<json> {
                const auto event = publicWall->state(typeName(kProfileStateType), key);
                if (!event)
                    return std::nullopt;
                return event->content();
            };
            if (socialprofile::isPublishedProfileUnchanged(stateOf(QString()), visible)
                && socialprofile::isPublishedProfileUnchanged(stateOf(userId), visible))
                co_return;
        }
        // 8. The profile field other clients read.
        try {
            const std::shared_ptr<matrix::Api> api = watch.api();
            const QString field = typeName(kProfileField);
            auto setting = matrix::setProfileField(*api, userId, field, visible);
            co_await std::move(setting);
        } catch (...) {
            qDebug().noquote() << "ℹ️ _publishProfileStateToMyTimeline note:" << errorText(std::current_exception());
        }
        // 9. Both states of the public wall, once it is joinable and reachable by its aliases.
        if (!watch.holds())
            co_return;
        if (publicWall) {
            auto access = ensurePublicRoomAliasesAndAccess(publicWall, u"public"_s);
            co_await std::move(access);
            if (!watch.holds())
                co_return;
            {
                const std::shared_ptr<matrix::Api> api = watch.api();
                auto putting = matrix::putStateEvent(*api, publicWall->id(), typeName(kProfileStateType), QString(),
                    orderedObject(visible));
                co_await std::move(putting);
            }
            if (!watch.holds())
                co_return;
            try {
                const std::shared_ptr<matrix::Api> api = watch.api();
                auto putting = matrix::putStateEvent(*api, publicWall->id(), typeName(kProfileStateType), userId,
                    orderedObject(visible));
                co_await std::move(putting);
            } catch (...) {
            }
        }
        // 10. The friends wall, when there is one.
        std::shared_ptr<matrix::Room> friendsWall;
        if (watch.holds()) {
            auto finding = ensureMySocialRoom(u"friends"_s, false);
            friendsWall = co_await std::move(finding);
        }
        if (friendsWall && watch.holds()) {
            try {
                const std::shared_ptr<matrix::Api> api = watch.api();
                auto putting = matrix::putStateEvent(*api, friendsWall->id(), typeName(kProfileStateType), QString(),
                    orderedObject(visible));
                co_await std::move(putting);
            } catch (...) {
            }
        }
    } catch (...) {
        qDebug().noquote() << "ℹ️ _publishProfileStateToMyTimeline note:" << errorText(std::current_exception());
    }
}

QCoro::Task<void> MatrixSocialService::saveProfileKey(const char* key, json value, QString savedLine,
    QString failedLine)
{
    if (!signedInClient())
        co_return;
    try {
        const QString updatedAt = isoNow();
        json saved;
        auto update = [key, value, updatedAt, &saved](const std::optional<json>& stored) {
            json next = storedObject(stored);
            next[key] = value;
            next["updated_at"] = pj::toStdString(updatedAt);
            saved = next;
            return orderedObject(next);
        };
        auto writing = mutateAccountData(typeName(kOwnProfileType), std::move(update));
        co_await std::move(writing);
        if (signedInClient())
            storeSocialProfile(signedInClient()->userId(), saved);
        co_await publishProfileStateToMyTimeline(saved);
        qDebug().noquote() << savedLine;
    } catch (...) {
        qDebug().noquote() << failedLine << errorText(std::current_exception());
    }
}

QCoro::Task<void> MatrixSocialService::saveCoverUrl(QString url)
{
    return saveProfileKey("cover_url", pj::toStdString(url), u"✅ Saved user cover photo to Matrix: "_s + url,
        u"⚠️ Error saving cover photo to Matrix:"_s);
}

QCoro::Task<void> MatrixSocialService::saveWorkStatus(QString status)
{
    const QString trimmed = status.trimmed();
    return saveProfileKey("work_status", pj::toStdString(trimmed), u"✅ Saved user work status to Matrix: "_s + trimmed,
        u"⚠️ Error saving work status to Matrix:"_s);
}

QCoro::Task<void> MatrixSocialService::saveUserBio(QString bio)
{
    return saveProfileKey("bio", pj::toStdString(bio),
        u"✅ Saved user bio to Matrix Account Data & Profile State: "_s + bio, u"⚠️ Error saving user bio to Matrix:"_s);
}

QCoro::Task<void> MatrixSocialService::saveMyExtendedContactProfile(socialprofile::ContactProfileInput input)
{
    matrix::Client* current = signedInClient();
    if (!current)
        co_return;
    const QString userId = current->userId();
    QString displayName = input.displayName.trimmed();
    if (displayName.isEmpty())
        displayName = socialprofile::composeEmployeeDisplayName(input.department.trimmed(),
            input.employeeCode.trimmed(), input.fullName.trimmed());
    if (!displayName.isEmpty())
        co_await matrix::setDisplayName(current->api(), userId, displayName);

    const MicroDateTime now = clock_();
    const json sso = storedObject(readAccountData(typeName(kSsoProfileType)));
    json saved;
    auto profileUpdate = [&](const std::optional<json>& stored) {
        saved = socialprofile::savedSocialProfile(sso, storedObject(stored), input, displayName, now);
        return orderedObject(saved);
    };
    auto writingProfile = mutateAccountData(typeName(kOwnProfileType), std::move(profileUpdate));
    co_await std::move(writingProfile);
    auto metadataUpdate = [&](const std::optional<json>& stored) {
        return orderedObject(socialprofile::savedUserMetadata(storedObject(stored), userId, input, displayName, now));
    };
    auto writingMetadata = mutateAccountData(typeName(kUserMetadataType), std::move(metadataUpdate));
    co_await std::move(writingMetadata);
    storeSocialProfile(userId, saved);
    governance_.mergeExtendedUserProfile(userId, saved);
    co_await publishProfileStateToMyTimeline(saved);
    Q_EMIT ownProfileSaved();
}

bool MatrixSocialService::isProfileLikedByMe(const QString& rawUserId) const
{
    const QString userId = rawUserId.trimmed();
    matrix::Client* current = signedInClient();
    if (userId.isEmpty() || !current)
        return false;
    if (profileLikers_.value(userId).contains(current->userId()))
        return true;
    const json liked = getPreference(u"liked_profiles"_s, json());
    if (!liked.is_array())
        return false;
    for (const auto& entry : liked) {
        if ((entry.is_string() ? pj::toQString(entry.get<std::string>()) : pj::toQString(entry.dump())) == userId)
            return true;
    }
    return false;
}

QCoro::Task<bool> MatrixSocialService::toggleProfileLike(QString rawUserId)
{
    const QString userId = rawUserId.trimmed();
    matrix::Client* current = signedInClient();
    if (userId.isEmpty() || !current)
        co_return false;
    const QString ownId = current->userId();
    const bool liked = !isProfileLikedByMe(userId);
    if (liked)
        profileLikers_[userId].insert(ownId);
    else
        profileLikers_[userId].remove(ownId);
    const QString updatedAt = isoNow();
    auto update = [userId, liked, updatedAt](const std::optional<json>& stored) {
        json next = storedObject(stored);
        QStringList ids;
        if (const json& list = pj::memberOrNull(next, "liked_profiles"); list.is_array()) {
            for (const auto& entry : list) {
                const QString id = entry.is_string() ? pj::toQString(entry.get<std::string>()) : pj::toQString(entry.dump());
                if (!ids.contains(id))
                    ids.append(id);
            }
        }
        ids.removeAll(userId);
        if (liked)
            ids.append(userId);
        next["liked_profiles"] = pj::toJsonArray(ids);
        next["updated_at"] = pj::toStdString(updatedAt);
        return orderedObject(next);
    };
    auto writing = mutateAccountData(typeName(kLikesPreferencesType), std::move(update));
    co_await std::move(writing);
    co_return liked;
}

int MatrixSocialService::getProfileLikesCount(const QString& rawUserId)
{
    const QString userId = rawUserId.trimmed();
    matrix::Client* current = signedInClient();
    if (userId.isEmpty())
        return 0;
    return socialprofile::profileLikesCount(profileLikers_.value(userId), getSocialProfileData(userId),
        isProfileLikedByMe(userId), current ? current->userId() : QString());
}

int MatrixSocialService::getProfileFollowersCount(const QString& rawUserId) const
{
    const QString userId = rawUserId.trimmed();
    matrix::Client* current = signedInClient();
    if (userId.isEmpty() || !current)
        return 0;
    QSet<QString> followers;
    for (const auto& room : current->rooms().rooms()) {
        if (room->membership() != matrix::Membership::Join || !isWallOf(*room, userId, true))
            continue;
        for (const auto& member : room->participants()) {
            if (member.membership() != matrix::Membership::Join)
                continue;
            const QString id = member.userId().isEmpty() ? u"@unknown:unknown"_s : member.userId();
            if (id == userId || socialpeople::isSystemOrBotUser(id, member.rawDisplayName()))
                continue;
            followers.insert(id);
        }
    }
    if (current->userId() != userId && isFollowingUser(userId))
        followers.insert(current->userId());
    return int(followers.size());
}

QCoro::Task<void> MatrixSocialService::setMyBirthdayHidden(bool hidden)
{
    if (!signedInClient())
        co_return;
    // Kept in the own social profile too, so the next publication from any save keeps it.
    const QString updatedAt = isoNow();
    auto update = [hidden, updatedAt](const std::optional<json>& stored) {
        json next = storedObject(stored);
        next["birthday_hidden"] = hidden;
        next["updated_at"] = pj::toStdString(updatedAt);
        return orderedObject(next);
    };
    auto writing = mutateAccountData(typeName(kOwnProfileType), std::move(update));
    co_await std::move(writing);
    json patch = json::object();
    patch["birthday_hidden"] = hidden;
    co_await publishProfileStateToMyTimeline(std::move(patch));
}

bool MatrixSocialService::isMyBirthdayHidden()
{
    matrix::Client* current = signedInClient();
    if (!current)
        return false;
    return socialprofile::birthdayHiddenIn(getSocialProfileData(current->userId()));
}

} // namespace zv
