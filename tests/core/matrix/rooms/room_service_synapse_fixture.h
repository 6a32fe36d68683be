#pragma once

// Room services of real accounts on the local homeserver, with their secrets in the real keyring: a room
// service over each signed-in Matrix service (startSignedIn), and private rooms made by raw requests.
#include "tests/core/matrix/session/session_fixture.h"

#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room.h"

#include <memory>
#include <vector>

namespace zv::test {

class RoomServiceSynapseFixture : public MatrixSessionFixture
{
protected:
    void SetUp() override
    {
        MatrixSessionFixture::SetUp();
        defaultHomeserver_ = homeserverUrl().toString();
    }

    void TearDown() override
    {
        roomServices_.clear();
        MatrixSessionFixture::TearDown();
    }

    MatrixRoomServiceImpl& roomServiceOf(MatrixService& service)
    {
        roomServices_.push_back(std::make_unique<MatrixRoomServiceImpl>(service));
        return *roomServices_.back();
    }

    // A private room of the owner (encrypted when asked, with the power levels given), with Bob invited and
    // joined when given.
    QString createRoom(MatrixService& owner, const char* name, bool encrypted, MatrixService* bob = nullptr,
        nlohmann::json powerLevels = nullptr)
    {
        using nlohmann::json;
        json body{{"name", name}, {"preset", "private_chat"}};
        if (bob)
            body["invite"] = json::array({bob->client().userId().toStdString()});
        if (encrypted) {
            body["initial_state"] = json::array({json{{"type", "m.room.encryption"}, {"state_key", ""},
                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        }
        if (!powerLevels.is_null())
            body["power_level_content_override"] = powerLevels;
        const json answer = runTask(owner.client().request("POST", matrix::Api::clientPath({QStringLiteral("createRoom")}),
            {}, body));
        const QString roomId = platform::json::readString(answer, "room_id");
        EXPECT_TRUE(runTask(owner.client().waitForRoomJoined(roomId, std::chrono::seconds(20)), std::chrono::seconds(30)));
        if (!bob)
            return roomId;
        EXPECT_TRUE(waitUntil([&] { return bob->client().room(roomId) != nullptr; }, std::chrono::seconds(30)));
        runTask(bob->client().joinRoom(roomId));
        EXPECT_TRUE(waitUntil([&] {
            const auto room = owner.client().room(roomId);
            return room && room->joinedMemberCount().value_or(0) == 2;
        }, std::chrono::seconds(30)));
        return roomId;
    }

    std::vector<std::unique_ptr<MatrixRoomServiceImpl>> roomServices_;
};

} // namespace zv::test
