// Secret storage as our account data holds it, read the way the unlock and restore screens read it: the
// default key id, the key's description with its key check, each shared secret encrypted under the key, and
// the recovery key the user types. The first byte picks what the rest is:
//   0  the account data: a JSON object from event type to content, answered for GET .../account_data/<type>
//      (a type it lacks is answered M_NOT_FOUND, as the server does);
//   1  a typed recovery key;
//   2  the plaintext of a secret, stored encrypted under our key and read back.
// @@KEY_ID@@ stands for our key's id, @@KEY_CHECK@@ for the "iv"/"mac" members of a genuine key check of it, and
// @@SEALED@@ for the backup key secret genuinely encrypted under it, so that seeds can hold them.
// Checked: a key opens only through a description whose check it passes, a secret read back is the one
// stored, and a recovery key that reads writes back to a text that reads to the same key.

#include "support/memory_transport.h"
#include "e2ee_support/settle.h"

#include "platform/crypto/base64.h"
#include "platform/http/http_client.h"
#include "platform/matrix/api/matrix_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/recovery_key.h"
#include "platform/matrix/e2ee/secret_sharing.h"
#include "platform/matrix/e2ee/secret_storage.h"
#include "platform/matrix/e2ee/secret_storage_access.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using nlohmann::json;
using namespace matrix::e2ee;
using zv::fuzz::check;

namespace {

const QString kKeyId = QStringLiteral("fuzzkey");

struct SecretStorageFixture {
    std::shared_ptr<zv::fuzz::MemoryTransport> transport = std::make_shared<zv::fuzz::MemoryTransport>();
    std::shared_ptr<matrix::Api> api;
    QByteArray key = QByteArray(32, '\x44');
    SecretStorageAccess access;
    json accountData = json::object();
    QByteArray keyCheck;
    QByteArray sealed;

    SecretStorageFixture()
        : api(std::make_shared<matrix::Api>(std::make_shared<zv::platform::http::HttpClient>(transport),
                                            QUrl(QStringLiteral("https://hs.fuzz.example")), QStringLiteral("token")))
        , access(api, QStringLiteral("@alice:fuzz.example"))
    {
        zv::fuzz::application();
        const json description = makeKeyDescription(key, QString()).toJson();
        keyCheck = QByteArray::fromStdString("\"iv\":" + description.at("iv").dump() + ",\"mac\":"
                                             + description.at("mac").dump());
        const QByteArray backupKey = zv::platform::crypto::encodeUnpaddedBase64(QByteArray(32, '\x55'));
        sealed = QByteArray::fromStdString(
            encryptSecret(key, std::string(kSecretMegolmBackup), backupKey).toJson().dump());
        transport->handler = [this](const zv::platform::http::HttpRequest& request) {
            const QString path = request.path();
            const qsizetype at = path.indexOf(QStringLiteral("/account_data/"));
            if (at >= 0) {
                const auto found = accountData.find(path.mid(at + 14).toStdString());
                if (found != accountData.end())
                    return std::pair<int, QByteArray>{200, QByteArray::fromStdString(found->dump())};
            }
            return std::pair<int, QByteArray>{404, QByteArrayLiteral(R"({"errcode":"M_NOT_FOUND","error":"none"})")};
        };
    }

    void substitute(QByteArray& text) const
    {
        if (!text.contains("@@"))
            return;
        text.replace("@@KEY_ID@@", kKeyId.toLatin1());
        text.replace("@@KEY_CHECK@@", keyCheck);
        text.replace("@@SEALED@@", sealed);
    }

    void read(const json& data)
    {
        accountData = data.is_object() ? data : json::object();
        QString keyId = kKeyId;
        try {
            if (const auto id = zv::fuzz::settle(access.defaultKeyId()))
                keyId = *id;
        } catch (const matrix::MatrixException&) {
        }
        try {
            if (const auto description = zv::fuzz::settle(access.keyDescription(keyId))) {
                const bool fits = checkKey(key, *description);
                try {
                    const auto unlocked =
                        SecretStorageAccess::unlockWithRecoveryKey(keyId, *description, encodeRecoveryKey(key));
                    check(fits && unlocked.isValid() && unlocked.key() == key);
                } catch (const E2eeError&) {
                    check(!fits);
                }
                // Another key passes only a description without a key check.
                check(!checkKey(QByteArray(32, '\x45'), *description) || !description->hasKeyCheck());
            }
        } catch (const matrix::MatrixException&) {
        } catch (const E2eeError&) {
        }
        const SecretStorageKey opened(keyId, key);
        for (const QString& name : SecretSharing::sharedSecretNames()) {
            try {
                if (auto plaintext = zv::fuzz::settle(access.readSecret(name, opened)))
                    decodeKeySecret(*plaintext, 32);
            } catch (const matrix::MatrixException&) {
            } catch (const E2eeError&) {
            }
        }
    }

    void typed(const QByteArray& text)
    {
        const QString typedText = QString::fromUtf8(text);
        QByteArray decoded;
        try {
            decoded = decodeRecoveryKey(typedText);
        } catch (const RecoveryKeyError&) {
            return;
        }
        check(decoded.size() == kRecoveryKeyLength);
        check(decodeRecoveryKey(encodeRecoveryKey(decoded)) == decoded);
    }

    void stored(const QByteArray& plaintext)
    {
        const std::string name(kSecretMegolmBackup);
        accountData = json::object();
        accountData[name]["encrypted"][kKeyId.toStdString()] = encryptSecret(key, name, plaintext).toJson();
        const auto read =
            zv::fuzz::settle(access.readSecret(QString::fromStdString(name), SecretStorageKey(kKeyId, key)));
        check(read && *read == plaintext);
        const auto raw = decodeKeySecret(plaintext, 32);
        check(!raw || raw->size() == 32);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SecretStorageFixture fixture;
    if (size == 0)
        return 0;
    QByteArray rest = zv::fuzz::afterFirstByte(data, size);
    switch (data[0] % 3) {
    case 0: {
        fixture.substitute(rest);
        const json parsed = json::parse(rest.begin(), rest.end(), nullptr, false);
        if (!parsed.is_discarded())
            fixture.read(parsed);
        break;
    }
    case 1:
        fixture.typed(rest);
        break;
    default:
        fixture.stored(rest);
        break;
    }
    return 0;
}
