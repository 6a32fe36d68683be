#pragma once

// Room events as the homeserver sends them, for tests that seed a client's store or script a server's answers.

#include <nlohmann/json.hpp>

#include <QtGlobal>

#include <string>

namespace zv::test {

inline nlohmann::json event(const std::string& id, const std::string& sender, qint64 ts, nlohmann::json content,
                            const std::string& type = "m.room.message")
{
    return {{"type", type}, {"sender", sender}, {"event_id", id}, {"origin_server_ts", ts},
            {"content", std::move(content)}};
}

// The content of a plain text message.
inline nlohmann::json text(const std::string& body)
{
    return {{"msgtype", "m.text"}, {"body", body}};
}

} // namespace zv::test
