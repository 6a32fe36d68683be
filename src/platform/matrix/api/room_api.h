#pragma once

#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/membership.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// Rooms: creating, joining and leaving, membership of others, member lists and room state. Power levels,
// names, topics, pinned events and the like are state events (getStateEvent / putStateEvent). Ids and aliases
// go into the path percent-encoded. Each call throws MatrixException or NetworkError.
namespace matrix {

enum class RoomPreset { PrivateChat, PublicChat, TrustedPrivateChat };
enum class RoomVisibility { Private, Public };

// The names used on the wire: "private_chat", "public", "join", ...
QString toString(RoomPreset preset);
QString toString(RoomVisibility visibility);

// A state event to create the room with.
struct InitialStateEvent {
    QString type;
    QString stateKey;
    nlohmann::json content = nlohmann::json::object();
};

// POST /createRoom. Unset members are left out of the request.
struct CreateRoomOptions {
    std::optional<RoomPreset> preset;
    std::optional<RoomVisibility> visibility;
    std::optional<QString> name;
    std::optional<QString> topic;
    std::optional<QString> roomAliasName;  // the localpart of the alias to publish, e.g. "team"
    std::optional<QString> roomVersion;
    bool isDirect = false;
    QStringList invite;
    std::vector<InitialStateEvent> initialState;
    nlohmann::json creationContent;            // e.g. {"type": "m.space", "m.federate": false}; null: none
    nlohmann::json powerLevelContentOverride;  // merged over the default power levels; null: none

    nlohmann::json toJson() const;
};

// The new room's id. An alias that is taken throws MatrixException M_ROOM_IN_USE.
QCoro::Task<QString> createRoom(Api& api, CreateRoomOptions room, RequestOptions options = {});

// POST /join/{roomIdOrAlias}: joins by id or alias (via servers for rooms on other servers); the room id.
QCoro::Task<QString> joinRoom(Api& api, QString roomIdOrAlias, QStringList via = {},
    std::optional<QString> reason = std::nullopt, RequestOptions options = {});
// POST /rooms/{roomId}/leave; also rejects an invite.
QCoro::Task<void> leaveRoom(Api& api, QString roomId, std::optional<QString> reason = std::nullopt,
    RequestOptions options = {});
// POST /rooms/{roomId}/forget: the room is gone from the user's lists; only after leaving.
QCoro::Task<void> forgetRoom(Api& api, QString roomId, RequestOptions options = {});
QCoro::Task<void> inviteUser(Api& api, QString roomId, QString userId, std::optional<QString> reason = std::nullopt,
    RequestOptions options = {});
QCoro::Task<void> kickUser(Api& api, QString roomId, QString userId, std::optional<QString> reason = std::nullopt,
    RequestOptions options = {});
QCoro::Task<void> banUser(Api& api, QString roomId, QString userId, std::optional<QString> reason = std::nullopt,
    RequestOptions options = {});
QCoro::Task<void> unbanUser(Api& api, QString roomId, QString userId, std::optional<QString> reason = std::nullopt,
    RequestOptions options = {});

// One m.room.member event of GET /members; events without a string state_key are skipped.
struct MemberEvent {
    QString userId;      // the state key
    QString membership;  // as sent; "" when missing
    QString displayName;
    QString avatarUrl;
    nlohmann::json event;  // the whole event

    static std::optional<MemberEvent> fromJson(const nlohmann::json& event);
};

struct MembersQuery {
    std::optional<QString> at;  // a pagination token: the members at that point
    std::optional<Membership> membership;
    std::optional<Membership> notMembership;
};

// GET /rooms/{roomId}/members.
QCoro::Task<std::vector<MemberEvent>> getMembers(Api& api, QString roomId, MembersQuery query = {},
    RequestOptions options = {});

struct JoinedMember {
    QString userId;
    QString displayName;
    QString avatarUrl;
};

// GET /rooms/{roomId}/joined_members, sorted by user id.
QCoro::Task<std::vector<JoinedMember>> getJoinedMembers(Api& api, QString roomId, RequestOptions options = {});

// GET /rooms/{roomId}/state/{type}/{stateKey}: the content of that state event; M_NOT_FOUND when unset.
QCoro::Task<nlohmann::json> getStateEvent(Api& api, QString roomId, QString type, QString stateKey = {},
    RequestOptions options = {});
// GET /rooms/{roomId}/state: every current state event (objects only).
QCoro::Task<std::vector<nlohmann::json>> getState(Api& api, QString roomId, RequestOptions options = {});
// PUT /rooms/{roomId}/state/{type}/{stateKey}: the new event's id. The content is sent in its own key order.
QCoro::Task<QString> putStateEvent(Api& api, QString roomId, QString type, QString stateKey,
    nlohmann::ordered_json content, RequestOptions options = {});

} // namespace matrix
