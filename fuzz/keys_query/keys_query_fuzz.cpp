// Device and cross-signing key answers as the encryption machine takes them: /keys/query for our user and
// another one (device keys with their self-signatures, master, self-signing and user-signing keys with the
// signatures between them), and /keys/claim when it starts Olm sessions with another user's device. The first
// byte picks what the rest is:
//   0  the /keys/query answer;
//   1  the /keys/claim answer for @bob:fuzz.example's device BOBDEVICE (whose keys the machine holds).
// @@PEER_DEVICE_KEYS@@ stands for our other device's genuinely signed keys, @@OWN_ED25519@@ and
// @@OWN_CURVE25519@@ for this device's keys, and @@BOB_SIGNED_KEY@@ for a one-time key Bob's device signed.
// Checked: this device and our other device keep their own keys whatever the answer says (neither can be
// re-keyed without its private key), no answer alone makes a device or a master key trusted, and a stored
// self-signing or user-signing key is one the stored master key signed.

#include "e2ee_support/machine_fixture.h"

#include "platform/crypto/base64.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/e2ee/cross_signing.h"
#include "platform/matrix/e2ee/e2ee_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

using nlohmann::json;
using zv::fuzz::MachineFixture;
using namespace matrix::e2ee;
using zv::fuzz::check;

namespace {

const QString kBob = QStringLiteral("@bob:fuzz.example");
const QString kBobDevice = QStringLiteral("BOBDEVICE");

struct KeysFixture : MachineFixture {
    OlmAccount bob = OlmAccount::create();
    QByteArray queryBody;
    QByteArray claimBody;
    QByteArray peerKeys;
    QByteArray bobSignedKey;
    quint64 claims = 0;

    KeysFixture()
    {
        peerKeys = QByteArray::fromStdString(peerDeviceKeys().dump());
        bob.generateOneTimeKeys(1);
        OlmAccountSigner signer(bob);
        json oneTimeKey{{"key", bob.unpublishedOneTimeKeys().front().publicKey.toStdString()}};
        bobSignedKey = QByteArray::fromStdString(signJson(std::move(oneTimeKey), kBob, kBobDevice, signer).dump());
        transport->handler = [this](const zv::platform::http::HttpRequest& request) {
            if (request.path().endsWith(QStringLiteral("/keys/query")))
                return std::pair<int, QByteArray>{200, queryBody};
            if (request.path().endsWith(QStringLiteral("/keys/claim")))
                return std::pair<int, QByteArray>{200, claimBody};
            return std::pair<int, QByteArray>{200, QByteArrayLiteral("{}")};
        };
    }

    void substitute(QByteArray& text) const
    {
        if (!text.contains("@@"))
            return;
        text.replace("@@PEER_DEVICE_KEYS@@", peerKeys);
        text.replace("@@OWN_ED25519@@", ours.ed25519.toLatin1());
        text.replace("@@OWN_CURVE25519@@", ours.curve25519.toLatin1());
        text.replace("@@BOB_SIGNED_KEY@@", bobSignedKey);
    }

    void query(const QByteArray& body)
    {
        queryBody = body;
        // Past the reuse time of the last answer: every input is fetched.
        clock += matrix::e2ee::CryptoMachine::kDeviceListReuseMs + 1;
        try {
            zv::fuzz::settle(machine->queryDeviceLists({ownUser(), kBob}));
        } catch (const matrix::MatrixException&) {
        }
        for (const auto& device : machine->devices(ownUser())) {
            if (device.deviceId == ownDevice())
                check(device.ed25519() == ours.ed25519 && device.curve25519() == ours.curve25519);
            if (device.deviceId == peerDevice())
                check(device.ed25519() == peer.identityKeys().ed25519
                      && device.curve25519() == peer.identityKeys().curve25519);
            check(!machine->isDeviceVerified(device));
        }
        for (const auto& device : machine->devices(kBob))
            check(!machine->isDeviceVerified(device));
        check(!machine->isMasterKeyTrusted(ownUser()) && !machine->isMasterKeyTrusted(kBob));
        for (const QString& user : {ownUser(), kBob})
            checkCrossSigningKeys(user);
    }

    // Of a user's stored cross-signing keys, the self-signing and user-signing keys are the ones the stored
    // master key signed.
    void checkCrossSigningKeys(const QString& user) const
    {
        std::optional<CrossSigningKey> master;
        std::vector<CrossSigningKey> others;
        for (const auto& stored : store->crypto().crossSigningKeys(user)) {
            auto key = CrossSigningKey::fromJson(stored.key);
            check(key.has_value() && key->userId == user);
            if (key->hasUsage(CrossSigningUsage::Master))
                master = std::move(key);
            else
                others.push_back(std::move(*key));
        }
        for (const auto& key : others) {
            check(master.has_value());
            check(key.hasUsage(CrossSigningUsage::SelfSigning) ? isSelfSigningKeyValid(key, *master)
                                                                : isUserSigningKeyValid(key, *master));
        }
    }

    void claim(const QByteArray& body)
    {
        claimBody = body;
        // Each claim is for a device the machine has no session with yet: Bob's device keys, under a
        // Curve25519 key of its own for this input.
        matrix::StoredDevice device;
        device.userId = kBob;
        device.deviceId = kBobDevice;
        QByteArray curve(32, '\0');
        const quint64 number = ++claims;
        for (int i = 0; i < 8; ++i)
            curve[i] = char((number >> (8 * i)) & 0xff);
        device.keys = {{"user_id", kBob.toStdString()},
                       {"device_id", kBobDevice.toStdString()},
                       {"keys",
                        {{"ed25519:BOBDEVICE", bob.identityKeys().ed25519.toStdString()},
                         {"curve25519:BOBDEVICE", zv::platform::crypto::encodeUnpaddedBase64(curve).toStdString()}}}};
        {
            // The session a claim starts goes with its input: its writes stay in a store batch that is never
            // committed, and a new machine forgets the sessions the old one held in memory. Kept, a session per
            // claim input would stay for the rest of the run, and the run's memory would grow with it.
            auto scope = store->beginSyncBatch();
            try {
                zv::fuzz::settle(machine->ensureOlmSessions({device}));
            } catch (const matrix::MatrixException&) {
            }
        }
        renewMachine();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static KeysFixture fixture;
    if (size == 0)
        return 0;
    QByteArray rest = zv::fuzz::afterFirstByte(data, size);
    fixture.substitute(rest);
    if (data[0] % 2 == 0)
        fixture.query(rest);
    else
        fixture.claim(rest);
    return 0;
}
