#pragma once

// The account's first device, outside the Matrix service, for tests of what the service's device gets from it.
#include "platform/crypto/random.h"
#include "platform/http/http_client.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/store/matrix_store.h"
#include "platform/matrix/timeline/event_sender.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/secret_storage_setup.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace zv::test {

// The account's first device, outside the service: it set up secret storage, cross-signing and the key
// backup, so it holds every secret, and it backed up the key of one message in an encrypted room.
struct OtherDevice : EncryptedTestDevice {
    using ClientEncryption = matrix::e2ee::ClientEncryption;
    using BackupManager = matrix::e2ee::BackupManager;

    QString roomId;
    QString sessionId;

    void start(const TestUser& user)
    {
        signIn(user, QStringLiteral("other device"));
        setUpEverySecret(*client, *encryption, *backup);

        nlohmann::json body{{"name", "Backed up"}, {"preset", "private_chat"}};
        body["initial_state"] = nlohmann::json::array({nlohmann::json{{"type", "m.room.encryption"}, {"state_key", ""},
            {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
        const nlohmann::json answer = runTask(client->request("POST", matrix::Api::clientPath({QStringLiteral("createRoom")}), {}, body));
        roomId = platform::json::readString(answer, "room_id");
        ASSERT_TRUE(runTask(client->waitForRoomJoined(roomId, std::chrono::seconds(20)), std::chrono::seconds(30)));
        ASSERT_TRUE(waitUntil([&] { return client->room(roomId) && client->room(roomId)->isEncrypted(); }));
        const nlohmann::ordered_json message{{"msgtype", "m.text"}, {"body", "kept in the backup"}};
        runTask(client->sender().sendWithoutEcho(roomId, QStringLiteral("m.room.message"), message), std::chrono::seconds(30));
        sessionId = encryption->machine().outboundSessionId(roomId);
        ASSERT_FALSE(sessionId.isEmpty());
        ASSERT_GE(runTask(backup->uploadPendingKeys()), 1);
    }
};

} // namespace zv::test
