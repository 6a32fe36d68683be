#pragma once

// A device for the key verification targets: fixed identity keys, a peer device of our own user with a known
// Ed25519 key, and a to-device send that completes at once and only records what went out. The verification
// code under test is the product's own; only what it asks of the device it runs on stands in here.

#include "platform/matrix/e2ee/verification.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace zv::fuzz {

class FuzzVerificationHost : public matrix::e2ee::VerificationHost
{
public:
    // Unpadded base64 of 32 bytes each, so that the QR code of the verification can be built from them.
    static QString ownEd25519Key() { return QStringLiteral("T3duRWQyNTUxOUtleU9mVGhpc0RldmljZV9fX19fX18"); }
    static QString peerEd25519Key() { return QStringLiteral("UGVlckVkMjU1MTlLZXlPZk90aGVyRGV2aWNlX19fX18"); }
    static QString masterPublicKey() { return QStringLiteral("TWFzdGVyS2V5T2ZPdXJVc2VyX19fX19fX19fX19fX18"); }
    static QString ownUser() { return QStringLiteral("@alice:fuzz.example"); }
    static QString ownDevice() { return QStringLiteral("OWNDEVICE"); }
    static QString peerDevice() { return QStringLiteral("PEERDEVICE"); }
    static constexpr qint64 kNow = 1'700'000'000'000;

    bool trustMaster = true;
    std::vector<std::pair<QString, QString>> verifiedDevices; // (device id, Ed25519 key)
    std::vector<QString> verifiedMasterKeys;
    std::vector<QString> sentTypes;

    QString userId() const override { return ownUser(); }
    QString deviceId() const override { return ownDevice(); }
    QString ownEd25519() const override { return ownEd25519Key(); }
    std::optional<QString> deviceEd25519(const QString& userId, const QString& deviceId) const override
    {
        if (userId == ownUser() && deviceId == peerDevice())
            return peerEd25519Key();
        return std::nullopt;
    }
    QStringList ownOtherDevices() const override { return {peerDevice(), QStringLiteral("THIRDDEVICE")}; }
    std::optional<QString> masterKey() const override { return masterPublicKey(); }
    bool masterKeyTrusted() const override { return trustMaster; }
    QCoro::Task<void> sendToDevice(QString type, nlohmann::json, QString, QString, QVariant) override
    {
        sentTypes.push_back(std::move(type));
        co_return;
    }
    void markDeviceVerified(const QString&, const QString& deviceId, const QString& ed25519) override
    {
        verifiedDevices.emplace_back(deviceId, ed25519);
    }
    void markMasterKeyVerified(const QString& publicKey) override { verifiedMasterKeys.push_back(publicKey); }
    qint64 now() const override { return kNow; }
    QByteArray randomBytes(int count) const override { return QByteArray(count, '\x5a'); }
};

} // namespace zv::fuzz
