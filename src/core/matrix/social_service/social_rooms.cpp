// The user's own social rooms (root space, public wall, friends wall, story room): finding, joining and creating
// them, keeping them silent and low in chat lists, keeping the public ones joinable and reachable by alias,
// preparing encrypted ones for a send, listing the joined social rooms and choosing the room of an action.
#include "core/matrix/social_service/matrix_social_service.h"
#include "core/matrix/social_service/social_room_requests.h"
#include "core/matrix/social_service/social_service_util.h"

#include "core/matrix/rooms/detached_work.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_list_actions.h"
#include "core/matrix/rooms/room_media_sends.h"
#include "core/matrix/social/social_event_rules.h"
#include "core/matrix/social/social_ids.h"
#include "core/matrix/social/social_room_builders.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/directory_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/model/room_list.h"

#include <QDebug>
#include <QCoro/QCoroTimer>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {

namespace pj = platform::json;
using socialrooms::SocialRoomKind;

namespace {

using socialservice::createRoomAsBuilt;
using socialservice::defaultRoomVersion;
using socialservice::errorText;
using socialservice::note;
using socialservice::roomOrJoined;

const QString kSpacesType = u"app.social.spaces"_s;
const QString kRoomPartitionType = u"app.social.partition"_s;
const QString kSpaceTag = u"app.social.space"_s;
const QString kLowPriorityTag = u"m.lowpriority"_s;

QString idKeyOf(const QString& partition)
{
    if (partition == u"friends")
        return u"friends_room_id"_s;
    if (partition == u"story")
        return u"story_room_id"_s;
    return u"public_room_id"_s;
}

SocialRoomKind kindOf(const QString& partition)
{
    if (partition == u"friends")
        return SocialRoomKind::friendsWall;
    if (partition == u"story")
        return SocialRoomKind::story;
    return SocialRoomKind::publicWall;
}

// The homeserver's host, else the server part of the user id.
QString hostOf(const matrix::Client& client)
{
    const QString host = client.homeserver().host();
    if (!host.isEmpty())
        return host;
    return extractDomain(client.userId(), QString());
}

QString fullAliasOf(const QString& partition, const QString& userId, const QString& host)
{
    return partition == u"story" ? storyRoomFullAlias(userId, host) : publicTimelineFullAlias(userId, host);
}

// The sender of the room's m.room.create; empty when the create event is not known.
QString createSenderOf(const matrix::Room& room)
{
    const auto create = room.state(u"m.room.create"_s);
    return create ? create->sender() : QString();
}

bool isJoined(const std::shared_ptr<matrix::Room>& room)
{
    return room && room->membership() == matrix::Membership::Join;
}

// A refusal that says the room will not take us (gone, or not for us); anything else may pass.
bool isLastingJoinRefusal(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const matrix::MatrixException& error) {
        return error.is("M_FORBIDDEN") || error.is("M_NOT_FOUND");
    } catch (...) {
        return false;
    }
}

// Room version 12 on makes the creator the owner by itself and refuses the creator among "users".
bool creatorsImplicitIn(const QString& roomVersion)
{
    bool numeric = false;
    const int version = roomVersion.toInt(&numeric);
    return numeric ? version >= 12 : roomVersion.contains(u"hydra"_s);
}

// Whether the user created the room or sent its partition, as the server holds its state.
QCoro::Task<bool> isVouchedOnServer(matrix::Api& api, QString roomId, QString userId)
{
    const std::vector<nlohmann::json> state = co_await matrix::getState(api, roomId);
    for (const nlohmann::json& event : state) {
        const nlohmann::json& type = pj::memberOrNull(event, "type");
        const nlohmann::json& stateKey = pj::memberOrNull(event, "state_key");
        const nlohmann::json& sender = pj::memberOrNull(event, "sender");
        if (!type.is_string() || stateKey != "" || !sender.is_string())
            continue;
        if ((type == "m.room.create" || type == "app.social.partition")
            && pj::toQString(sender.get<std::string>()) == userId)
            co_return true;
    }
    co_return false;
}

} // namespace

void MatrixSocialService::attachRoomService(MatrixRoomServiceImpl* rooms)
{
    roomService_ = rooms;
}

// -- finding and making the own rooms --

std::shared_ptr<matrix::Room> MatrixSocialService::findExistingOwnedSocialRoom(matrix::Client& client,
    const QString& partition) const
{
    const QString userId = client.isLogged() ? client.userId() : QString();
    if (userId.isEmpty())
        return nullptr;
    QString wantedAlias;
    if (partition == u"public" || partition == u"story")
        wantedAlias = fullAliasOf(partition, userId, hostOf(client)).toLower();
    try {
        for (const auto& room : client.rooms().rooms()) {
            if (room->membership() != matrix::Membership::Join)
                continue;
            // An alias or an owner text anyone could have written counts only beside the user's own creation
            // or partition event.
            const QString creator = createSenderOf(*room);
            const auto partitionState = room->state(kRoomPartitionType);
            const bool vouched = creator == userId || (partitionState && partitionState->sender() == userId);
            if (!vouched)
                continue;
            if (!wantedAlias.isEmpty() && room->canonicalAlias().toLower() == wantedAlias)
                return room;
            if (partitionState && room->contentString(kRoomPartitionType, "partition") == partition)
                return room;
            if (partition == u"root" && room->createType() == u"app.social.root" && creator == userId)
                return room;
        }
    } catch (const std::exception& error) {
        note(u"⚠️ _findExistingOwnedSocialRoom: "_s + errorText(error));
    }
    return nullptr;
}

QCoro::Task<std::shared_ptr<matrix::Room>> MatrixSocialService::waitForJoinedRoom(matrix::Client* client,
    QString roomId)
{
    if (!client || roomId.isEmpty())
        co_return std::shared_ptr<matrix::Room>();
    const QPointer<matrix::Client> guard(client);
    try {
        if (auto room = client->room(roomId); isJoined(room))
            co_return room;
        try {
            auto waiting = client->waitForRoomJoined(roomId, 3s);
            co_await std::move(waiting);
        } catch (...) {
            // The room list is looked at below all the same.
        }
        for (int attempt = 0; attempt < 10 && guard; ++attempt) {
            if (auto room = guard->room(roomId); isJoined(room))
                co_return room;
            co_await QCoro::sleepFor(150ms);
        }
        co_return guard ? guard->room(roomId) : nullptr;
    } catch (...) {
        co_return std::shared_ptr<matrix::Room>();
    }
}

void MatrixSocialService::startRoomUpkeep(const std::shared_ptr<matrix::Room>& room, const QString& partition)
{
    [](QCoro::Task<void> silencing, QCoro::Task<void> access) -> QCoro::Task<void> {
        co_await std::move(silencing);
        co_await std::move(access);
    }(applySilentSocialRoomSettings(room), ensurePublicRoomAliasesAndAccess(room, partition));
}

// Steps before any creation: the recorded room (joined, or joined again by id), then an owned room the
// client holds. networkFailed: the recorded room could not be reached for a passing reason.
QCoro::Task<std::shared_ptr<matrix::Room>> MatrixSocialService::lookUpOwnSocialRoom(matrix::Client* client,
    QString partition, bool createIfMissing, bool* networkFailed)
{
    const RunWatch watch = watchRun(client);
    if (!watch.holds())
        co_return std::shared_ptr<matrix::Room>();
    const QString key = idKeyOf(partition);
    const auto ids = getMySocialSpaceIds();
    const auto recorded = ids.find(key);
    const QString stored = recorded == ids.end() ? QString() : recorded->second;
    if (!stored.isEmpty()) {
        if (auto room = client->room(stored); isJoined(room)) {
            startRoomUpkeep(room, partition);
            co_return room;
        }
        if (createIfMissing && !failedSocialRoomJoins_.contains(stored)) {
            std::exception_ptr failure;
            try {
                auto joining = client->joinRoom(stored);
                co_await std::move(joining);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!watch.holds())
                co_return std::shared_ptr<matrix::Room>();
            if (failure) {
                if (!isLastingJoinRefusal(failure)) {
                    *networkFailed = true;
                    co_return std::shared_ptr<matrix::Room>();
                }
                failedSocialRoomJoins_.insert(stored);
            } else if (auto room = co_await waitForJoinedRoom(watch.client(), stored)) {
                if (!watch.holds())
                    co_return std::shared_ptr<matrix::Room>();
                startRoomUpkeep(room, partition);
                co_return room;
            }
        }
    }
    if (!watch.holds())
        co_return std::shared_ptr<matrix::Room>();
    if (auto found = findExistingOwnedSocialRoom(*watch.client(), partition)) {
        startRoomUpkeep(found, partition);
        if (found->id() != stored) {
            // Another device made or recorded the room under this partition: the record follows the room.
            std::map<QString, QString> repaired{{key, found->id()}};
            // A failed write is repaired again at the next look-up.
            runQuietly(writeSocialSpaceIds(std::move(repaired)));
        }
        co_return found;
    }
    co_return std::shared_ptr<matrix::Room>();
}

QCoro::Task<void> MatrixSocialService::writeSocialSpaceIds(std::map<QString, QString> ids)
{
    const QString updatedAt = isoNow();
    auto update = [ids, updatedAt](const std::optional<nlohmann::json>& current) {
        nlohmann::ordered_json next = nlohmann::ordered_json::object();
        if (current && current->is_object()) {
            for (const auto& [name, value] : current->items())
                next[name] = value;
        }
        for (const auto& [key, id] : ids)
            next[pj::toStdString(key)] = pj::toStdString(id);
        next["updated_at"] = pj::toStdString(updatedAt);
        return next;
    };
    auto writing = mutateAccountData(kSpacesType, std::move(update));
    co_await std::move(writing);
}

QCoro::Task<std::shared_ptr<matrix::Room>> MatrixSocialService::ensureMySocialRoom(QString partition,
    bool createIfMissing)
{
    matrix::Client* client = signedInClient();
    if (!client)
        co_return std::shared_ptr<matrix::Room>();
    const RunWatch watch = watchRun(client);
    const quint64 generation = generation_;
    try {
        bool networkFailed = false;
        if (auto room = co_await lookUpOwnSocialRoom(client, partition, createIfMissing, &networkFailed))
            co_return room;
        if (networkFailed || !createIfMissing || !watch.holds())
            co_return std::shared_ptr<matrix::Room>();
        // One creation at a time; a call that waited looks again, since the creation it waited for may have
        // made the room it wants.
        // A finished creation that could not clear itself (it ended before it was recorded) holds nobody up.
        while (socialRoomCreation_.isValid() && !socialRoomCreation_.isFinished()) {
            const platform::async::SharedTask<void> running = socialRoomCreation_;
            try {
                co_await running;
            } catch (...) {
                // Its caller heard of it.
            }
            if (!watch.holds())
                co_return std::shared_ptr<matrix::Room>();
            if (auto room = co_await lookUpOwnSocialRoom(watch.client(), partition, createIfMissing, &networkFailed))
                co_return room;
            if (networkFailed || !watch.holds())
                co_return std::shared_ptr<matrix::Room>();
        }
        platform::async::SharedTask<std::shared_ptr<matrix::Room>> creation(
            createOwnSocialRoom(watch.client(), partition));
        // The pending creation others wait on; it clears itself before they resume, so each of them looks for the
        // room again and, when it is still missing, runs its own creation.
        socialRoomCreation_ = platform::async::SharedTask<void>(
            [](QPointer<MatrixSocialService> self, quint64 started,
                platform::async::SharedTask<std::shared_ptr<matrix::Room>> made) -> QCoro::Task<void> {
                std::exception_ptr failure;
                try {
                    co_await made;
                } catch (...) {
                    failure = std::current_exception();
                }
                if (self && self->generation_ == started)
                    self->socialRoomCreation_ = {};
                if (failure)
                    std::rethrow_exception(failure);
            }(QPointer<MatrixSocialService>(this), generation, creation));
        co_return co_await creation;
    } catch (const SocialAccountChangedError&) {
        // The client, the account or this service went while the room was made: nobody is left to hear of it.
    } catch (const std::exception& error) {
        note(u"ensureMySocialRoom("_s + partition + u") error: "_s + errorText(error));
    } catch (...) {
        note(u"ensureMySocialRoom("_s + partition + u") error"_s);
    }
    co_return std::shared_ptr<matrix::Room>();
}

QCoro::Task<std::shared_ptr<matrix::Room>> MatrixSocialService::createOwnSocialRoom(matrix::Client* client,
    QString partition)
{
    const RunWatch watch = watchRun(client);
    const auto stillCurrent = [&watch] {
        if (!watch.holds())
            throw SocialAccountChangedError();
    };
    stillCurrent();
    const QString owner = client->userId();
    const QString host = hostOf(*client);
    const QString key = idKeyOf(partition);
    const SocialRoomKind kind = kindOf(partition);
    const bool hasAlias = kind != SocialRoomKind::friendsWall;
    const std::shared_ptr<matrix::Api> api = client->sharedApi();
    std::map<QString, QString> ids = getMySocialSpaceIds();

    // The own alias may already name the wall (made on another device before this one recorded it). It is the
    // wall only when the user made it or sent its partition: anyone may take an alias first.
    bool aliasUsable = hasAlias;
    if (hasAlias) {
        QString joinedId;
        try {
            auto joining = client->joinRoom(fullAliasOf(partition, owner, host));
            joinedId = co_await std::move(joining);
        } catch (...) {
            // Not there or not joinable: the wall is made below.
        }
        stillCurrent();
        if (!joinedId.isEmpty()) {
            bool owned = false;
            try {
                owned = co_await isVouchedOnServer(*api, joinedId, owner);
            } catch (...) {
                owned = false;
            }
            stillCurrent();
            if (owned) {
                auto room = roomOrJoined(*watch.client(), joinedId);
                co_await applySilentSocialRoomSettings(room);
                stillCurrent();
                ids[key] = joinedId;
                co_await writeSocialSpaceIds(ids);
                co_return room;
            }
            note(u"⚠️ The alias of the "_s + partition + u" wall names a room the user did not make; leaving "_s
                + joinedId);
            try {
                auto leaving = watch.client()->leaveRoom(joinedId);
                co_await std::move(leaving);
            } catch (const std::exception& error) {
                note(u"leave note for a room under the own alias: "_s + errorText(error));
            }
            stillCurrent();
            aliasUsable = false;
        }
    }

    QString version = u"1"_s;
    try {
        version = co_await defaultRoomVersion(*api);
    } catch (...) {
        // Older servers without capabilities create older rooms.
    }
    stillCurrent();
    const bool creatorsImplicit = creatorsImplicitIn(version);

    QString rootId;
    if (const auto recordedRoot = ids.find(u"root_space_id"_s); recordedRoot != ids.end())
        rootId = recordedRoot->second;
    if (rootId.isEmpty()) {
        if (const auto found = findExistingOwnedSocialRoom(*watch.client(), u"root"_s))
            rootId = found->id();
    }
    if (rootId.isEmpty()) {
        try {
            auto creating =
                createRoomAsBuilt(*api, socialrooms::createRoomRequest(SocialRoomKind::root, owner, std::nullopt, creatorsImplicit));
            rootId = co_await std::move(creating);
            stillCurrent();
            ids[u"root_space_id"_s] = rootId;
            if (auto root = watch.client()->room(rootId))
                co_await applySilentSocialRoomSettings(root);
        } catch (const SocialAccountChangedError&) {
            throw;
        } catch (const std::exception& error) {
            note(u"⚠️ Không thể tạo Social Root Space: "_s + errorText(error));
            rootId.clear();
        }
        stillCurrent();
    }

    std::optional<QString> aliasName;
    if (aliasUsable)
        aliasName = kind == SocialRoomKind::story ? storyRoomAliasLocalpart(owner) : publicTimelineAliasLocalpart(owner);
    QString roomId;
    bool aliasTaken = false;
    try {
        auto creating = createRoomAsBuilt(*api, socialrooms::createRoomRequest(kind, owner, aliasName, creatorsImplicit));
        roomId = co_await std::move(creating);
    } catch (const matrix::MatrixException& error) {
        if (!aliasName || !error.is("M_ROOM_IN_USE"))
            throw;
        aliasTaken = true;
    }
    if (aliasTaken) {
        stillCurrent();
        auto creating = createRoomAsBuilt(*api, socialrooms::createRoomRequest(kind, owner, std::nullopt, creatorsImplicit));
        roomId = co_await std::move(creating);
    }
    stillCurrent();
    ids[key] = roomId;

    if (!rootId.isEmpty()) {
        try {
            auto linkingChild =
                matrix::putStateEvent(*api, rootId, u"m.space.child"_s, roomId, socialrooms::spaceChildContent(host));
            co_await std::move(linkingChild);
            stillCurrent();
            auto linkingParent =
                matrix::putStateEvent(*api, roomId, u"m.space.parent"_s, rootId, socialrooms::spaceParentContent(host));
            co_await std::move(linkingParent);
        } catch (const SocialAccountChangedError&) {
            throw;
        } catch (const std::exception& error) {
            note(u"Liên kết SpaceChild/SpaceParent note: "_s + errorText(error));
        }
        stillCurrent();
    }

    co_await writeSocialSpaceIds(ids);
    stillCurrent();
    // Joining a room the user is in changes nothing on the server and puts it in the client's list as joined
    // before a sync brings it.
    try {
        auto holding = watch.client()->joinRoom(roomId);
        co_await std::move(holding);
    } catch (...) {
        // A room object of its own stands in below.
    }
    stillCurrent();
    auto room = roomOrJoined(*watch.client(), roomId);
    co_await applySilentSocialRoomSettings(room);
    stillCurrent();
    startRoomUpkeep(room, partition);
    co_return room;
}

// -- silence, aliases, access --

bool MatrixSocialService::isOwnedPersonalTimelineRoom(const matrix::Room& room, const QString& userId) const
{
    try {
        socialrooms::WallFacts facts;
        facts.roomId = room.id();
        facts.canonicalAlias = room.canonicalAlias();
        facts.isPage = isSocialPageRoom(room);
        facts.createType = room.createType();
        facts.creatorId = createSenderOf(room);
        if (const auto partition = room.state(kRoomPartitionType)) {
            facts.partition = partition->content();
            facts.partitionSenderId = partition->sender();
        }
        const auto ids = getMySocialSpaceIds();
        if (const auto it = ids.find(u"public_room_id"_s); it != ids.end())
            facts.recordedPublicRoomId = it->second;
        if (const auto it = ids.find(u"friends_room_id"_s); it != ids.end())
            facts.recordedFriendsRoomId = it->second;
        facts.legacyCompanyFeedRoomId = settings().legacyCompanyFeedRoomId.trimmed();
        matrix::Client* current = client();
        const QString host = current ? hostOf(*current) : extractDomain(userId, QString());
        facts.publicFullAlias = publicTimelineFullAlias(userId, host);
        return socialrooms::isOwnedPersonalTimelineRoom(facts, userId);
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> MatrixSocialService::applySilentSocialRoomSettings(std::shared_ptr<matrix::Room> room)
{
    if (!room || silencedSocialRoomIds_.contains(room->id()))
        co_return;
    const QString roomId = room->id();
    silencedSocialRoomIds_.insert(roomId);
    matrix::Client* current = signedInClient();
    if (!current)
        co_return;
    const QString userId = current->userId();
    const RunWatch watch = watchRun(current);

    const matrix::PushRuleState wanted = isOwnedPersonalTimelineRoom(*room, userId)
        ? matrix::PushRuleState::Notify
        : matrix::PushRuleState::DontNotify;
    if (const QPointer<MatrixRoomServiceImpl> rooms = roomService_) {
        try {
            if (rooms->getRoomPushRuleState(roomId, room.get()) != wanted) {
                const bool applied = co_await rooms->actions().setNotificationLevel(roomId, wanted);
                if (!applied)
                    note(u"setPushRuleState note for social room "_s + roomId + u": not applied"_s);
            }
        } catch (const std::exception& error) {
            note(u"setPushRuleState note for social room "_s + roomId + u": "_s + errorText(error));
        }
    }
    for (const QString& tag : {kSpaceTag, kLowPriorityTag}) {
        if (!watch.holds())
            co_return;
        if (room->hasTag(tag))
            continue;
        try {
            const std::shared_ptr<matrix::Api> api = watch.api();
            co_await matrix::setRoomTag(*api, userId, roomId, tag);
        } catch (const std::exception& error) {
            note((tag == kSpaceTag ? u"addTag note for social room "_s : u"addTag m.lowpriority note for social room "_s)
                + roomId + u": "_s + errorText(error));
        }
    }
}

QSet<QString> MatrixSocialService::publishedRoomAliases(const matrix::Room& room)
{
    const auto canonical = room.state(u"m.room.canonical_alias"_s);
    if (!canonical)
        return {};
    return socialrooms::publishedRoomAliases(canonical->content());
}

QCoro::Task<void> MatrixSocialService::ensurePublicRoomAliasesAndAccess(std::shared_ptr<matrix::Room> room,
    QString partition)
{
    if (!room || (partition != u"public" && partition != u"story"))
        co_return;
    const QString key = partition + u'_' + room->id();
    if (publicAccessEnsuredKeys_.contains(key)) {
        // A run still under way is waited for: a caller that goes on to publish into the room relies on its
        // access and aliases being in place.
        const platform::async::SharedTask<void> running = publicAccessRuns_.value(key);
        if (running.isValid() && !running.isFinished()) {
            try {
                co_await running;
            } catch (...) {
                // The run ignores its own failures.
            }
        }
        co_return;
    }
    if (!hasLoadedAccessState(*room))
        co_return;
    publicAccessEnsuredKeys_.insert(key);
    const QPointer<MatrixSocialService> alive(this);
    const platform::async::SharedTask<void> run(applyPublicRoomAliasesAndAccess(room, partition));
    publicAccessRuns_.insert(key, run);
    try {
        co_await run;
    } catch (...) {
        // The run ignores its own failures.
    }
    if (alive)
        publicAccessRuns_.remove(key);
}

QCoro::Task<void> MatrixSocialService::applyPublicRoomAliasesAndAccess(std::shared_ptr<matrix::Room> room,
    QString partition)
{
    matrix::Client* current = signedInClient();
    if (!current)
        co_return;
    const QString userId = current->userId();
    const QString roomId = room->id();
    const QString host = hostOf(*current);
    const RunWatch watch = watchRun(current);
    // Access and aliases are tried once while the process lives; a refused change is not tried again. Each
    // request keeps the request core it goes out on; none goes out once the client went.
    const auto quietly = [](QCoro::Task<QString> call) { return runQuietly(std::move(call)); };
    if (room->joinRule() != u"public") {
        const QString type = u"m.room.join_rules"_s;
        nlohmann::ordered_json content = nlohmann::ordered_json::object();
        content["join_rule"] = "public";
        const std::shared_ptr<matrix::Api> api = watch.api();
        auto setting = matrix::putStateEvent(*api, roomId, type, QString(), std::move(content));
        auto settingQuietly = quietly(std::move(setting));
        co_await std::move(settingQuietly);
    }
    if (!watch.holds())
        co_return;
    if (room->contentString(u"m.room.history_visibility"_s, "history_visibility") != u"world_readable") {
        const QString type = u"m.room.history_visibility"_s;
        nlohmann::ordered_json content = nlohmann::ordered_json::object();
        content["history_visibility"] = "world_readable";
        const std::shared_ptr<matrix::Api> api = watch.api();
        auto setting = matrix::putStateEvent(*api, roomId, type, QString(), std::move(content));
        auto settingQuietly = quietly(std::move(setting));
        co_await std::move(settingQuietly);
    }

    const SocialRoomKind kind = kindOf(partition);
    const QString primary = fullAliasOf(partition, userId, host);
    // Both aliases live on the user's server: one under the homeserver's host, when that differs from the
    // server name, could never be registered and would make the server refuse the canonical alias naming it.
    const QString second = socialrooms::secondAlias(kind, userId, extractDomain(userId, host));
    const QSet<QString> published = publishedRoomAliases(*room);
    QStringList wanted{primary};
    if (second != primary)
        wanted.append(second);
    for (const QString& alias : std::as_const(wanted)) {
        if (!watch.holds())
            co_return;
        if (published.contains(alias))
            continue;
        try {
            const std::shared_ptr<matrix::Api> api = watch.api();
            co_await matrix::setRoomAlias(*api, alias, roomId);
        } catch (...) {
            // Taken or refused: the room keeps the aliases it has.
        }
    }
    if (!watch.holds())
        co_return;
    if (room->canonicalAlias().isEmpty()) {
        // Bound to named locals first: GCC 12 cannot keep these temporaries across the wait.
        const QString type = u"m.room.canonical_alias"_s;
        nlohmann::ordered_json content = socialrooms::canonicalAliasContent(primary, second);
        const std::shared_ptr<matrix::Api> api = watch.api();
        auto setting = matrix::putStateEvent(*api, roomId, type, QString(), std::move(content));
        auto settingQuietly = quietly(std::move(setting));
        co_await std::move(settingQuietly);
    }
}

QCoro::Task<void> MatrixSocialService::hideSocialRoomsFromExternalClients()
{
    matrix::Client* current = signedInClient();
    if (!current || current->accessToken().isEmpty())
        co_return;
    const QString userId = current->userId();
    const RunWatch watch = watchRun(current);
    for (const auto& room : current->rooms().rooms()) {
        if (!watch.holds())
            co_return;
        try {
            if (!isSocialRoom(*room) || room->hasTag(kLowPriorityTag))
                continue;
            const std::shared_ptr<matrix::Api> api = watch.api();
            auto tagging = matrix::setRoomTag(*api, userId, room->id(), kLowPriorityTag);
            co_await std::move(tagging);
        } catch (...) {
            // The next room is tried all the same.
        }
    }
}

QCoro::Task<void> MatrixSocialService::ensureRoomEncryption(std::shared_ptr<matrix::Room> room)
{
    if (!room || !client() || room->encryptionAlgorithm().isEmpty())
        co_return;
    const QPointer<MatrixRoomServiceImpl> rooms = roomService_;
    if (!rooms) {
        note(u"_ensureRoomEncryption note: no room service to prepare the room keys"_s);
        co_return;
    }
    try {
        co_await rooms->media().ensureRoomEncryptionKeys(room);
    } catch (const std::exception& error) {
        note(u"_ensureRoomEncryption note: "_s + errorText(error));
    }
}

// -- joined social rooms and the room of an action --

QCoro::Task<std::vector<std::shared_ptr<matrix::Room>>> MatrixSocialService::collectJoinedSocialRooms(
    matrix::Client* client)
{
    std::vector<std::shared_ptr<matrix::Room>> ordered;
    if (!client || !client->isLogged())
        co_return ordered;
    const QPointer<matrix::Client> guard(client);
    QSet<QString> seen;
    const auto addIfJoined = [&](const std::shared_ptr<matrix::Room>& room, bool applySilentSettings) {
        if (!isJoined(room) || room->createType() == u"app.social.root" || seen.contains(room->id()))
            return;
        seen.insert(room->id());
        ordered.push_back(room);
        if (applySilentSettings && isSocialRoom(*room))
            applySilentSocialRoomSettings(room);
    };
    const char* const kOwnKeys[] = {"public_room_id", "friends_room_id", "story_room_id"};

    const auto own = getMySocialSpaceIds();
    for (const char* name : kOwnKeys) {
        const auto it = own.find(QString::fromLatin1(name));
        if (it == own.end() || !guard)
            continue;
        const QString id = it->second;
        auto room = guard->room(id);
        if (!isJoined(room) && !failedSocialRoomJoins_.contains(id)) {
            try {
                auto joining = guard->joinRoom(id);
                co_await std::move(joining);
                room = guard ? guard->room(id) : nullptr;
            } catch (...) {
                if (isLastingJoinRefusal(std::current_exception()))
                    failedSocialRoomJoins_.insert(id);
            }
        }
        addIfJoined(room, true);
    }
    if (!guard)
        co_return ordered;

    const auto following = getFollowingMap();
    for (const auto& [userId, entry] : following) {
        for (const char* name : kOwnKeys) {
            const nlohmann::json& value = pj::memberOrNull(entry, name);
            const QString id = value.is_string() ? pj::toQString(value.get<std::string>()).trimmed() : QString();
            if (!id.isEmpty())
                addIfJoined(guard->room(id), true);
        }
    }

    const QStringList friends = getConnectedFriendIds();
    for (const auto& room : guard->rooms().rooms()) {
        if (room->membership() == matrix::Membership::Invite) {
            if (!isSocialRoom(*room))
                continue;
            // Only people the user chose to be close to, or a page, may pull the user into a room.
            const QString inviter = room->inviter();
            const bool trusted = isSocialPageRoom(*room)
                || (!inviter.isEmpty() && (following.contains(inviter) || friends.contains(inviter)));
            if (!trusted)
                continue;
            [](MatrixSocialService* self, QPointer<matrix::Client> joiner, QString id) -> QCoro::Task<void> {
                const QPointer<MatrixSocialService> alive(self);
                try {
                    auto joining = joiner->joinRoom(id);
                    co_await std::move(joining);
                    if (alive && joiner) {
                        const std::shared_ptr<matrix::Room> joined = joiner->room(id);
                        auto quieting = self->applySilentSocialRoomSettings(joined);
                        co_await std::move(quieting);
                    }
                } catch (...) {
                    // The invitation stays for the next pass.
                }
            }(this, guard, room->id());
            continue;
        }
        if (room->membership() != matrix::Membership::Join)
            continue;
        if (isSocialRoom(*room)) {
            addIfJoined(room, true);
            continue;
        }
        if (room->createType() == u"m.space")
            continue;
        const bool direct = roomService_ ? roomService_->isDirectChatRoom(*room) : room->isDirectChat();
        if (!direct)
            addIfJoined(room, false);
    }
    co_return ordered;
}

QCoro::Task<std::shared_ptr<matrix::Room>> MatrixSocialService::resolveSocialActionRoom(QString targetId,
    std::optional<QString> preferredRoomId, bool createIfMissing)
{
    matrix::Client* current = signedInClient();
    if (!current)
        co_return std::shared_ptr<matrix::Room>();
    const QPointer<matrix::Client> guard(current);
    if (preferredRoomId && !preferredRoomId->isEmpty()) {
        if (auto room = current->room(*preferredRoomId); isJoined(room))
            co_return room;
    }
    const auto rooms = co_await collectJoinedSocialRooms(current);
    if (!guard)
        co_return std::shared_ptr<matrix::Room>();
    if (targetId.startsWith(u'$')) {
        for (const auto& room : rooms) {
            try {
                auto fetching = guard->getEventById(room->id(), targetId);
                const auto event = co_await std::move(fetching);
                if (event)
                    co_return room;
            } catch (...) {
                // The next room is tried.
            }
            if (!guard)
                co_return std::shared_ptr<matrix::Room>();
        }
    }
    // An action on a post or comment found in no room goes nowhere: written into the own wall or another
    // room, it would show there as if it belonged to that room's posts.
    Q_UNUSED(createIfMissing);
    co_return std::shared_ptr<matrix::Room>();
}

} // namespace zv
