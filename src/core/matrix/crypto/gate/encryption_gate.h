#pragma once

#include <QString>
#include <QStringList>

namespace zv {

// What the post-login encryption gate offers, in this order (its caller switches on it).
enum class EncryptionGateRequirement {
    alreadyUnlocked, // this device holds the key-backup decryption key: no gate
    needsRestore,    // the account has encryption state elsewhere (a backup, cross-signing or another device)
    needsSetup,      // nothing exists yet
};

// Whether the client's encryption runs (not whether the account has an online backup).
enum class KeyBackupState { enabled, disabled, error };

// "alreadyUnlocked", "needsRestore", "needsSetup": the gate's log line and the screens' traces.
QString toString(EncryptionGateRequirement requirement);

// What the gate found out about the account; each answer is false when it could not be read.
struct EncryptionGateProbes {
    bool backupKeyCached = false; // this device holds the key-backup decryption key
    bool hasBackup = false;       // a secret-storage key or an online key backup
    bool hasCrossSigning = false; // a master cross-signing key
    bool hasOtherDevices = false; // another device that can share keys (see hasOtherDeviceWithKeys)
};

EncryptionGateRequirement decideEncryptionGate(const EncryptionGateProbes& probes);

// Whether the account has a device other than `ownDeviceId` that can share keys with this one: signed in
// (among `signedInDevices`, the server's device list) and with uploaded device keys (among `devicesWithKeys`,
// the devices a key query returned). A sign-in that never uploaded keys (a script's password login, a client
// without encryption) holds nothing to restore from and is not counted.
bool hasOtherDeviceWithKeys(const QString& ownDeviceId, const QStringList& signedInDevices,
    const QStringList& devicesWithKeys);

} // namespace zv
