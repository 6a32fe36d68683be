#pragma once

// Helpers of the room and event endpoint tests against the local homeserver.

#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/sync_api.h"

#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace zv::test {

// A freshly registered user with an Api that uses the user's session.
struct ApiSession {
    TestUser user;
    std::unique_ptr<matrix::Api> api;

    matrix::Api& operator*() const { return *api; }
    QString id() const { return user.userId; }
};

inline ApiSession openSession(const QString& prefix)
{
    ApiSession session;
    session.user = runTask(registerUser(prefix));
    session.api = std::make_unique<matrix::Api>(
        std::make_shared<zv::platform::http::HttpClient>(), homeserverUrl(), session.user.accessToken);
    return session;
}

// The member `key` of a JSON object as a QString ("" when absent).
inline QString text(const nlohmann::json& object, const char* key)
{
    return zv::platform::json::readString(object, key);
}

// Runs /sync (an initial one, then incremental long-polls of a second) until `seen` accepts an answer; throws
// when it did not within the limit. Each answer is offered once.
inline nlohmann::json syncUntil(matrix::Api& api, const std::function<bool(const nlohmann::json&)>& seen,
    std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    matrix::SyncRequest request;
    while (std::chrono::steady_clock::now() < deadline) {
        const nlohmann::json answer = runTask(matrix::sync(api, request));
        if (seen(answer))
            return answer;
        request.since = text(answer, "next_batch");
        request.timeout = std::chrono::milliseconds(1000);
    }
    throw std::runtime_error("the sync answers never showed what the test waits for");
}

// The joined room's section of a sync answer, or null.
inline nlohmann::json joinedRoom(const nlohmann::json& sync, const QString& roomId)
{
    const auto* rooms = zv::platform::json::findMember(sync, "rooms");
    const auto* join = rooms ? zv::platform::json::findMember(*rooms, "join") : nullptr;
    const auto* room = join ? zv::platform::json::findMember(*join, roomId.toStdString()) : nullptr;
    return room ? *room : nlohmann::json();
}

// The events of one section of a joined room in a sync answer ("timeline", "ephemeral", "account_data").
inline nlohmann::json roomEvents(const nlohmann::json& sync, const QString& roomId, const char* section)
{
    const nlohmann::json room = joinedRoom(sync, roomId);
    if (!room.is_object() || !room.contains(section) || !room[section].is_object())
        return nlohmann::json::array();
    return room[section].value("events", nlohmann::json::array());
}

} // namespace zv::test
