#pragma once

#include <QString>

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

} // namespace zv
