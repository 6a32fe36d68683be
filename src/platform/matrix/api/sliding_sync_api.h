#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// Simplified sliding sync (POST /_matrix/client/unstable/org.matrix.simplified_msc3575/sync): the server keeps
// a list of the user's rooms sorted by activity and answers for a window of it. A connection is the chain of
// `pos` tokens: each request passes the pos of the last answer it processed.
namespace matrix {

// A window on the server's room list.
struct SlidingSyncList {
    QString name = QStringLiteral("main");
    std::vector<std::pair<int, int>> ranges;  // inclusive, e.g. {{0, 19}}
    int timelineLimit = 1;
    // (type, state key) pairs to return for each room; "*" matches any, ("m.room.member", "$LAZY") lazy-loads.
    std::vector<std::pair<QString, QString>> requiredState;
    nlohmann::json filters;  // e.g. {"is_dm": true}; null: none
};

struct SlidingSyncRequest {
    QString pos;  // empty to start a new connection
    std::optional<std::chrono::milliseconds> timeout;  // long-poll wait; only with a pos
    std::vector<SlidingSyncList> lists;
    QString connId;  // empty: the default connection

    nlohmann::json body() const;
};

// One operation on a list; servers send "SYNC" with a range and the room ids in it.
struct SlidingSyncOp {
    QString op;
    std::optional<std::pair<qint64, qint64>> range;
    QStringList roomIds;
};

struct SlidingSyncListResult {
    qint64 count = 0;  // rooms matching the list's filters, whatever the ranges
    std::vector<SlidingSyncOp> ops;

    // The room ids of the SYNC operations, in order.
    QStringList roomIds() const;
};

// What the answer says about one room. Omitted fields mean "unchanged" unless `initial` is true.
struct SlidingSyncRoom {
    QString roomId;
    std::optional<QString> name;
    std::optional<QString> avatar;
    bool initial = false;
    bool isDm = false;
    bool limited = false;
    std::optional<QString> membership;
    std::optional<QString> prevBatch;
    std::optional<qint64> notificationCount;
    std::optional<qint64> highlightCount;
    std::optional<qint64> joinedCount;
    std::optional<qint64> invitedCount;
    std::optional<qint64> bumpStamp;
    std::optional<qint64> numLive;
    std::vector<nlohmann::json> timeline;       // oldest first
    std::vector<nlohmann::json> requiredState;
    std::vector<nlohmann::json> strippedState;  // invites and knocks ("invite_state" or "stripped_state")
    std::vector<nlohmann::json> heroes;
    nlohmann::json raw;  // the room's whole entry, for fields not read here
};

struct SlidingSyncResponse {
    enum class Status {
        Ok,
        // The server has no simplified sliding sync (404, M_UNRECOGNIZED): use /sync instead.
        Unsupported,
    };
    Status status = Status::Ok;
    QString pos;  // empty when the server sent none: start a new connection next time
    std::map<QString, SlidingSyncListResult> lists;
    std::vector<SlidingSyncRoom> rooms;  // sorted by room id
    nlohmann::json extensions = nlohmann::json::object();

    // Tolerant: members of the wrong type count as absent; rooms that are not objects are skipped.
    static SlidingSyncResponse fromJson(const nlohmann::json& json);
    const SlidingSyncRoom* room(const QString& roomId) const;
};

// How long the HTTP exchange may take besides the long-poll wait, unless the caller's options set a limit.
inline constexpr std::chrono::milliseconds kSlidingSyncRequestTimeout{30000};

// One request. A pos the server no longer knows throws MatrixException M_UNKNOWN_POS: start over without it.
QCoro::Task<SlidingSyncResponse> slidingSync(Api& api, SlidingSyncRequest request, RequestOptions options = {});

} // namespace matrix
