#pragma once

#include "platform/matrix/api/matrix_api.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

// One request of the classic /sync long-poll and the filter it may use. Processing the answer (rooms,
// timelines, account data, to-device events) is the sync layer's work; here the answer comes back as parsed.
namespace matrix {

// HTTP time limits of a sync request unless the caller's options set one: the first sync of an account may
// take long to assemble; a later one waits at most the long-poll time plus this margin.
inline constexpr std::chrono::milliseconds kInitialSyncRequestTimeout{180000};
inline constexpr std::chrono::milliseconds kSyncRequestTimeout{55000};
inline constexpr std::chrono::milliseconds kSyncRequestMargin{25000};

struct SyncRequest {
    QString since;  // next_batch of the previous answer; empty for an initial sync
    std::optional<std::chrono::milliseconds> timeout;  // how long the server may wait for news
    QString filter;  // a filter id from uploadFilter, or a filter as JSON text ("{...}"); empty: none
    std::optional<QString> setPresence;  // "online", "unavailable", "offline"; unset: the server marks online
    bool fullState = false;
};

// GET /sync. With the default options the HTTP exchange may take kInitialSyncRequestTimeout without `since`,
// else kSyncRequestTimeout or the long-poll time plus kSyncRequestMargin, whichever is longer.
QCoro::Task<nlohmann::json> sync(Api& api, SyncRequest request, RequestOptions options = {});
// The same, with the body the answer was parsed from (the sync processor stores the room events' text as sent).
QCoro::Task<JsonResponse> syncWithBody(Api& api, SyncRequest request, RequestOptions options = {});

// A filter that lazy-loads room members: {"room": {"state": {"lazy_load_members": true}}}.
nlohmann::json lazyLoadMembersFilter();

// POST /user/{userId}/filter: the filter id to pass as SyncRequest::filter.
QCoro::Task<QString> uploadFilter(Api& api, QString userId, nlohmann::json filter, RequestOptions options = {});

} // namespace matrix
