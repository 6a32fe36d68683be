#pragma once

// The encryption machine of one device as the app runs it, without a network: an in-memory SQLite store, an
// Api whose transport answers from memory (the target sets the answers), our Olm account, and a second
// device of our own user ("the peer") whose Olm session with us encrypts what a target wants delivered as a
// genuine to-device message. The peer's device keys reach the machine through its own /keys/query handling.

#include "support/memory_transport.h"
#include "e2ee_support/settle.h"

#include "host/services/sqlite_database_factory.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/olm_payload.h"
#include "platform/matrix/e2ee/olm_session.h"
#include "platform/matrix/e2ee/signing.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zv::fuzz {

struct MachineFixture {
    static QString ownUser() { return QStringLiteral("@alice:fuzz.example"); }
    static QString ownDevice() { return QStringLiteral("OWNDEVICE"); }
    static QString peerDevice() { return QStringLiteral("PEERDEVICE"); }
    static QString room() { return QStringLiteral("!room:fuzz.example"); }

    zv::host::SqliteDatabaseFactory databases;
    std::unique_ptr<matrix::MatrixStore> store;
    std::shared_ptr<MemoryTransport> transport = std::make_shared<MemoryTransport>();
    std::shared_ptr<matrix::Api> api;
    QByteArray pickleKey = QByteArray(32, '\x11');
    std::unique_ptr<matrix::e2ee::CryptoMachine> machine;
    matrix::e2ee::IdentityKeys ours;
    matrix::e2ee::OlmAccount peer = matrix::e2ee::OlmAccount::create();
    std::optional<matrix::e2ee::OlmSession> peerSession;
    qint64 clock = 1'700'000'000'000;

    MachineFixture()
    {
        application();
        store = matrix::MatrixStore::open(databases, QStringLiteral(":memory:"), QByteArray(32, '\x22'));
        api = std::make_shared<matrix::Api>(std::make_shared<zv::platform::http::HttpClient>(transport),
                                            QUrl(QStringLiteral("https://hs.fuzz.example")),
                                            QStringLiteral("token"));
        // Our account is made here so that the peer can start its Olm session on one of our one-time keys.
        auto account = matrix::e2ee::OlmAccount::create();
        account.generateOneTimeKeys(1);
        const QString oneTimeKey = account.unpublishedOneTimeKeys().front().publicKey;
        account.markKeysAsPublished();
        ours = account.identityKeys();
        machine = std::make_unique<matrix::e2ee::CryptoMachine>(api, store->crypto(), ownUser(), ownDevice(),
                                                                pickleKey);
        machine->setClock([this] { return clock; });
        machine->initialize(QString::fromLatin1(account.pickle(pickleKey)));
        peerSession = matrix::e2ee::OlmSession::createOutbound(peer, ours.curve25519, oneTimeKey);

        // The machine learns the peer device from a /keys/query answer, as it would from the server.
        const nlohmann::json answer{
            {"device_keys", {{ownUser().toStdString(), {{peerDevice().toStdString(), peerDeviceKeys()}}}}}};
        transport->handler = [answer](const zv::platform::http::HttpRequest& request) {
            if (request.path().endsWith(QStringLiteral("/keys/query")))
                return std::pair<int, QByteArray>{200, QByteArray::fromStdString(answer.dump())};
            return std::pair<int, QByteArray>{200, QByteArrayLiteral("{}")};
        };
        settle(machine->queryDeviceLists({ownUser()}));
        transport->handler = nullptr;
        if (!machine->deviceByCurveKey(ownUser(), peer.identityKeys().curve25519))
            std::abort();
    }

    // A new machine over the same store and account, as after a restart: what the old one held in memory (Olm
    // sessions by device key, inbound sessions, when each device list was fetched) is gone.
    void renewMachine()
    {
        machine = std::make_unique<matrix::e2ee::CryptoMachine>(api, store->crypto(), ownUser(), ownDevice(),
                                                                pickleKey);
        machine->setClock([this] { return clock; });
        machine->initialize();
    }

    // The peer's device keys, signed by the peer.
    nlohmann::json peerDeviceKeys() const
    {
        const auto keys = peer.identityKeys();
        nlohmann::json object{{"user_id", ownUser().toStdString()},
                              {"device_id", peerDevice().toStdString()},
                              {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
                              {"keys",
                               {{"curve25519:" + peerDevice().toStdString(), keys.curve25519.toStdString()},
                                {"ed25519:" + peerDevice().toStdString(), keys.ed25519.toStdString()}}}};
        matrix::e2ee::OlmAccountSigner signer(peer);
        return matrix::e2ee::signJson(std::move(object), ownUser(), peerDevice(), signer);
    }

    // A to-device m.room.encrypted event from the peer whose Olm plaintext is exactly `plaintext`.
    nlohmann::json encryptedFromPeer(const QByteArray& plaintext)
    {
        matrix::e2ee::OlmCiphertext ciphertext{ours.curve25519, peerSession->encrypt(plaintext)};
        return {{"type", "m.room.encrypted"},
                {"sender", ownUser().toStdString()},
                {"content", matrix::e2ee::olmEncryptedContent(peer.identityKeys().curve25519, {ciphertext})}};
    }

    // The same with a payload bound to the peer and to us as a real sender binds it.
    nlohmann::json boundFromPeer(const QString& type, const nlohmann::json& content)
    {
        const auto payload = matrix::e2ee::olmPlaintext(type, content, ownUser(), peer.identityKeys().ed25519,
                                                        ownUser(), ours.ed25519);
        return encryptedFromPeer(QByteArray::fromStdString(payload.dump()));
    }
};

} // namespace zv::fuzz
