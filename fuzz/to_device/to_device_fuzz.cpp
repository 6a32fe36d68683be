// To-device messages and encrypted room events as sync hands them to the encryption machine, before and after
// decryption. The first byte picks what the rest is:
//   0  the to-device event list of a sync answer, as the server sends it;
//   1  a JSON object {type, content} that our other device sends Olm-encrypted, its payload bound to both
//      devices as a genuine sender binds it (room keys, forwarded keys, secrets, verification steps, requests);
//   2  the raw Olm plaintext our other device encrypts (the payload reader and its checks);
//   3  the raw Megolm plaintext of a room event, encrypted with a session whose key the machine holds;
//   4  an m.room.encrypted room event (an object) as the server sends it.
// Keys the fixture makes at start stand in the input as @@OUR_ED25519@@, @@OUR_CURVE25519@@, @@PEER_ED25519@@,
// @@PEER_CURVE25519@@ and @@SESSION@@ (the room session's id), so that seeds can name them; @@SECRET_REQUEST@@
// stands for the id of a secret request the machine sends just before. Our other device is verified, and a
// room key request of ours for session kRequestedSession is always pending, so that forwarded keys and
// secrets can be taken.
// What the machine hands on goes where the client routes it: verification steps to the verification manager,
// secret requests and received secrets to the secret sharing; the user accepts every verification request.
// Checked: keys and secrets are never handed on as plain events, and a Megolm plaintext decrypts exactly when
// its reader accepts it for this room.

#include "e2ee_support/machine_fixture.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/megolm_payload.h"
#include "platform/matrix/e2ee/room_key_content.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/verification.h"
#include "platform/matrix/e2ee/verification_manager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using nlohmann::json;
using zv::fuzz::MachineFixture;
using zv::fuzz::check;

namespace {

// The session of the forwarded key among the seeds.
const QString kRequestedSession = QStringLiteral("A6EHv/POEL4dcN0Y50vAmWfk1jCbpQ1fHdyGZBJVMbg");
const QString kRequest = QStringLiteral("pendingrequest");

struct ToDeviceFixture : MachineFixture {
    matrix::e2ee::VerificationManager verification{*machine, store->crypto()};
    matrix::e2ee::SecretSharing secrets{api, *machine, store->crypto()};
    matrix::e2ee::MegolmOutboundSession roomSession = matrix::e2ee::MegolmOutboundSession::create();
    qint64 verificationClock = clock;

    ToDeviceFixture()
    {
        verification.setClock([this] { return verificationClock; });
        const auto peerKeys = peer.identityKeys();
        check(store->crypto().setDeviceVerified(ownUser(), peerDevice(), peerKeys.ed25519, true));
        // The user accepts every request, so that the steps after it run through the manager too.
        verification.subscribeRequests([](const std::shared_ptr<matrix::e2ee::KeyVerification>& request) {
            try {
                zv::fuzz::settle(request->acceptVerification());
            } catch (const std::exception&) {
                // Not in a state to accept (any more), or the ready could not be sent.
            }
        });
        // A secret the machine accepted goes to the secret sharing, which checks it against the account's keys.
        QObject::connect(machine.get(), &matrix::e2ee::CryptoMachine::secretReceived,
                         [this](const QString& name, const QString& secret) {
                             try {
                                 zv::fuzz::settle(secrets.takeReceivedSecret(name, secret.toUtf8()));
                             } catch (const std::exception&) {
                                 // As the client: a secret that cannot be taken is logged and dropped.
                             }
                         });
        check(store->crypto().putRoomKeyRequest(
            {kRequest, room(), kRequestedSession, peerKeys.curve25519, matrix::RoomKeyRequestState::Sent}));
        // The room key of roomSession arrives as the peer sends it.
        matrix::e2ee::RoomKey key;
        key.algorithm = QString::fromLatin1(matrix::e2ee::kMegolmAlgorithm);
        key.roomId = room();
        key.sessionId = roomSession.sessionId();
        key.sessionKey = roomSession.sessionKey();
        const json content = matrix::e2ee::roomKeyContent(key);
        machine->processToDevice(json::array({boundFromPeer(QStringLiteral("m.room_key"), content)}));
        check(machine->hasInboundSession(room(), roomSession.sessionId()));
    }

    void substituteKeys(QByteArray& text)
    {
        if (!text.contains("@@"))
            return;
        if (text.contains("@@SECRET_REQUEST@@")) {
            const QString id = zv::fuzz::settle(machine->requestSecret(QStringLiteral("m.megolm_backup.v1")));
            text.replace("@@SECRET_REQUEST@@", id.toLatin1());
        }
        text.replace("@@OUR_ED25519@@", ours.ed25519.toLatin1());
        text.replace("@@OUR_CURVE25519@@", ours.curve25519.toLatin1());
        text.replace("@@PEER_ED25519@@", peer.identityKeys().ed25519.toLatin1());
        text.replace("@@PEER_CURVE25519@@", peer.identityKeys().curve25519.toLatin1());
        text.replace("@@SESSION@@", roomSession.sessionId().toLatin1());
    }

    // What ClientEncryption does with each event the machine hands on.
    void route(const json& announced)
    {
        check(announced.is_array());
        for (const auto& event : announced) {
            const QString type = zv::platform::json::readString(event, "type");
            check(type != QStringLiteral("m.room_key") && type != QStringLiteral("m.forwarded_room_key")
                  && type != QStringLiteral("m.secret.send"));
            if (type.startsWith(QStringLiteral("m.key.verification.")))
                verification.handleToDeviceEvents(json::array({event}));
            else if (type == QStringLiteral("m.secret.request"))
                secrets.handleToDeviceEvent(event);
        }
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
        // Verifications left open time out and are forgotten, as the manager's timer does.
        verificationClock += matrix::e2ee::KeyVerification::kTimeoutMs + 1;
        verification.checkTimeouts();
        verificationClock += matrix::e2ee::KeyVerification::kTimeoutMs + 1;
        verification.checkTimeouts();
        for (int round = 0; round < 20; ++round)
            QCoreApplication::processEvents();
        verificationClock = clock;
    }

    void megolm(const QByteArray& plaintext)
    {
        const QByteArray ciphertext = roomSession.encrypt(plaintext);
        const json event{{"event_id", "$fuzzed"},
                         {"type", "m.room.encrypted"},
                         {"sender", ownUser().toStdString()},
                         {"origin_server_ts", clock},
                         {"room_id", room().toStdString()},
                         {"content", matrix::e2ee::megolmEncryptedContent(ciphertext, peer.identityKeys().curve25519,
                                                                          peerDevice(), roomSession.sessionId())}};
        std::optional<matrix::e2ee::MegolmEvent> expected;
        try {
            expected = matrix::e2ee::parseMegolmPlaintext(plaintext, room());
        } catch (const matrix::e2ee::E2eeError&) {
        }
        const auto outcome = machine->decryptRoomEvent(room(), event);
        check(outcome.decrypted() == expected.has_value());
        if (!outcome.decrypted()) {
            check(outcome.failure == matrix::e2ee::DecryptionFailure::bad);
            check(outcome.badEncryptedEvent(event).is_object());
            return;
        }
        check(zv::platform::json::readString(*outcome.event, "type") == expected->type);
        check(!outcome.info.senderKeyMismatch);
    }

    void roomEvent(const json& event)
    {
        const auto outcome = machine->decryptRoomEvent(room(), event);
        check(outcome.decrypted() != outcome.failure.has_value());
        if (!outcome.decrypted())
            check(outcome.badEncryptedEvent(event).is_object());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ToDeviceFixture fixture;
    if (size == 0)
        return 0;
    const auto mode = data[0] % 5;
    QByteArray rest = zv::fuzz::afterFirstByte(data, size);
    fixture.substituteKeys(rest);
    switch (mode) {
    case 0: {
        const json events = json::parse(rest.begin(), rest.end(), nullptr, false);
        if (!events.is_discarded())
            fixture.route(fixture.machine->processToDevice(events));
        break;
    }
    case 1: {
        // An answered request is marked for cancellation: it is pending again for the next input.
        fixture.store->crypto().setRoomKeyRequestState(kRequest, matrix::RoomKeyRequestState::Sent);
        const json payload = json::parse(rest.begin(), rest.end(), nullptr, false);
        if (payload.is_discarded() || !payload.is_object())
            break;
        const auto content = payload.find("content");
        const json event = fixture.boundFromPeer(zv::platform::json::readString(payload, "type"),
                                                 content == payload.end() ? json::object() : *content);
        fixture.route(fixture.machine->processToDevice(json::array({event})));
        break;
    }
    case 2:
        fixture.route(fixture.machine->processToDevice(json::array({fixture.encryptedFromPeer(rest)})));
        break;
    case 3:
        fixture.megolm(rest);
        break;
    default: {
        // Sync hands the machine room events that are objects only (the timeline reader drops the rest).
        const json event = json::parse(rest.begin(), rest.end(), nullptr, false);
        if (event.is_object())
            fixture.roomEvent(event);
        break;
    }
    }
    return 0;
}
