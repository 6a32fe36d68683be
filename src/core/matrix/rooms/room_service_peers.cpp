// Direct chats, their peers and the identity of message senders, from what the client holds in memory.

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_list_state.h"
#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/session/matrix_service.h"
#include "core/matrix/social/social_room_directory.h"
#include "core/matrix/sync_services.h"
#include "core/utils/display_name_sanitizer.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

bool isFullEvent(const matrix::Event& event)
{
    // The id's text is not made just to see whether there is one.
    const auto* id = platform::json::findMember(event.json(), "event_id");
    return id && id->is_string() && !id->get_ref<const std::string&>().empty();
}

// The trimmed text of `key` in `object` when there is one that is not blank.
std::optional<QString> nonBlank(const nlohmann::json* object, const char* key)
{
    if (!object)
        return std::nullopt;
    const auto text = platform::json::optString(*object, key);
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The member state's previous value of `key`: of a full event its previous content, then its unsigned
// prev_content; for every kind of state the content's own prev_content. The first that is not blank counts.
std::optional<QString> memberPrevValue(const matrix::Event& state, const char* key)
{
    if (isFullEvent(state)) {
        if (auto value = nonBlank(&state.prevContent(), key))
            return value;
        if (auto value = nonBlank(platform::json::findMember(state.unsignedData(), "prev_content"), key))
            return value;
    }
    return nonBlank(platform::json::findMember(state.content(), "prev_content"), key);
}

bool hasGroupSigns(const matrix::Room& room)
{
    // Any one sign will do. The alias and the name come with the room from start-up; the others are read from the
    // store one room at a time, so a room that the first signs settle reads none of them.
    try {
        if (!room.canonicalAlias().trimmed().isEmpty())
            return true;
        const QString name = room.contentString(u"m.room.name"_s, "name").trimmed();
        if (!name.isEmpty() && !name.startsWith(u'!')
            && (room.hasState(u"m.room.history_visibility"_s) || room.hasState(u"m.room.join_rules"_s)))
            return true;
        if (room.hasState(u"m.room.topic"_s)) {
            const QString topic = room.contentString(u"m.room.topic"_s, "topic").trimmed();
            if (!topic.isEmpty() && topic != u"im.vanu.social.feed")
                return true;
        }
        if (room.contentString(u"im.vanu.room_type"_s, "type") == u"group")
            return true;
        return room.joinRule() == u"public";
    } catch (...) {
        return false;
    }
}

class IdentityCollector
{
public:
    void name(const std::optional<QString>& candidate)
    {
        if (!name_ && !DisplayNameSanitizer::isRawOrInvalid(candidate))
            name_ = candidate->trimmed();
    }
    void avatar(const std::optional<QString>& candidate)
    {
        if (!avatar_ && candidate && !candidate->trimmed().isEmpty())
            avatar_ = candidate->trimmed();
    }
    const std::optional<QString>& foundName() const { return name_; }
    const std::optional<QString>& foundAvatar() const { return avatar_; }
    // Whether a later candidate could still count: once found, a name or avatar is never replaced, so the
    // candidates after it need not be read at all.
    bool wantsName() const { return !name_; }
    bool wantsAvatar() const { return !avatar_; }

private:
    std::optional<QString> name_;
    std::optional<QString> avatar_;
};

DirectPeerProfileRepository* peerRepository(const MatrixService& matrix)
{
    const auto* session = matrix.directPeerProfileSession();
    return session ? session->repository() : nullptr;
}

} // namespace

std::shared_ptr<const MatrixRoomServiceImpl::RoomListState::MemberIdentityHint>
MatrixRoomServiceImpl::RoomListState::RoomMemberIdentities::hintOf(const std::shared_ptr<matrix::Room>& held,
    const QString& userId)
{
    const bool sameRoom = !room.owner_before(held) && !held.owner_before(room);
    if (!sameRoom || revision != held->stateRevision()) {
        room = held;
        revision = held->stateRevision();
        users.clear();
    }
    const auto known = users.constFind(userId);
    if (known != users.cend())
        return *known;
    const auto state = held->state(u"m.room.member"_s, userId);
    std::shared_ptr<const MemberIdentityHint> hint;
    if (state) {
        hint = std::make_shared<const MemberIdentityHint>(MemberIdentityHint{platform::json::optString(state->content(), "displayname"),
            memberPrevValue(*state, "displayname"), platform::json::optString(state->content(), "avatar_url"),
            memberPrevValue(*state, "avatar_url")});
    }
    // The read may have taken this user's member state from the store: that changes no other user's answer.
    revision = held->stateRevision();
    return *users.insert(userId, std::move(hint));
}

void MatrixRoomServiceImpl::RoomListState::walkOtherRooms(const matrix::RoomList& list,
    const matrix::Room& askedFrom, const QString& userId, const std::function<bool(const MemberIdentityHint&)>& take)
{
    // Walks are kept for the list's own room object only (a room that left the list walks afresh each time).
    OtherRoomFindings unkept;
    OtherRoomFindings* findings = &unkept;
    OtherRoomWalks* walks = nullptr;
    if (const auto held = list.room(askedFrom.id()); held.get() == &askedFrom) {
        walks = &otherRoomWalks[askedFrom.id()];
        const quint64 otherRoomsRevision = list.stateRevision() - askedFrom.stateRevision();
        if (walks->askedFrom.lock() != held || walks->otherRoomsRevision != otherRoomsRevision) {
            walks->askedFrom = held;
            walks->otherRoomsRevision = otherRoomsRevision;
            walks->users.clear();
        }
        findings = &walks->users[userId];
    }

    for (const auto& hint : findings->hints) {
        if (!take(*hint))
            return;
    }
    if (findings->scanned < std::size_t(list.size())) {
        const auto rooms = list.rooms();
        memberIdentities.resize(rooms.size());
        for (std::size_t i = findings->scanned; i < rooms.size(); ++i) {
            const auto& other = rooms[i];
            std::shared_ptr<const MemberIdentityHint> hint;
            if (other->id() != askedFrom.id())
                hint = memberIdentities[i].hintOf(other, userId);
            findings->scanned = i + 1;
            if (!hint)
                continue;
            findings->hints.push_back(hint);
            if (!take(*hint))
                break;
        }
    }
    // The walk may have read member state of this user from the store: that changes no other user's findings.
    if (walks)
        walks->otherRoomsRevision = list.stateRevision() - askedFrom.stateRevision();
}

bool MatrixRoomServiceImpl::isUsablePeerUserId(const std::optional<QString>& userId)
{
    if (!userId)
        return false;
    const QString trimmed = userId->trimmed();
    return trimmed.startsWith(u'@') && trimmed.size() > 1;
}

bool MatrixRoomServiceImpl::isDirectChatRoom(const matrix::Room& room) const
{
    // The space flag is read from the cache only while the room-state handler keeps it current.
    const bool space = list_->listenersReady ? isSpaceRoom(room) : room.isSpace();
    if (space || list_->createdAsGroups.contains(room.id()))
        return false;
    const auto joined = room.joinedMemberCount();
    const auto invited = room.invitedMemberCount();
    // An invite names its direct chat in the invite itself: m.direct lists it only once it is accepted.
    const bool listedDirect = !room.directUserId().isEmpty() || room.isDirectInvite();
    if (joined || invited) {
        if (joined.value_or(0) + invited.value_or(0) > 2)
            return false;
        if (listedDirect)
            return true;
        // The group signs read several state events: only a small room m.direct does not list needs them.
        return room.heroes().size() == 1 && !roomHasGroupSigns(room);
    }
    return listedDirect;
}

bool MatrixRoomServiceImpl::roomHasGroupSigns(const matrix::Room& room) const
{
    // Only while the room-state handler is connected: it is what drops an entry when the state changes.
    if (!list_->listenersReady)
        return hasGroupSigns(room);
    const auto membership = room.membership();
    const auto known = list_->groupSigns.constFind(room.id());
    if (known != list_->groupSigns.cend() && known->membership == membership)
        return known->present;
    const bool present = hasGroupSigns(room);
    list_->groupSigns.insert(room.id(), {membership, present});
    return present;
}

std::optional<QString> MatrixRoomServiceImpl::getOtherUserIdInRoom(const matrix::Room& room,
    const QString& viewerId) const
{
    auto accept = [&](const QString& candidate) -> std::optional<QString> {
        if (isUsablePeerUserId(candidate) && candidate.trimmed() != viewerId)
            return candidate.trimmed();
        return std::nullopt;
    };
    if (auto peer = accept(room.directUserId()))
        return peer;
    if (room.membership() == matrix::Membership::Invite) {
        if (auto peer = accept(room.inviter()))
            return peer;
    }
    for (const QString& hero : room.heroes()) {
        if (hero != viewerId && isUsablePeerUserId(hero))
            return hero.trimmed();
    }
    for (const auto& member : room.participants()) {
        if (member.userId() == viewerId)
            continue;
        if (auto peer = accept(member.userId()))
            return peer;
        break;
    }
    try {
        if (isDirectChatRoom(room)) {
            for (const auto& state : room.statesOfType(u"m.room.member"_s)) {
                const QString key = state.stateKey().value_or(QString());
                if (isUsablePeerUserId(key) && key != viewerId)
                    return key.trimmed();
            }
        }
    } catch (...) {
    }
    return std::nullopt;
}

matrix::Member MatrixRoomServiceImpl::safeGetUserFromMemory(const matrix::Room& room, const QString& userId) const
{
    try {
        return room.memberOrBare(userId);
    } catch (...) {
        return matrix::Member(userId);
    }
}

SenderIdentity MatrixRoomServiceImpl::resolveSenderIdentity(const matrix::Room& room, const QString& userId,
    const std::optional<QString>& fallbackName, const std::optional<QString>& fallbackAvatar) const
{
    return resolveSenderIdentityIn(&room, userId, fallbackName, fallbackAvatar);
}

SenderIdentity MatrixRoomServiceImpl::resolveSenderIdentityIn(const matrix::Room* room, const QString& rawUserId,
    const std::optional<QString>& fallbackName, const std::optional<QString>& fallbackAvatar) const
{
    return resolveSenderIdentityImpl(room, rawUserId, fallbackName, fallbackAvatar, true);
}

SenderIdentity MatrixRoomServiceImpl::resolveSenderIdentityImpl(const matrix::Room* room, const QString& rawUserId,
    const std::optional<QString>& fallbackName, const std::optional<QString>& fallbackAvatar, bool wantAvatar,
    bool* nameFound) const
{
    const QString userId = rawUserId.trimmed();
    SenderIdentity identity;
    if (userId.isEmpty()) {
        identity.displayName = fallbackName.value_or(u"Thành viên"_s);
        identity.avatarUrl = fallbackAvatar;
        return identity;
    }

    std::optional<matrix::Event> state;
    if (room) {
        try {
            state = room->state(u"m.room.member"_s, userId);
        } catch (...) {
        }
    }
    const nlohmann::json* stateContent = state ? &state->content() : nullptr;
    const QString membership =
        stateContent ? platform::json::optString(*stateContent, "membership").value_or(QString()) : QString();
    const auto* social = neighbours_.social.get();
    const bool locked = social && social->isLockedUser(userId);
    if (locked)
        identity.statusLabel = u"Đã khóa"_s;
    else if (membership == u"ban")
        identity.statusLabel = u"Đã bị chặn"_s;
    else if (membership == u"leave")
        identity.statusLabel = u"Đã rời phòng"_s;
    identity.isInactive = locked || membership == u"ban" || membership == u"leave";

    // Candidates in order of trust; each is read only while the name or avatar it could give is missing.
    IdentityCollector found;
    if (state && room) {
        const auto& content = *stateContent;
        found.name(platform::json::optString(content, "displayname"));
        if (found.wantsName()) {
            try {
                found.name(matrix::Member::fromEvent(*state).displayName());
            } catch (...) {
            }
        }
        found.avatar(platform::json::optString(content, "avatar_url"));
    }
    if (state) {
        if (found.wantsName())
            found.name(memberPrevValue(*state, "displayname"));
        if (found.wantsAvatar())
            found.avatar(memberPrevValue(*state, "avatar_url"));
        if ((found.wantsName() || found.wantsAvatar()) && isFullEvent(*state) && room
            && list_->hooks.inferredPrevContent) {
            if (const auto inferred = list_->hooks.inferredPrevContent(room->id(), state->id())) {
                found.name(platform::json::optString(*inferred, "displayname"));
                found.avatar(platform::json::optString(*inferred, "avatar_url"));
            }
        }
    }
    found.name(fallbackName);
    found.avatar(fallbackAvatar);
    const auto remembered = ViewerPeerIdentityStore::instance().get(userId);
    if (remembered) {
        found.name(remembered->displayName);
        found.avatar(remembered->avatarUrl);
    }
    if (social && (found.wantsName() || found.wantsAvatar())) {
        auto profile = social->globalUserExtendedProfile(userId);
        if (!profile)
            profile = social->globalDeactivatedUserDetails(userId);
        if (profile) {
            for (const char* key : {"display_name", "displayname", "full_name", "name"}) {
                if (const auto name = platform::json::optString(*profile, key)) {
                    found.name(name);
                    break;
                }
            }
            found.avatar(platform::json::optString(*profile, "avatar_url"));
        }
    }
    // The other rooms of the account are walked only for what is still missing and wanted: a caller after the
    // name alone (the preview's sender label) does not pay a walk over every room for a missing avatar.
    auto missing = [&] { return !found.foundName() || (wantAvatar && !found.foundAvatar()); };
    if (room && missing()) {
        if (auto* client = clientOrNull()) {
            try {
                // What the other rooms hold of a user is kept until one of them changes: a sender asked about
                // again costs no walk while the account's other rooms stay as they were.
                using Hint = RoomListState::MemberIdentityHint;
                list_->walkOtherRooms(client->rooms(), *room, userId, [&](const Hint& hint) {
                    found.name(hint.name);
                    found.name(hint.previousName);
                    found.avatar(hint.avatar);
                    found.avatar(hint.previousAvatar);
                    return missing();
                });
            } catch (...) {
            }
        }
    }
    // Remembering what the store already holds (the same name, and the same avatar or none) changes nothing.
    const bool alreadyRemembered = remembered && found.foundName() && remembered->displayName == *found.foundName()
        && (!found.foundAvatar() || remembered->avatarUrl == found.foundAvatar());
    if (found.foundName() && !alreadyRemembered)
        ViewerPeerIdentityStore::instance().remember(found.foundAvatar(), found.foundName(), userId);
    if (nameFound)
        *nameFound = found.foundName().has_value();
    if (found.foundName())
        identity.displayName = *found.foundName();
    else
        identity.displayName = DisplayNameSanitizer::cleanMatrixId(userId, u"Thành viên"_s);
    identity.avatarUrl = found.foundAvatar();
    return identity;
}

MatrixRoomServiceImpl::DirectPeerFacts MatrixRoomServiceImpl::directPeerFacts(const matrix::Room& room,
    const QString& peerId) const
{
    DirectPeerFacts facts;
    auto* repository = peerRepository(matrix_);
    auto rememberName = [&](const QString& name, const std::optional<QString>& avatar) {
        facts.displayName = name.trimmed();
        ViewerPeerIdentityStore::instance().remember(avatar, facts.displayName, peerId);
        if (repository)
            repository->ingestMemberIdentity(peerId, DirectPeerProfile{facts.displayName, avatar});
    };

    std::optional<matrix::Event> state;
    try {
        state = room.state(u"m.room.member"_s, peerId);
    } catch (...) {
    }
    const QString membership = state ? platform::json::optString(state->content(), "membership").value_or(QString()) : QString();
    if (membership == u"leave" || membership == u"ban")
        facts.availability = PeerAvailabilityStatus::unavailable;

    try {
        const auto user = safeGetUserFromMemory(room, peerId);
        const QString computed = user.displayName();
        if (!DisplayNameSanitizer::isRawOrInvalid(computed)) {
            const std::optional<QString> avatar =
                user.avatarUrl().isEmpty() ? std::nullopt : std::optional<QString>(user.avatarUrl());
            rememberName(computed, avatar);
            if (avatar)
                facts.avatarCandidate = avatar;
        }
    } catch (...) {
    }
    if (state) {
        const auto stateName = platform::json::optString(state->content(), "displayname");
        const auto stateAvatar = platform::json::optString(state->content(), "avatar_url");
        if (repository)
            repository->ingestMemberIdentity(peerId, DirectPeerProfile{stateName, stateAvatar});
        if (!facts.displayName && !DisplayNameSanitizer::isRawOrInvalid(stateName))
            rememberName(*stateName, stateAvatar);
        if (!facts.avatarCandidate && stateAvatar && !stateAvatar->isEmpty())
            facts.avatarCandidate = stateAvatar;
    }
    return facts;
}

} // namespace zv
