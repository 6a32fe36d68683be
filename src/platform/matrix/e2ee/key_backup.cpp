#include "platform/matrix/e2ee/key_backup.h"

#include "platform/crypto/base64.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/backup_sealed_box.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/olm_support.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/signing.h"

namespace matrix::e2ee {

namespace crypto = zv::platform::crypto;
namespace zjson = zv::platform::json;

namespace {

constexpr qsizetype kCurve25519KeyLength = 32;
constexpr qsizetype kBackupMacLength = 8;

[[noreturn]] void throwBadMessage(const char* what)
{
    throw E2eeError(E2eeErrorCode::BadMessage, std::string("decryptBackupSession: ") + what);
}

// An unpadded base64 field of the expected raw length. libolm reads these fields by their expected length,
// so their size is checked here before any of them reaches it.
QString fixedField(const nlohmann::json& sessionData, std::string_view key, qsizetype rawLength)
{
    const auto text = zjson::optString(sessionData, key);
    if (!text)
        throwBadMessage("session_data lacks a field");
    const auto raw = crypto::decodeUnpaddedBase64(text->toLatin1());
    if (!raw || raw->size() != rawLength || text->contains(u'='))
        throwBadMessage("a session_data field is malformed");
    return *text;
}

} // namespace

// --- BackedUpRoomKey

nlohmann::json BackedUpRoomKey::toJson() const
{
    nlohmann::json claimed = nlohmann::json::object();
    if (!senderClaimedEd25519Key.isEmpty())
        claimed["ed25519"] = zjson::toStdString(senderClaimedEd25519Key);
    nlohmann::json object{{"algorithm", zjson::toStdString(algorithm)},
                          {"forwarding_curve25519_key_chain", zjson::toJsonArray(forwardingCurve25519KeyChain)},
                          {"sender_key", zjson::toStdString(senderKey)},
                          {"sender_claimed_keys", std::move(claimed)},
                          {"session_key", zjson::toStdString(sessionKey)}};
    if (sharedHistory)
        object["shared_history"] = *sharedHistory;
    return object;
}

std::optional<BackedUpRoomKey> BackedUpRoomKey::fromJson(const nlohmann::json& object)
{
    const auto algorithm = zjson::optString(object, "algorithm");
    const auto senderKey = zjson::optString(object, "sender_key");
    const auto sessionKey = zjson::optString(object, "session_key");
    const auto* chain = zjson::findMember(object, "forwarding_curve25519_key_chain");
    const auto* claimed = zjson::findMember(object, "sender_claimed_keys");
    if (!algorithm || !senderKey || !sessionKey || !chain || !chain->is_array() || !claimed
        || !claimed->is_object())
        return std::nullopt;
    for (const auto& entry : *chain) {
        if (!entry.is_string())
            return std::nullopt;
    }
    const auto* claimedEd25519 = zjson::findMember(*claimed, "ed25519");
    if (claimedEd25519 && !claimedEd25519->is_string())
        return std::nullopt;

    BackedUpRoomKey key;
    key.algorithm = *algorithm;
    key.forwardingCurve25519KeyChain = zjson::toQStringList(*chain);
    key.senderKey = *senderKey;
    key.senderClaimedEd25519Key = zjson::readString(*claimed, "ed25519");
    key.sessionKey = *sessionKey;
    key.sharedHistory = zjson::optBool(object, "shared_history");
    return key;
}

nlohmann::json encryptBackupSession(const QString& backupPublicKey, const BackedUpRoomKey& key)
{
    PkEncryption encryption(backupPublicKey);
    std::string plaintext = key.toJson().dump();
    const PkMessage sealed = encryption.encrypt(QByteArrayView(plaintext.data(), qsizetype(plaintext.size())));
    detail::wipe(plaintext);
    return {{"ephemeral", zjson::toStdString(sealed.ephemeral)},
            {"ciphertext", zjson::toStdString(sealed.ciphertext)},
            {"mac", zjson::toStdString(sealed.mac)}};
}

namespace {

// The fields of a session_data object, checked for their shape before any of them is opened.
PkMessage sealedMessage(const nlohmann::json& sessionData)
{
    PkMessage message;
    message.ephemeral = fixedField(sessionData, "ephemeral", kCurve25519KeyLength);
    message.mac = fixedField(sessionData, "mac", kBackupMacLength);
    const auto ciphertext = zjson::optString(sessionData, "ciphertext");
    if (!ciphertext || ciphertext->isEmpty() || !crypto::decodeUnpaddedBase64(ciphertext->toLatin1()))
        throwBadMessage("the ciphertext is missing or malformed");
    message.ciphertext = *ciphertext;
    return message;
}

// The room key in an opened box; the plaintext and the parsed texts are wiped.
BackedUpRoomKey roomKeyOf(QByteArray plaintext)
{
    auto parsed = zjson::parseJson(plaintext);
    detail::wipe(plaintext);
    std::optional<BackedUpRoomKey> key = parsed ? BackedUpRoomKey::fromJson(*parsed) : std::nullopt;
    if (parsed) {
        for (auto& [name, value] : parsed->items()) {
            if (value.is_string())
                detail::wipe(value.get_ref<std::string&>());
        }
    }
    if (!key)
        throwBadMessage("the decrypted data is not a backed-up room key");
    return std::move(*key);
}

} // namespace

BackedUpRoomKey decryptBackupSession(PkDecryption& backupKey, const nlohmann::json& sessionData)
{
    return roomKeyOf(backupKey.decrypt(sealedMessage(sessionData)));
}

BackedUpRoomKey decryptBackupSession(const BackupBoxOpener& backupKey, const nlohmann::json& sessionData)
{
    return roomKeyOf(backupKey.open(sealedMessage(sessionData)));
}

// --- KeyBackupData

nlohmann::json KeyBackupData::toJson() const
{
    return {{"first_message_index", firstMessageIndex},
            {"forwarded_count", forwardedCount},
            {"is_verified", isVerified},
            {"session_data", sessionData}};
}

std::optional<KeyBackupData> KeyBackupData::fromJson(const nlohmann::json& object)
{
    const auto firstMessageIndex = zjson::optInt64(object, "first_message_index");
    const auto forwardedCount = zjson::optInt64(object, "forwarded_count");
    const auto isVerified = zjson::optBool(object, "is_verified");
    const auto* sessionData = zjson::findMember(object, "session_data");
    if (!firstMessageIndex || !forwardedCount || !isVerified || !sessionData || !sessionData->is_object())
        return std::nullopt;
    return KeyBackupData{*firstMessageIndex, *forwardedCount, *isVerified, *sessionData};
}

// --- BackupAuthData

BackupAuthData BackupAuthData::create(const QString& publicKey)
{
    return {publicKey, {{"public_key", zjson::toStdString(publicKey)}}};
}

std::optional<BackupAuthData> BackupAuthData::fromJson(const nlohmann::json& object)
{
    const auto publicKey = zjson::optString(object, "public_key");
    if (!publicKey || publicKey->isEmpty())
        return std::nullopt;
    return BackupAuthData{*publicKey, object};
}

BackupAuthData BackupAuthData::signedBy(const QString& userId, const QString& keyName, Ed25519Signer& signer) const
{
    return {publicKey, signJson(object, userId, keyName, signer)};
}

// --- Trust

BackupTrust backupTrust(const BackupTrustInputs& inputs)
{
    if (inputs.algorithm != QString::fromLatin1(kMegolmBackupAlgorithm))
        return BackupTrust::Untrusted;
    const auto authData = BackupAuthData::fromJson(inputs.authData);
    if (!authData)
        return BackupTrust::Untrusted;

    if (inputs.heldPrivateKeyPublicKey && *inputs.heldPrivateKeyPublicKey == authData->publicKey)
        return BackupTrust::PrivateKeyHeld;
    if (inputs.trustedMasterKey && !inputs.trustedMasterKey->isEmpty()
        && verifyJsonSignature(authData->object, inputs.userId, *inputs.trustedMasterKey, *inputs.trustedMasterKey))
        return BackupTrust::SignedByMasterKey;
    for (const auto& device : inputs.verifiedOwnDevices) {
        // Device ids and cross-signing keys share the "ed25519:" namespace: a device named after the master
        // key must not stand in for it.
        if (device.deviceId.isEmpty() || (inputs.trustedMasterKey && device.deviceId == *inputs.trustedMasterKey))
            continue;
        if (verifyJsonSignature(authData->object, inputs.userId, device.deviceId, device.ed25519Key))
            return BackupTrust::SignedByVerifiedDevice;
    }
    return BackupTrust::Untrusted;
}

} // namespace matrix::e2ee
