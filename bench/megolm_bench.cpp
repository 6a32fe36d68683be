// End-to-end encryption costs the user feels: decrypting a room's timeline (Megolm, on one core, including the
// envelope and payload parsing a sync does per event; and the same through the machine a sync uses, with its
// store and the check of each event's sender device), and the client-side work of a first encrypted send to a
// room with 100 devices (one new Olm session per device and the room key encrypted for each).

#include "platform/crypto/random.h"
#include "platform/matrix/e2ee/crypto_machine.h"
#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/megolm_payload.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/olm_payload.h"
#include "platform/matrix/e2ee/olm_session.h"
#include "platform/matrix/e2ee/room_key_content.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/store/matrix_store.h"

#include "bench_database_factory.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <vector>

using namespace matrix::e2ee;

namespace {

const QString kRoom = QStringLiteral("!bench:example.org");
constexpr int kTimelineEvents = 1000;
constexpr int kDevices = 100;

// A typical text message event as the server delivers it, encrypted.
nlohmann::json encryptedEvent(MegolmOutboundSession& outbound, int index, const QString& senderKey = QStringLiteral("senderkey"))
{
    const nlohmann::json content = {
        {"msgtype", "m.text"},
        {"body", "Message number " + std::to_string(index) + " with an ordinary sentence of chat text in it."},
        {"m.mentions", nlohmann::json::object()},
    };
    const auto plaintext = megolmPlaintext(kRoom, QStringLiteral("m.room.message"), content).dump();
    return {
        {"type", "m.room.encrypted"},
        {"event_id", "$event" + std::to_string(index)},
        {"sender", "@alice:example.org"},
        {"origin_server_ts", 1700000000000 + index},
        {"content", megolmEncryptedContent(outbound.encrypt(QByteArray::fromStdString(plaintext)),
                                           senderKey, QStringLiteral("DEVICE"), outbound.sessionId())},
    };
}

// Each iteration loads the session as a sync does (from its stored pickle) and decrypts the timeline in the
// order the events arrive, so the ratchet moves forward one step per event.
void BM_MegolmTimelineDecryption(benchmark::State& state)
{
    const auto pickleKey = QByteArrayLiteral("bench pickle key");
    auto outbound = MegolmOutboundSession::create();
    const QByteArray stored = MegolmInboundSession::fromSessionKey(outbound.sessionKey()).pickle(pickleKey);
    std::vector<nlohmann::json> events;
    events.reserve(kTimelineEvents);
    for (int i = 0; i < kTimelineEvents; ++i)
        events.push_back(encryptedEvent(outbound, i));

    for (auto _ : state) {
        auto inbound = MegolmInboundSession::unpickle(stored, pickleKey);
        for (const auto& event : events) {
            const auto envelope = parseMegolmEncryptedContent(event["content"]);
            const auto clear = parseMegolmPlaintext(inbound.decrypt(envelope.ciphertext).plaintext, kRoom);
            auto decrypted = decryptedRoomEvent(event, clear);
            benchmark::DoNotOptimize(decrypted);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTimelineEvents);
}
BENCHMARK(BM_MegolmTimelineDecryption)->Unit(benchmark::kMillisecond);

// The same timeline through CryptoMachine::decryptRoomEvent, as sync processing decrypts it: the session read
// from the store once, and each event checked against the sender's device list (5 devices) in the store.
void BM_MachineTimelineDecryption(benchmark::State& state)
{
    QTemporaryDir folder;
    BenchDatabaseFactory factory;
    auto store = matrix::MatrixStore::open(factory, folder.filePath(QStringLiteral("bench.db")),
                                           zv::platform::crypto::randomBytes(32));
    const QString sender = QStringLiteral("@alice:example.org");
    std::vector<matrix::DeviceKeysRecord> devices;
    QString senderKey;
    QString signingKey;
    for (int i = 0; i < 5; ++i) {
        const auto keys = OlmAccount::create().identityKeys();
        const QString deviceId = QStringLiteral("DEVICE%1").arg(i);
        nlohmann::json object{{"user_id", sender.toStdString()},
                              {"device_id", deviceId.toStdString()},
                              {"algorithms", {"m.olm.v1.curve25519-aes-sha2", "m.megolm.v1.aes-sha2"}},
                              {"keys",
                               {{("curve25519:" + deviceId).toStdString(), keys.curve25519.toStdString()},
                                {("ed25519:" + deviceId).toStdString(), keys.ed25519.toStdString()}}}};
        devices.push_back({sender, deviceId, object, std::nullopt});
        senderKey = keys.curve25519;
        signingKey = keys.ed25519;
    }
    matrix::DeviceListUpdate update;
    update.userId = sender;
    update.devices = devices;
    store->crypto().writeDeviceLists({update});

    CryptoMachine machine(nullptr, store->crypto(), QStringLiteral("@me:example.org"), QStringLiteral("ME"),
                          QByteArrayLiteral("bench pickle key"));
    machine.initialize();
    auto outbound = MegolmOutboundSession::create();
    BackedUpRoomKey key;
    key.senderKey = senderKey;
    key.senderClaimedEd25519Key = signingKey;
    key.sessionKey = QString::fromLatin1(MegolmInboundSession::fromSessionKey(outbound.sessionKey()).exportAt(0));
    machine.importBackedUpKey(kRoom, outbound.sessionId(), key);
    std::vector<nlohmann::json> events;
    events.reserve(kTimelineEvents);
    for (int i = 0; i < kTimelineEvents; ++i) {
        auto event = encryptedEvent(outbound, i, senderKey);
        event["sender"] = sender.toStdString();
        events.push_back(std::move(event));
    }

    for (auto _ : state) {
        machine.clearInboundCache();
        for (const auto& event : events) {
            auto decrypted = machine.decryptRoomEvent(kRoom, event);
            if (!decrypted.decrypted() || decrypted.info.senderKeyMismatch)
                state.SkipWithError("an event did not decrypt cleanly");
            benchmark::DoNotOptimize(decrypted);
        }
    }
    state.SetItemsProcessed(state.iterations() * kTimelineEvents);
}
BENCHMARK(BM_MachineTimelineDecryption)->Unit(benchmark::kMillisecond);

// The devices of a room's members, each with a published one-time key, as /keys/claim would return them.
struct Device {
    QString userId;
    IdentityKeys keys;
    QString oneTimeKey;
};

std::vector<Device> claimedDevices()
{
    std::vector<Device> devices;
    for (int i = 0; i < kDevices; ++i) {
        auto account = OlmAccount::create();
        account.generateOneTimeKeys(1);
        devices.push_back({QStringLiteral("@user%1:example.org").arg(i), account.identityKeys(),
                           account.unpublishedOneTimeKeys().front().publicKey});
    }
    return devices;
}

void BM_FirstSendToHundredDevices(benchmark::State& state)
{
    auto sender = OlmAccount::create();
    const auto ourKeys = sender.identityKeys();
    const auto devices = claimedDevices();

    for (auto _ : state) {
        auto outbound = MegolmOutboundSession::create();
        const auto roomKey = roomKeyContent({QString(), kRoom, outbound.sessionId(), outbound.sessionKey(), false});
        std::vector<OlmSession> sessions;
        std::vector<OlmCiphertext> ciphertexts;
        sessions.reserve(devices.size());
        for (const auto& device : devices) {
            sessions.push_back(OlmSession::createOutbound(sender, device.keys.curve25519, device.oneTimeKey));
            const auto payload = olmPlaintext(QStringLiteral("m.room_key"), roomKey, QStringLiteral("@me:example.org"),
                                              ourKeys.ed25519, device.userId, device.keys.ed25519);
            ciphertexts.push_back(
                {device.keys.curve25519, sessions.back().encrypt(QByteArray::fromStdString(payload.dump()))});
        }
        // One to-device body per device, as the send puts them into messages[user][device].
        for (const auto& ciphertext : ciphertexts) {
            auto body = olmEncryptedContent(ourKeys.curve25519, {ciphertext});
            benchmark::DoNotOptimize(body);
        }
        const auto pickleKey = QByteArrayLiteral("bench pickle key");
        for (const auto& session : sessions) {
            auto pickle = session.pickle(pickleKey);
            benchmark::DoNotOptimize(pickle);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDevices);
}
BENCHMARK(BM_FirstSendToHundredDevices)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
