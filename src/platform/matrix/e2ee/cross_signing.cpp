#include "platform/matrix/e2ee/cross_signing.h"

#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/signing.h"

namespace matrix::e2ee {

namespace zjson = zv::platform::json;

namespace {

bool isKeySignedBy(const CrossSigningKey& key, const CrossSigningKey& signer)
{
    return verifyJsonSignature(key.object, signer.userId, signer.publicKey, signer.publicKey);
}

bool isValidUnder(const CrossSigningKey& key, CrossSigningUsage role, const CrossSigningKey& master)
{
    return master.hasUsage(CrossSigningUsage::Master) && key.hasUsage(role) && key.userId == master.userId
           && key.publicKey != master.publicKey && isKeySignedBy(key, master);
}

} // namespace

QString toString(CrossSigningUsage usage)
{
    switch (usage) {
    case CrossSigningUsage::Master:
        return QStringLiteral("master");
    case CrossSigningUsage::SelfSigning:
        return QStringLiteral("self_signing");
    case CrossSigningUsage::UserSigning:
        return QStringLiteral("user_signing");
    }
    return {};
}

bool CrossSigningKey::hasUsage(CrossSigningUsage role) const
{
    return usage.contains(toString(role));
}

CrossSigningKey CrossSigningKey::create(const QString& userId, CrossSigningUsage role, const QString& publicKey)
{
    CrossSigningKey key;
    key.userId = userId;
    key.usage = {toString(role)};
    key.publicKey = publicKey;
    key.object = {{"user_id", zjson::toStdString(userId)},
                  {"usage", zjson::toJsonArray(key.usage)},
                  {"keys", {{zjson::toStdString(ed25519KeyId(publicKey)), zjson::toStdString(publicKey)}}}};
    return key;
}

std::optional<CrossSigningKey> CrossSigningKey::fromJson(const nlohmann::json& object)
{
    const auto userId = zjson::optString(object, "user_id");
    const auto* usage = zjson::findMember(object, "usage");
    const auto* keys = zjson::findMember(object, "keys");
    if (!userId || !usage || !usage->is_array() || usage->empty() || !keys || !keys->is_object()
        || keys->size() != 1)
        return std::nullopt;
    for (const auto& role : *usage) {
        if (!role.is_string())
            return std::nullopt;
    }
    // The member through an iterator of the object itself: a binding to *items().begin() would refer to a
    // proxy that is gone by the next line.
    const auto entry = keys->begin();
    const std::string& keyId = entry.key();
    const nlohmann::json& value = entry.value();
    if (!value.is_string())
        return std::nullopt;
    const QString publicKey = zjson::toQString(value.get<std::string>());
    if (publicKey.isEmpty() || zjson::toQString(keyId) != ed25519KeyId(publicKey))
        return std::nullopt;
    return CrossSigningKey{*userId, zjson::toQStringList(*usage), publicKey, object};
}

CrossSigningKey CrossSigningKey::signedBy(const QString& signerUserId, const QString& keyName,
                                          Ed25519Signer& signer) const
{
    CrossSigningKey copy = *this;
    copy.object = signJson(object, signerUserId, keyName, signer);
    return copy;
}

bool isSelfSigningKeyValid(const CrossSigningKey& selfSigning, const CrossSigningKey& master)
{
    return isValidUnder(selfSigning, CrossSigningUsage::SelfSigning, master);
}

bool isUserSigningKeyValid(const CrossSigningKey& userSigning, const CrossSigningKey& master)
{
    return isValidUnder(userSigning, CrossSigningUsage::UserSigning, master);
}

bool isDeviceSignedBySelfSigningKey(const nlohmann::json& deviceKeys, const CrossSigningKey& selfSigning)
{
    return selfSigning.hasUsage(CrossSigningUsage::SelfSigning)
           && zjson::optString(deviceKeys, "user_id") == selfSigning.userId
           && verifyJsonSignature(deviceKeys, selfSigning.userId, selfSigning.publicKey, selfSigning.publicKey);
}

bool isDeviceCrossSigned(const nlohmann::json& deviceKeys, const CrossSigningKey& selfSigning,
                         const CrossSigningKey& master)
{
    return isSelfSigningKeyValid(selfSigning, master) && isDeviceSignedBySelfSigningKey(deviceKeys, selfSigning);
}

bool isMasterKeySignedByDevice(const CrossSigningKey& master, const QString& deviceId,
                               const QString& deviceEd25519Key)
{
    // A device id that equals the master key's own public key would make the master key "sign itself".
    if (deviceId.isEmpty() || deviceId == master.publicKey)
        return false;
    return master.hasUsage(CrossSigningUsage::Master)
           && verifyJsonSignature(master.object, master.userId, deviceId, deviceEd25519Key);
}

std::optional<QString> deviceEd25519Key(const nlohmann::json& deviceKeys)
{
    const auto deviceId = zjson::optString(deviceKeys, "device_id");
    const auto* keys = zjson::findMember(deviceKeys, "keys");
    if (!deviceId || deviceId->isEmpty() || !keys)
        return std::nullopt;
    return zjson::optString(*keys, zjson::toStdString(ed25519KeyId(*deviceId)));
}

} // namespace matrix::e2ee
