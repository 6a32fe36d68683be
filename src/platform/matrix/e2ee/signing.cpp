#include "platform/matrix/e2ee/signing.h"

#include "platform/crypto/base64.h"
#include "platform/json/canonical_json.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/olm_support.h"
#include "platform/matrix/e2ee/pk.h"

#include <sodium.h>

#include <memory>

namespace matrix::e2ee {

namespace crypto = zv::platform::crypto;
namespace zjson = zv::platform::json;

namespace {

constexpr qsizetype kEd25519KeyLength = 32;
constexpr qsizetype kEd25519SignatureLength = 64;

// The bytes a signature covers, or nullopt when the object has no canonical form.
std::optional<std::string> signedBytes(nlohmann::json object)
{
    object.erase("signatures");
    object.erase("unsigned");
    try {
        return zjson::canonicalJson(object);
    } catch (const zjson::CanonicalJsonError&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> decodeKeyMaterial(const QString& text)
{
    const QByteArray ascii = text.toLatin1();
    if (ascii.endsWith('='))
        return crypto::decodeBase64(ascii);
    return crypto::decodeUnpaddedBase64(ascii);
}

} // namespace

QString PkSigningSigner::publicKey() const
{
    return key_.publicKey();
}

QString PkSigningSigner::sign(QByteArrayView message)
{
    return key_.sign(message);
}

QString OlmAccountSigner::publicKey() const
{
    return account_.identityKeys().ed25519;
}

QString OlmAccountSigner::sign(QByteArrayView message)
{
    return account_.sign(message);
}

QString ed25519KeyId(const QString& keyName)
{
    return QStringLiteral("ed25519:") + keyName;
}

nlohmann::json signJson(nlohmann::json object, const QString& userId, const QString& keyName,
                        Ed25519Signer& signer)
{
    if (!object.is_object())
        detail::throwInvalid("signJson", "only JSON objects can be signed");
    const auto bytes = signedBytes(object);
    if (!bytes)
        detail::throwInvalid("signJson", "the object has no canonical JSON form");
    const QString signature = signer.sign(QByteArrayView(bytes->data(), qsizetype(bytes->size())));

    auto& signatures = object["signatures"];
    if (!signatures.is_object())
        signatures = nlohmann::json::object();
    auto& byUser = signatures[zjson::toStdString(userId)];
    if (!byUser.is_object())
        byUser = nlohmann::json::object();
    byUser[zjson::toStdString(ed25519KeyId(keyName))] = zjson::toStdString(signature);
    return object;
}

bool verifyJsonSignature(const nlohmann::json& object, const QString& userId, const QString& keyName,
                         const QString& publicKey)
{
    if (!object.is_object())
        return false;
    const auto* signatures = zjson::findMember(object, "signatures");
    const auto* byUser = signatures ? zjson::findMember(*signatures, zjson::toStdString(userId)) : nullptr;
    if (!byUser)
        return false;
    const auto signatureText = zjson::optString(*byUser, zjson::toStdString(ed25519KeyId(keyName)));
    if (!signatureText)
        return false;
    const auto signature = decodeKeyMaterial(*signatureText);
    const auto key = decodeKeyMaterial(publicKey);
    if (!signature || !key)
        return false;
    const auto bytes = signedBytes(object);
    if (!bytes)
        return false;
    return verifyEd25519(*key, QByteArrayView(bytes->data(), qsizetype(bytes->size())), *signature);
}

bool verifyEd25519(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature)
{
    if (publicKey.size() != kEd25519KeyLength || signature.size() != kEd25519SignatureLength)
        return false;
    // sodium_init is safe to call again and from several threads; it only fails without a random source, which
    // verification does not use.
    static const bool ready = sodium_init() >= 0;
    Q_UNUSED(ready);
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.data()))
           == 0;
}

} // namespace matrix::e2ee
