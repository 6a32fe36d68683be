// How the social network names people from what the client already holds (the profile cache first, then the
// signed-in profile, the remembered peer identities and the rooms' member state), the people the pickers offer
// and the people a text mentions. Nothing here waits on the server.
#include "core/matrix/social_service/matrix_social_service.h"

#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/profiles/matrix_profile_service.h"
#include "core/matrix/profiles/profile_session.h"
#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/social/social_people.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

namespace people = socialpeople;

const QString kMemberType = u"m.room.member"_s;
const QString kUnknownMember = u"@unknown:unknown"_s;

// The profile lookups read the same client as this service.
class ServiceProfileSession final : public ProfileSession
{
public:
    explicit ServiceProfileSession(std::function<matrix::Client*()> client) : client_(std::move(client)) {}
    matrix::Client* currentClient() const override { return client_ ? client_() : nullptr; }

private:
    std::function<matrix::Client*()> client_;
};

std::optional<QString> nonBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

std::optional<QString> validName(const std::optional<QString>& name)
{
    if (DisplayNameSanitizer::isRawOrInvalid(name))
        return std::nullopt;
    return name->trimmed();
}

// A user id under the protocol's grammar: "@", a localpart of lower-case letters, digits and "._=-/+", ":" and
// a server name (a host with an optional port). Only such ids are worth a request.
bool isStrictUserId(const QString& id)
{
    static const QRegularExpression kUserId(
        u"^@[a-z0-9._=\\-/+]+:(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.\\-]+)(:[0-9]{1,5})?$"_s);
    return id.size() <= 255 && kUserId.match(id).hasMatch();
}

std::optional<QString> orNone(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

MatrixProfileService& MatrixSocialService::profileLookup()
{
    if (!profileLookup_) {
        MatrixProfileService::Dependencies dependencies;
        dependencies.session = std::make_shared<ServiceProfileSession>([this] { return client(); });
        profileLookup_ = std::make_shared<MatrixProfileService>(std::move(dependencies));
    }
    return *profileLookup_;
}

std::optional<QString> MatrixSocialService::getCachedDisplayName(const QString& rawUserId)
{
    const QString userId = rawUserId.trimmed();
    if (userId.isEmpty())
        return std::nullopt;
    matrix::Client* current = client();
    if (current && current->isLogged() && userId == current->userId()) {
        if (const auto own = profileLookup().cachedCurrentUserProfile()) {
            if (const auto name = validName(own->displayName))
                return name;
        }
    }
    const auto cached = profileCache_.constFind(userId);
    if (cached != profileCache_.cend()) {
        if (const auto name = validName(cached->displayName))
            return name;
    }
    if (const auto identity = ViewerPeerIdentityStore::instance().get(userId)) {
        if (const auto name = validName(identity->displayName))
            return name;
    }
    if (!current)
        return std::nullopt;
    // The first room in the client's order whose member state of the user bears a name.
    const FirstMemberLooks* looks = firstMemberLooks(*current, userId);
    if (!looks || !looks->name)
        return std::nullopt;
    CachedProfile profile = profileCache_.value(userId);
    profile.displayName = looks->name;
    profileCache_.insert(userId, std::move(profile));
    return looks->name;
}

std::optional<QString> MatrixSocialService::getCachedAvatarUrl(const std::optional<QString>& rawUserId)
{
    const std::optional<QString> userId = nonBlank(rawUserId);
    if (!userId)
        return std::nullopt;
    matrix::Client* current = client();
    if (current && current->isLogged() && *userId == current->userId()) {
        if (const auto own = profileLookup().cachedCurrentUserProfile(); own && own->avatarUrl && !own->avatarUrl->isEmpty())
            return own->avatarUrl;
    }
    const auto cached = profileCache_.constFind(*userId);
    if (cached != profileCache_.cend() && cached->avatarUrl && !cached->avatarUrl->isEmpty())
        return cached->avatarUrl;
    if (const auto identity = ViewerPeerIdentityStore::instance().get(*userId);
        identity && identity->avatarUrl && !identity->avatarUrl->isEmpty())
        return identity->avatarUrl;
    if (!current)
        return std::nullopt;
    // The first room in the client's order whose member state of the user bears an avatar.
    const FirstMemberLooks* looks = firstMemberLooks(*current, *userId);
    if (!looks || !looks->avatarMxc)
        return std::nullopt;
    const auto url = orNone(profileLookup().mxcToHttpUrl(looks->avatarMxc));
    CachedProfile profile = profileCache_.value(*userId);
    profile.avatarUrl = url;
    profileCache_.insert(*userId, std::move(profile));
    return url;
}

QString MatrixSocialService::resolveUserDisplayName(const QString& rawUserId)
{
    const QString userId = rawUserId.trimmed();
    if (userId.isEmpty())
        return DisplayNameSanitizer::defaultUserName();
    // A cached "Tôi" ("me", what a client shows for its own user) would name this user so for everyone.
    if (const auto cached = getCachedDisplayName(userId); people::isUsableName(cached))
        return cached->trimmed();
    if (matrix::Client* current = client()) {
        for (const auto& room : current->rooms().rooms()) {
            try {
                std::optional<matrix::Member> member = room->member(userId);
                if (!member) {
                    if (isStrictUserId(userId) && current->isLogged())
                        fetchMemberInBackground(room->id(), userId);
                    member = matrix::Member(userId);
                }
                const QString name = member->displayName().trimmed();
                if (people::isUsableName(name))
                    return name;
            } catch (...) {
                // The next room may know the member.
            }
        }
    }
    return people::fallbackName(userId);
}

// A member the room holds no state for: its state is asked for, and a good name it has becomes the cached
// one, so the next lookup finds it.
void MatrixSocialService::fetchMemberInBackground(const QString& roomId, const QString& userId)
{
    matrix::Client* current = client();
    if (!current)
        return;
    const QPointer<MatrixSocialService> self(this);
    const quint64 generation = generation_;
    runQuietly([](QPointer<MatrixSocialService> self, quint64 generation, std::shared_ptr<matrix::Api> api,
                   QString roomId, QString userId) -> QCoro::Task<void> {
        auto reading = matrix::getStateEvent(*api, roomId, u"m.room.member"_s, userId);
        const nlohmann::json content = co_await std::move(reading);
        if (!self || self->generation_ != generation || !content.is_object())
            co_return;
        const auto name = validName(platform::json::optString(content, "displayname"));
        if (!people::isUsableName(name))
            co_return;
        CachedProfile profile = self->profileCache_.value(userId);
        if (!validName(profile.displayName)) {
            profile.displayName = name;
            self->profileCache_.insert(userId, std::move(profile));
        }
    }(self, generation, current->sharedApi(), roomId, userId));
}

std::vector<MatrixProfile> MatrixSocialService::getKnownColleagues(bool onlyFromRoom,
    const std::optional<QString>& prioritizeRoomId, const QString& query)
{
    if (onlyFromRoom && prioritizeRoomId && !prioritizeRoomId->trimmed().isEmpty())
        return getGroupRoomMembers(*prioritizeRoomId, false, query);
    if (!query.trimmed().isEmpty())
        return collectKnownColleagues(prioritizeRoomId, query);
    if (const KeptColleagues* kept = keptColleagues(prioritizeRoomId))
        return kept->people;
    return {};
}

std::vector<MatrixProfile> MatrixSocialService::collectKnownColleagues(const std::optional<QString>& prioritizeRoomId,
    const QString& query)
{
    return collectKnownColleagues(prioritizeRoomId, query, directPeerRows());
}

std::vector<MatrixSocialService::DirectPeerRow> MatrixSocialService::directPeerRows() const
{
    std::vector<DirectPeerRow> rows;
    if (!roomService_)
        return rows;
    for (RoomInfo& row : roomService_->getRooms(RoomListFilter::directMessages)) {
        if (row.directPeerUserId && !row.directPeerUserId->isEmpty())
            rows.push_back({std::move(*row.directPeerUserId), std::move(row.name), std::move(row.avatarUrl)});
    }
    return rows;
}

std::vector<MatrixProfile> MatrixSocialService::collectKnownColleagues(const std::optional<QString>& prioritizeRoomId,
    const QString& query, const std::vector<DirectPeerRow>& directRows)
{
    matrix::Client* current = client();
    if (!current)
        return {};
    const QString viewer = current->isLogged() ? current->userId() : QString();
    people::ColleagueCollector collector(viewer, query, peopleLookups());

    // The rooms' participants as their member indexes hold them (made again only for rooms that changed).
    const auto addParticipants = [this, &collector](const std::shared_ptr<matrix::Room>& room, bool withInvites,
                                     int tier) {
        const auto members = indexedMembers(room);
        for (const IndexedMember& member : *members) {
            const bool counted = member.participant
                && (member.membership == matrix::Membership::Join
                    || (withInvites && member.membership == matrix::Membership::Invite));
            if (counted)
                collector.addCandidate(member.userId, member.displayName, orNone(member.avatarUrl), tier);
        }
    };
    if (prioritizeRoomId && !prioritizeRoomId->isEmpty()) {
        if (const auto room = current->room(*prioritizeRoomId))
            addParticipants(room, true, 0);
    }
    for (const DirectPeerRow& row : directRows)
        collector.addCandidate(row.peerUserId, row.name, row.avatarUrl, 1);
    for (const QString& id : getConnectedFriendIds())
        collector.addCandidate(id, std::nullopt, std::nullopt, 1);
    for (const QString& id : getFollowingUserIds())
        collector.addCandidate(id, std::nullopt, std::nullopt, 1);
    for (const auto& room : current->rooms().rooms()) {
        if (room->membership() == matrix::Membership::Join)
            addParticipants(room, false, 2);
    }
    return collector.result();
}

MatrixSocialService::ColleagueListStamp MatrixSocialService::colleagueListStamp(const matrix::Client& current,
    const std::optional<QString>& prioritizeRoomId) const
{
    ColleagueListStamp stamp;
    stamp.client = &current;
    stamp.viewer = current.isLogged() ? current.userId() : QString();
    if (prioritizeRoomId && !prioritizeRoomId->isEmpty())
        stamp.prioritizeRoomId = prioritizeRoomId;
    stamp.rooms = current.rooms().stateRevision();
    stamp.accountData = accountDataRevision_;
    stamp.profiles = profileCache_.revision();
    stamp.identities = ViewerPeerIdentityStore::instance().revision();
    // Avatars become download addresses of this API, authenticated or not.
    const matrix::Api& api = current.api();
    stamp.api = &api;
    stamp.authenticatedMedia =
        api.hasAccessToken() && api.serverVersions() && api.serverVersions()->supportsAuthenticatedMedia();
    return stamp;
}

const MatrixSocialService::KeptColleagues* MatrixSocialService::keptColleagues(
    const std::optional<QString>& prioritizeRoomId)
{
    matrix::Client* current = client();
    if (!current)
        return nullptr;
    // The room service's rows are its own work and not all their changes are noted: they are read on every call
    // and the kept list holds while they are the same.
    std::vector<DirectPeerRow> rows = directPeerRows();
    if (keptColleagues_ && keptColleagues_->stamp == colleagueListStamp(*current, prioritizeRoomId)
        && keptColleagues_->directRows == rows)
        return &*keptColleagues_;
    KeptColleagues kept;
    kept.people = collectKnownColleagues(prioritizeRoomId, QString(), rows);
    kept.directRows = std::move(rows);
    // Read after the collection: the names it looked up may have been remembered, and reading member states
    // from the store counts as a change of the rooms; neither changes what a new collection gives.
    kept.stamp = colleagueListStamp(*current, prioritizeRoomId);
    keptColleagues_ = std::move(kept);
    return &*keptColleagues_;
}

std::vector<MatrixProfile> MatrixSocialService::getGroupRoomMembers(const QString& roomId, bool includeSelf,
    const QString& query)
{
    matrix::Client* current = client();
    if (!current || roomId.trimmed().isEmpty())
        return {};
    const auto room = current->room(roomId.trimmed());
    if (!room)
        return {};
    const QString viewer = current->isLogged() ? current->userId() : QString();
    people::GroupMemberCollector collector(viewer, includeSelf, query, peopleLookups());

    const auto add = [&](const QString& id, const std::optional<QString>& rawName,
                         const std::optional<QString>& rawAvatar) {
        const std::optional<MatrixProfile> chosen = collector.addMember(id, rawName, rawAvatar);
        if (!chosen)
            return;
        const bool goodName = !DisplayNameSanitizer::isRawOrInvalid(chosen->displayName);
        if (!goodName && !chosen->avatarUrl)
            return;
        CachedProfile profile = profileCache_.value(chosen->userId);
        if (goodName)
            profile.displayName = chosen->displayName->trimmed();
        if (chosen->avatarUrl)
            profile.avatarUrl = chosen->avatarUrl;
        profileCache_.insert(chosen->userId, std::move(profile));
    };
    for (const matrix::Member& member : room->participants()) {
        if (member.membership() != matrix::Membership::Join)
            continue;
        add(member.userId().isEmpty() ? kUnknownMember : member.userId(), member.displayName(),
            orNone(member.avatarUrl()));
    }
    if (includeSelf && !viewer.isEmpty() && room->membership() == matrix::Membership::Join
        && !collector.contains(viewer)) {
        const auto own = profileLookup().cachedCurrentUserProfile();
        add(viewer, own ? own->displayName : std::nullopt, own ? own->avatarUrl : std::nullopt);
    }
    return collector.result();
}

QStringList MatrixSocialService::resolveMentionedUserIdsFromText(const QString& text, const QStringList& mentions,
    const QString& roomId)
{
    matrix::Client* current = client();
    const QString viewer = current && current->isLogged() ? current->userId() : QString();
    // The colleagues are only read when the text can mention one; their mention index is made once per kept list.
    if (text.trimmed().isEmpty() || !text.contains(u'@'))
        return people::resolveMentionedUserIds(text, mentions, people::MentionCandidates({}), viewer);
    const KeptColleagues* kept = keptColleagues(roomId.isEmpty() ? std::nullopt : std::optional<QString>(roomId));
    if (!kept)
        return people::resolveMentionedUserIds(text, mentions, people::MentionCandidates({}), viewer);
    if (!kept->mentions)
        keptColleagues_->mentions = std::make_shared<const people::MentionCandidates>(kept->people);
    // Held while reading: nothing below makes the list again, but the index is not the list's to lose.
    const auto candidates = kept->mentions;
    return people::resolveMentionedUserIds(text, mentions, *candidates, viewer);
}

std::optional<QString> MatrixSocialService::downloadAddressOf(const QString& mxc)
{
    // The address depends on the homeserver's API the profile service makes it with (the signed-in client's) and
    // on whether that API fetches media authenticated; it is kept per mxc URI while both stay.
    matrix::Client* current = client();
    if (!current || !current->isLogged() || !current->homeserver().isValid() || current->homeserver().host().isEmpty())
        return profileLookup().mxcToNullableHttpUrl(mxc);
    const matrix::Api& api = current->api();
    const bool authenticated =
        api.hasAccessToken() && api.serverVersions() && api.serverVersions()->supportsAuthenticatedMedia();
    if (downloadAddresses_.api != &api || downloadAddresses_.authenticated != authenticated) {
        downloadAddresses_ = {&api, authenticated, {}};
    }
    if (const auto known = downloadAddresses_.byMxc.constFind(mxc); known != downloadAddresses_.byMxc.cend())
        return *known;
    const std::optional<QString> address = profileLookup().mxcToNullableHttpUrl(mxc);
    downloadAddresses_.byMxc.insert(mxc, address);
    return address;
}

socialpeople::PeopleLookups MatrixSocialService::peopleLookups()
{
    socialpeople::PeopleLookups lookups;
    lookups.cachedDisplayName = [this](const QString& id) { return getCachedDisplayName(id); };
    lookups.cachedAvatarUrl = [this](const QString& id) { return getCachedAvatarUrl(id); };
    lookups.mxcToHttp = [this](const QString& mxc) { return downloadAddressOf(mxc); };
    return lookups;
}

} // namespace zv
