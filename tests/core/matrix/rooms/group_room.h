#pragma once

// A group on the test homeserver that the signed-in client creates and another registered user joins as a plain
// member, once the client sees that member joined.
#include "platform/http/http_client.h"
#include "platform/matrix/api/room_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zv::test {

inline QString createGroupJoinedBy(matrix::Client& client, const TestUser& member, const QString& name)
{
    using namespace std::chrono_literals;
    matrix::CreateRoomOptions options;
    options.name = name;
    options.invite = {member.userId};
    const QString roomId = runTask(matrix::createRoom(client.api(), options));
    EXPECT_TRUE(runTask(client.waitForRoomJoined(roomId, 20s), 30s));
    matrix::Api other(std::make_shared<platform::http::HttpClient>(), homeserverUrl(), member.accessToken);
    runTask(matrix::joinRoom(other, roomId));
    EXPECT_TRUE(waitUntil([&] {
        const auto room = client.room(roomId);
        return room && room->member(member.userId)
            && room->member(member.userId)->membership() == matrix::Membership::Join;
    }, 30s));
    return roomId;
}

} // namespace zv::test
