#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace matrix::e2ee {

class Ed25519Signer;

// The three cross-signing roles, by their names in "usage".
enum class CrossSigningUsage { Master, SelfSigning, UserSigning };

QString toString(CrossSigningUsage usage);

// A cross-signing public key as /keys/query returns it and /keys/device_signing/upload takes it:
// {user_id, usage, keys: {"ed25519:<public key>": "<public key>"}, signatures}.
struct CrossSigningKey {
    QString userId;
    QStringList usage;
    QString publicKey; // unpadded base64 Ed25519
    // The object as received (or as built and signed). Signatures are checked over it, so members this client
    // does not know about stay covered.
    nlohmann::json object;

    bool hasUsage(CrossSigningUsage role) const;

    // A new unsigned key object for userId with one role.
    static CrossSigningKey create(const QString& userId, CrossSigningUsage role, const QString& publicKey);

    // nullopt unless user_id is a string, usage a non-empty array of strings, and keys holds exactly one
    // "ed25519:<key>" member whose value is that same key. Signatures are not checked here.
    static std::optional<CrossSigningKey> fromJson(const nlohmann::json& object);

    // Signed by signer as userId's key "ed25519:" + keyName (the master key's public key when the master key
    // signs, the device id when a device signs). Returns the updated key.
    CrossSigningKey signedBy(const QString& signerUserId, const QString& keyName, Ed25519Signer& signer) const;
};

// Chain checks over public data. Each checks the roles, the owner and the signature; none decides whether the
// signing key itself is trusted: that is the caller's part (the master key is trusted through our own device's
// signature or through its private key).

// selfSigning has the self_signing role, belongs to master's user and is signed by the master key.
bool isSelfSigningKeyValid(const CrossSigningKey& selfSigning, const CrossSigningKey& master);

// userSigning has the user_signing role, belongs to master's user and is signed by the master key.
bool isUserSigningKeyValid(const CrossSigningKey& userSigning, const CrossSigningKey& master);

// deviceKeys (a device's keys as /keys/query returns them) belong to selfSigning's user and carry a valid
// signature by the self-signing key.
bool isDeviceSignedBySelfSigningKey(const nlohmann::json& deviceKeys, const CrossSigningKey& selfSigning);

// The whole chain for a device: selfSigning is valid under master, and signed deviceKeys.
bool isDeviceCrossSigned(const nlohmann::json& deviceKeys, const CrossSigningKey& selfSigning,
                         const CrossSigningKey& master);

// master has the master role and carries a valid signature by the own device deviceId whose Ed25519 key is
// deviceEd25519Key, made under master's user.
bool isMasterKeySignedByDevice(const CrossSigningKey& master, const QString& deviceId,
                               const QString& deviceEd25519Key);

// The Ed25519 key of a device's keys object ("keys"/"ed25519:<device_id>" for its own "device_id"), or nullopt.
std::optional<QString> deviceEd25519Key(const nlohmann::json& deviceKeys);

} // namespace matrix::e2ee
