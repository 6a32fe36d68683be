// End-to-end encryption costs the user feels: decrypting a room's timeline (Megolm, on one core, including the
// envelope and payload parsing a sync does per event), and the client-side work of a first encrypted send to a
// room with 100 devices (one new Olm session per device and the room key encrypted for each).

#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/megolm_payload.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/olm_payload.h"
#include "platform/matrix/e2ee/olm_session.h"
#include "platform/matrix/e2ee/room_key_content.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <vector>

using namespace matrix::e2ee;

namespace {

const QString kRoom = QStringLiteral("!bench:example.org");
constexpr int kTimelineEvents = 1000;
constexpr int kDevices = 100;

// A typical text message event as the server delivers it, encrypted.
nlohmann::json encryptedEvent(MegolmOutboundSession& outbound, int index)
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
                                           QStringLiteral("senderkey"), QStringLiteral("DEVICE"), outbound.sessionId())},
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
