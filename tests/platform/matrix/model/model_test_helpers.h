#pragma once

// Builders of events and in-memory rooms for the model tests.

#include "platform/matrix/model/room_list.h"

#include <nlohmann/json.hpp>

#include <string>

namespace matrix::test {

inline nlohmann::json state(const std::string& type, const std::string& key, nlohmann::json content,
                            const std::string& sender = "@creator:x")
{
    return {{"event_id", "$" + type + "/" + key},
            {"type", type},
            {"state_key", key},
            {"sender", sender},
            {"origin_server_ts", 1000},
            {"content", std::move(content)}};
}

inline nlohmann::json memberEvent(const std::string& userId, const std::string& membership,
                                  const std::string& displayName = {}, const std::string& sender = {})
{
    nlohmann::json content{{"membership", membership}};
    if (!displayName.empty())
        content["displayname"] = displayName;
    return state("m.room.member", userId, std::move(content), sender.empty() ? userId : sender);
}

// Puts each event of the array into the room as its current state.
inline void setStates(Room& room, const nlohmann::json& events)
{
    for (const auto& event : events)
        room.setState(Event(event));
}

} // namespace matrix::test
