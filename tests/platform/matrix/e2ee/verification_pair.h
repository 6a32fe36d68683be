#pragma once

// Two of our devices running a key verification against each other in memory: each device's keys, what it holds
// of the other, what it sent; messages travel when the fixture pumps them, through an optional tamper hook.
#include "platform/crypto/base64.h"
#include "platform/crypto/random.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/e2ee/verification.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace matrix::e2ee::test {

using namespace Qt::StringLiterals;
using nlohmann::json;
using zv::test::runTask;

inline const QString kUser = u"@me:example.org"_s;

inline QString newKey()
{
    return QString::fromLatin1(zv::platform::crypto::encodeUnpaddedBase64(zv::platform::crypto::randomBytes(32)));
}

struct Sent
{
    QString type;
    json content;
    QString toDevice;
};

// One of our devices as a verification sees it: its keys, what it holds of the other devices, and what it
// sent and marked.
class DeviceHost : public VerificationHost
{
public:
    explicit DeviceHost(QString id)
        : id_(std::move(id))
        , ed25519_(newKey())
    {
    }

    QString userId() const override { return kUser; }
    QString deviceId() const override { return id_; }
    QString ownEd25519() const override { return ed25519_; }
    std::optional<QString> deviceEd25519(const QString& userId, const QString& deviceId) const override
    {
        const auto found = known.find(deviceId);
        if (userId != kUser || found == known.end())
            return std::nullopt;
        return found->second;
    }
    QStringList ownOtherDevices() const override
    {
        QStringList ids;
        for (const auto& [id, key] : known)
            ids << id;
        return ids;
    }
    std::optional<QString> masterKey() const override { return master; }
    bool masterKeyTrusted() const override { return masterTrusted; }
    QCoro::Task<void> sendToDevice(QString type, json content, QString userId, QString deviceId, QVariant) override
    {
        EXPECT_EQ(userId, kUser);
        log.push_back(Sent{type, content, deviceId});
        outbox.push_back(Sent{type, std::move(content), deviceId});
        co_return;
    }
    void markDeviceVerified(const QString& userId, const QString& deviceId, const QString& ed25519) override
    {
        EXPECT_EQ(userId, kUser);
        verifiedDevices.emplace(deviceId, ed25519);
    }
    void markMasterKeyVerified(const QString& publicKey) override { verifiedMasters.insert(publicKey); }
    qint64 now() const override { return clock; }
    QByteArray randomBytes(int count) const override { return zv::platform::crypto::randomBytes(count); }

    std::map<QString, QString> known; // the other devices' Ed25519 keys as this device holds them
    std::optional<QString> master;
    bool masterTrusted = false;
    std::vector<Sent> outbox;
    std::vector<Sent> log; // everything sent, also to devices that are not in the test
    std::set<std::pair<QString, QString>> verifiedDevices;
    std::set<QString> verifiedMasters;
    qint64 clock = 1'700'000'000'000;

private:
    QString id_;
    QString ed25519_;
};

// Device A asks device B; messages travel when pump() runs, through `tamper` when it is set.
class VerificationPair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a.known[b.deviceId()] = b.ownEd25519();
        b.known[a.deviceId()] = a.ownEd25519();
    }

    void withCrossSigning(bool aTrusts, bool bTrusts)
    {
        const QString master = newKey();
        a.master = b.master = master;
        a.masterTrusted = aTrusts;
        b.masterTrusted = bTrusts;
    }

    // Delivers what both sides sent until nobody has anything left to send.
    void pump()
    {
        for (int round = 0; round < 50 && !(a.outbox.empty() && b.outbox.empty()); ++round) {
            deliver(a, b, atB);
            deliver(b, a, atA);
        }
    }

    void deliver(DeviceHost& from, DeviceHost& to, std::shared_ptr<KeyVerification>& at)
    {
        auto messages = std::move(from.outbox);
        from.outbox.clear();
        for (auto& message : messages) {
            if (message.toDevice != to.deviceId() && message.toDevice != u"*"_s)
                continue;
            if (tamper)
                tamper(message);
            if (message.type == u"m.key.verification.request"_s) {
                at = KeyVerification::incoming(to, kUser, message.content);
                continue;
            }
            if (at)
                runTask(at->handlePayload(message.type, message.content, kUser));
        }
    }

    // Request, ready: both sides choose a method next.
    void requestAndAccept()
    {
        atA = KeyVerification::outgoing(a, b.deviceId());
        runTask(atA->sendRequest());
        pump();
        ASSERT_TRUE(atB);
        ASSERT_EQ(atB->state(), KeyVerificationState::askAccept);
        EXPECT_EQ(atB->transactionId(), atA->transactionId());
        EXPECT_EQ(atB->deviceId(), a.deviceId());
        runTask(atB->acceptVerification());
        pump();
        ASSERT_EQ(atA->state(), KeyVerificationState::askChoice);
        ASSERT_EQ(atB->state(), KeyVerificationState::askChoice);
    }

    // Up to the emoji comparison on both sides.
    void startSas()
    {
        requestAndAccept();
        runTask(atA->continueVerification(u"m.sas.v1"_s));
        pump();
    }

    bool nothingVerified() const
    {
        return a.verifiedDevices.empty() && b.verifiedDevices.empty() && a.verifiedMasters.empty()
            && b.verifiedMasters.empty();
    }

    DeviceHost a{u"AAAAAAAA"_s};
    DeviceHost b{u"BBBBBBBB"_s};
    std::shared_ptr<KeyVerification> atA;
    std::shared_ptr<KeyVerification> atB;
    std::function<void(Sent&)> tamper;
};

} // namespace matrix::e2ee::test
