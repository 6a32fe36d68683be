#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// Finding people and rooms: the user directory, the public room list and room aliases.
namespace matrix {

struct UserDirectoryEntry {
    QString userId;
    QString displayName;
    QString avatarUrl;
};

struct UserDirectoryResult {
    std::vector<UserDirectoryEntry> results;
    bool limited = false;

    static UserDirectoryResult fromJson(const nlohmann::json& json);
};

struct PublicRoom {
    QString roomId;
    QString name;
    QString topic;
    QString canonicalAlias;
    QString avatarUrl;
    QString roomType;
    QString joinRule;
    qint64 numJoinedMembers = 0;
    bool worldReadable = false;
    bool guestCanJoin = false;
};

struct PublicRoomsRequest {
    QString searchTerm;   // filter.generic_search_term
    std::optional<int> limit;
    QString since;        // a next_batch or prev_batch token
    QString server;       // another server's list; this server's when empty
};

struct PublicRoomsResult {
    std::vector<PublicRoom> rooms;
    QString nextBatch;
    QString prevBatch;
    std::optional<qint64> totalRoomCountEstimate;

    static PublicRoomsResult fromJson(const nlohmann::json& json);
};

struct RoomAlias {
    QString roomId;
    QStringList servers;

    static RoomAlias fromJson(const nlohmann::json& json);
};

// POST /user_directory/search; limit unset leaves the server's default.
QCoro::Task<UserDirectoryResult> searchUserDirectory(Api& api, QString searchTerm, std::optional<int> limit = std::nullopt,
    RequestOptions options = {});
// POST /publicRooms.
QCoro::Task<PublicRoomsResult> queryPublicRooms(Api& api, PublicRoomsRequest request, RequestOptions options = {});
// PUT /directory/room/{alias}; M_UNKNOWN or 409 when the alias is taken.
QCoro::Task<void> setRoomAlias(Api& api, QString alias, QString roomId, RequestOptions options = {});
// GET /directory/room/{alias}; M_NOT_FOUND for an unknown alias.
QCoro::Task<RoomAlias> getRoomAlias(Api& api, QString alias, RequestOptions options = {});

} // namespace matrix
