#pragma once

// Small builders of Matrix events and in-memory rooms for the text rule tests.


#include "platform/matrix/model/event.h"
#include "platform/matrix/model/room.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <memory>

namespace zv::test {

inline const QString kViewer = QStringLiteral("@me:hs.test");

inline matrix::Event makeEvent(const std::string& id, const std::string& type, const std::string& sender,
    nlohmann::json content, qint64 ts = 1000, nlohmann::json extra = nlohmann::json::object())
{
    nlohmann::json json = {{"event_id", id}, {"type", type}, {"sender", sender}, {"origin_server_ts", ts},
        {"room_id", "!room:hs.test"}, {"content", std::move(content)}};
    for (auto& [key, value] : extra.items())
        json[key] = value;
    return matrix::Event(std::move(json));
}

inline matrix::Event message(const std::string& id, const std::string& sender, const std::string& body,
    qint64 ts = 1000)
{
    return makeEvent(id, "m.room.message", sender, {{"msgtype", "m.text"}, {"body", body}}, ts);
}

// An m.room.member event of `target`; `prev` becomes unsigned.prev_content when given.
inline matrix::Event member(const std::string& id, const std::string& sender, const std::string& target,
    nlohmann::json content, nlohmann::json prev = nullptr, qint64 ts = 1000)
{
    nlohmann::json extra = {{"state_key", target}};
    if (!prev.is_null())
        extra["unsigned"] = {{"prev_content", prev}};
    return makeEvent(id, "m.room.member", sender, std::move(content), ts, std::move(extra));
}

inline matrix::Event edit(const std::string& id, const std::string& sender, const std::string& target,
    const std::string& newBody, qint64 ts = 2000)
{
    return makeEvent(id, "m.room.message", sender,
        {{"msgtype", "m.text"}, {"body", "* " + newBody},
            {"m.new_content", {{"msgtype", "m.text"}, {"body", newBody}}},
            {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", target}}}},
        ts);
}

// A room held in memory only, seen by kViewer, with the given member names.
inline std::shared_ptr<matrix::Room> roomWithMembers(
    const std::vector<std::pair<std::string, std::string>>& members)
{
    auto context = std::make_shared<matrix::RoomContext>();
    context->ownUserId = kViewer;
    auto room = std::make_shared<matrix::Room>(QStringLiteral("!room:hs.test"), context);
    int n = 0;
    for (const auto& [userId, name] : members) {
        nlohmann::json content = {{"membership", "join"}};
        if (!name.empty())
            content["displayname"] = name;
        room->setState(member("$m" + std::to_string(++n), userId, userId, content));
    }
    return room;
}

} // namespace zv::test
