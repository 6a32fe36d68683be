// The online key backup as the server answers it: the current version (GET /room_keys/version), the whole
// backup, one room's and one session's keys (GET /room_keys/keys...), restored through the backup manager into
// the encryption machine's store, and the sealed session data opened with the backup's private key. The first
// byte picks what the rest is:
//   0  the version answer; the manager reads it, judges its trust and tries to enable it with our key;
//   1  the answer of the whole backup, restored from a version the manager enabled;
//   2  the answer for one room and for one session, restored;
//   3  the plaintext of one session, sealed to the backup's public key and opened by both openers.
// @@BACKUP_PUBLIC_KEY@@ stands for the backup's public key, @@SEALED@@ for the session data of a genuine room key
// sealed to it, and @@SEALED_SESSION@@ for that key's session id, so that seeds can hold them.
// Checked: a restore never counts more sessions stored or failed than its answer held, and a box the OpenSSL
// opener opens gives the same key through libolm.

#include "e2ee_support/machine_fixture.h"

#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/backup_sealed_box.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/key_backup.h"
#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/pk.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using nlohmann::json;
using zv::fuzz::MachineFixture;
using namespace matrix::e2ee;
using zv::fuzz::check;

namespace {

struct BackupFixture : MachineFixture {
    QByteArray privateKey = QByteArray(32, '\x33');
    PkDecryption decryption = PkDecryption::fromPrivateKey(privateKey);
    BackupBoxOpener opener{privateKey};
    BackupManager manager{api, store->crypto(), *machine};
    QByteArray versionBody;
    QByteArray keysBody;
    QByteArray sealed;
    QString sealedSession;
    QByteArray enabledVersion = validVersion();

    BackupFixture()
    {
        auto outbound = MegolmOutboundSession::create();
        auto inbound = MegolmInboundSession::fromSessionKey(outbound.sessionKey());
        BackedUpRoomKey key;
        key.senderKey = peer.identityKeys().curve25519;
        key.senderClaimedEd25519Key = peer.identityKeys().ed25519;
        key.sessionKey = QString::fromLatin1(inbound.exportAt(0));
        key.sharedHistory = true;
        sealed = QByteArray::fromStdString(encryptBackupSession(decryption.publicKey(), key).dump());
        sealedSession = inbound.sessionId();
        transport->handler = [this](const zv::platform::http::HttpRequest& request) {
            const QString path = request.path();
            if (path.endsWith(QStringLiteral("/room_keys/version")))
                return std::pair<int, QByteArray>{200, versionBody};
            if (path.contains(QStringLiteral("/room_keys/keys")))
                return std::pair<int, QByteArray>{200, keysBody};
            return std::pair<int, QByteArray>{200, QByteArrayLiteral("{}")};
        };
    }

    void substitute(QByteArray& text) const
    {
        if (!text.contains("@@"))
            return;
        text.replace("@@BACKUP_PUBLIC_KEY@@", decryption.publicKey().toLatin1());
        text.replace("@@SEALED_SESSION@@", sealedSession.toLatin1());
        text.replace("@@SEALED@@", sealed);
    }

    QByteArray validVersion() const
    {
        return QByteArray::fromStdString(json{{"version", "7"},
                                              {"algorithm", std::string(kMegolmBackupAlgorithm)},
                                              {"auth_data", {{"public_key", decryption.publicKey().toStdString()}}},
                                              {"count", 1},
                                              {"etag", "1"}}
                                             .dump());
    }

    void version(const QByteArray& body)
    {
        versionBody = body;
        try {
            const auto current = zv::fuzz::settle(manager.currentVersion());
            if (current) {
                manager.trustOf(*current, privateKey);
                manager.trustOf(*current);
            }
            const auto enabled = zv::fuzz::settle(manager.enable(privateKey));
            // Only a version whose public key is the one of our private key can be enabled with it.
            check(BackupAuthData::fromJson(enabled.authData).value().publicKey == decryption.publicKey());
        } catch (const matrix::MatrixException&) {
        } catch (const E2eeError&) {
        }
        manager.disable();
    }

    // A restore runs on the backup the user enabled with its key. Enabling takes two Curve25519 operations (the
    // key's public half and the trust check), more than most restores cost themselves, so the backup stays
    // enabled from one restore input to the next and is enabled again only after a version input disabled it.
    template <class Restore>
    void restore(const QByteArray& body, Restore run)
    {
        versionBody = enabledVersion;
        if (!manager.canRestore())
            zv::fuzz::settle(manager.enable(privateKey));
        check(manager.canRestore());
        keysBody = body;
        {
            // The sessions an input restores go with it: its writes stay in a store batch that is never
            // committed, and the machine forgets the sessions it holds in memory. Kept, every restored session
            // id the fuzzer invents would stay for the rest of the run, and the run's memory would grow with it.
            auto scope = store->beginSyncBatch();
            try {
                const auto result = zv::fuzz::settle(run());
                check(result.total >= 0 && result.imported >= 0 && result.failed >= 0);
                check(result.imported + result.failed <= result.total);
            } catch (const matrix::MatrixException&) {
            }
        }
        machine->clearInboundCache();
    }

    void open(const QByteArray& plaintext)
    {
        PkEncryption encryption(decryption.publicKey());
        const PkMessage message = encryption.encrypt(plaintext);
        const json sessionData{{"ephemeral", message.ephemeral.toStdString()},
                               {"ciphertext", message.ciphertext.toStdString()},
                               {"mac", message.mac.toStdString()}};
        std::optional<BackedUpRoomKey> byLibolm;
        std::optional<BackedUpRoomKey> byOpenSsl;
        try {
            byLibolm = decryptBackupSession(decryption, sessionData);
        } catch (const E2eeError&) {
        }
        try {
            byOpenSsl = decryptBackupSession(opener, sessionData);
        } catch (const E2eeError&) {
        }
        if (byOpenSsl) {
            check(byLibolm.has_value());
            check(byLibolm->sessionKey == byOpenSsl->sessionKey && byLibolm->senderKey == byOpenSsl->senderKey);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static BackupFixture fixture;
    if (size == 0)
        return 0;
    QByteArray rest = zv::fuzz::afterFirstByte(data, size);
    fixture.substitute(rest);
    switch (data[0] % 4) {
    case 0:
        fixture.version(rest);
        break;
    case 1:
        fixture.restore(rest, [] { return fixture.manager.restoreAll(); });
        break;
    case 2:
        fixture.restore(rest, [] { return fixture.manager.restoreRoom(MachineFixture::room()); });
        fixture.restore(rest, [] {
            return fixture.manager.restoreSession(MachineFixture::room(), fixture.sealedSession);
        });
        break;
    default:
        fixture.open(rest);
        break;
    }
    return 0;
}
