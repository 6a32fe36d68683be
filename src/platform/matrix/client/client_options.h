#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace matrix {

// Interactive verification methods the client offers other devices (used by the encryption layer).
enum class VerificationMethod { Numbers, Emoji, QrShow, QrScan, Reciprocate };

// Which devices room keys are shared with (used by the encryption layer).
enum class KeySharingPolicy { AllDevices, CrossVerifiedDevices, VerifiedDevices };

// Work heavy enough to be worth running away from the caller's thread.
enum class HeavyOperation {
    ImageResize,
    ImageMetadata,
    AttachmentDecryption,
    KeyDerivation,
    SecretStorageKeyCheck,
    KeyGeneration,
};

// How a Client is made. Only clientName, databasePath and storeKey have no usable default.
struct ClientOptions {
    // Names the client; the initial display name of devices it logs in without another name.
    QString clientName;
    // The account's SQLite store: the file (chosen by the caller) and the 32-byte key that seals the tokens in
    // it (kept by the caller in the secure store).
    QString databasePath;
    QByteArray storeKey;
    // State types every room reads at start-up (names, avatars, flags); members are left to lazy loading.
    QStringList importantStateTypes;  // empty: RoomList::defaultImportantStateTypes()
    QStringList supportedLoginTypes{QStringLiteral("m.login.password"), QStringLiteral("m.login.sso")};
    QList<VerificationMethod> verificationMethods{VerificationMethod::Numbers, VerificationMethod::Emoji,
        VerificationMethod::QrShow, VerificationMethod::QrScan, VerificationMethod::Reciprocate};
    KeySharingPolicy keySharing = KeySharingPolicy::AllDevices;
    // Sync with a filter that leaves room members out until a room needs them.
    bool lazyLoadMembers = true;
    // Decides which heavy operations run in a background context (true) rather than on the caller's thread.
    // Unset: all run on the caller's thread.
    std::function<bool(HeavyOperation)> runsInBackground;
    // Start the sync loop as soon as the client is logged in.
    bool backgroundSync = true;
    // How long the server may hold a sync request without news.
    std::chrono::milliseconds syncPollTimeout{30000};
    // The upper bound of init() with a session.
    std::chrono::milliseconds initTimeout{20000};
};

} // namespace matrix
