#pragma once

// The account's first device outside the services under test, which sets up secret storage and backs up the
// keys of the encrypted messages it sends, and what a device of the Matrix service reads of such a message.

#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/session/matrix_service.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/client_encryption.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/secret_storage_bootstrap.h"
#include "platform/matrix/model/room.h"
#include "platform/matrix/timeline/event_sender.h"
#include "tests/support/secret_storage_setup.h"
#include "tests/support/wait_until.h"

namespace zv::test {

// The account's first device outside the engine: it sets up secret storage (under a passphrase when given) with
// the key backup, and sends encrypted messages whose keys it backs up.
struct FirstDevice : EncryptedTestDevice {
    QString roomId;

    QString start(const TestUser& user, const QString& passphrase = {})
    {
        signIn(user, QStringLiteral("first device"));
        using namespace matrix::e2ee;
        SecretStorageBootstrap bootstrap(client->sharedApi(), encryption->machine(), *backup, &encryption->secrets());
        BootstrapHandler handler = [passphrase](BootstrapStatus status) -> QCoro::Task<BootstrapAnswer> {
            BootstrapAnswer answer;
            answer.yes = status.step == BootstrapStep::AskSetUpCrossSigning || status.step == BootstrapStep::AskSetUpBackup;
            if (status.step == BootstrapStep::AskNewKey)
                answer.passphrase = passphrase;
            co_return answer;
        };
        return runTask(bootstrap.run(handler), std::chrono::seconds(60)).recoveryKey;
    }

    // An encrypted message in the account's room, its key backed up unless told; its event id.
    QString sendBackedUp(const QString& body, bool backUp = true)
    {
        if (roomId.isEmpty()) {
            nlohmann::json create{{"name", "Backed up"}, {"preset", "private_chat"}};
            create["initial_state"] = nlohmann::json::array({nlohmann::json{{"type", "m.room.encryption"},
                {"state_key", ""},
                {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}});
            const nlohmann::json answer = runTask(
                client->request("POST", matrix::Api::clientPath({QStringLiteral("createRoom")}), {}, create));
            roomId = platform::json::readString(answer, "room_id");
            EXPECT_TRUE(runTask(client->waitForRoomJoined(roomId, std::chrono::seconds(20)), std::chrono::seconds(30)));
            EXPECT_TRUE(waitUntil([&] { return client->room(roomId) && client->room(roomId)->isEncrypted(); }));
        }
        const nlohmann::ordered_json message{{"msgtype", "m.text"}, {"body", body.toStdString()}};
        const QString eventId = runTask(client->sender().sendWithoutEcho(roomId, QStringLiteral("m.room.message"), message), std::chrono::seconds(30));
        if (backUp)
            EXPECT_GE(runTask(backup->uploadPendingKeys()), 1);
        return eventId;
    }
};

// The message as the service's device reads it now from the server; empty when it cannot decrypt it.
inline QString readMessage(MatrixService& service, const QString& roomId, const QString& eventId)
{
    const nlohmann::json event = runTask(service.client().request("GET",
        matrix::Api::clientPath({QStringLiteral("rooms"), roomId, QStringLiteral("event"), eventId})));
    matrix::e2ee::CryptoMachine* machine = service.cryptoService().cryptoMachine(service.currentClient());
    if (!machine)
        return {};
    const matrix::e2ee::RoomDecryption decryption = machine->decryptRoomEvent(roomId, event);
    if (!decryption.decrypted())
        return {};
    return QString::fromStdString(decryption.event->value("content", nlohmann::json::object()).value("body", ""));
}

} // namespace zv::test
