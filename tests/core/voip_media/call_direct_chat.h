#pragma once

// The room a test call between this process and the call_peer program takes place in.
#include "call_e2e_side.h"
#include "call_peer_process.h"

#include "platform/json/qt_json.h"

#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

namespace zv::test {

// An encrypted direct chat of `side` with `peer`, once the peer's process has joined it.
inline QString encryptedDirectChat(CallSide& side, const QString& peerUserId, CallPeerProcess& peer)
{
    using namespace std::chrono_literals;
    nlohmann::json body = nlohmann::json::object();
    body["preset"] = "trusted_private_chat";
    body["is_direct"] = true;
    body["invite"] = nlohmann::json::array({peerUserId.toStdString()});
    body["initial_state"] = nlohmann::json::array({nlohmann::json {{"type", "m.room.encryption"}, {"state_key", ""},
        {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
    const nlohmann::json answer = runTask(
        side.client->request("POST", matrix::Api::clientPath({QStringLiteral("createRoom")}), {}, body));
    const QString roomId = platform::json::readString(answer, "room_id");
    EXPECT_TRUE(runTask(side.client->waitForRoomJoined(roomId, 20s), 30s));
    peer.send(QStringLiteral("join ") + roomId);
    EXPECT_TRUE(waitUntil([&] { return peer.said(QStringLiteral("joined")); }, 30s));
    EXPECT_TRUE(waitUntil([&] {
        auto room = side.client->room(roomId);
        return room && room->isEncrypted() && room->joinedMemberCount() == 2;
    }, 30s));
    return roomId;
}

} // namespace zv::test
