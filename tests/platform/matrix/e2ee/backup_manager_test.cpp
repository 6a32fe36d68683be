// Opening a backup answer on a worker, and opening secret storage keys with what the user typed.
#include "platform/matrix/e2ee/backup_manager.h"
#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/pk.h"
#include "platform/matrix/e2ee/recovery_key.h"
#include "platform/matrix/e2ee/secret_storage_access.h"

#include "platform/crypto/random.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace matrix::e2ee {
namespace {

BackedUpRoomKey roomKey(const MegolmOutboundSession& session)
{
    BackedUpRoomKey key;
    key.senderKey = u"c2VuZGVyIGN1cnZlMjU1MTkga2V5IG9mIDMyIGJ5dGVz"_s;
    key.senderClaimedEd25519Key = u"ZWQyNTUxOSBrZXkgb2YgdGhlIHNlbmRlcidzIGRldmljZQ"_s;
    key.sessionKey = QString::fromLatin1(session.sessionKey());
    return key;
}

TEST(OpenBackupSessions, KeepsTheOrderAndSkipsOnlyTheSessionsThatDoNotOpen)
{
    auto pair = PkDecryption::generate();
    auto stranger = PkDecryption::generate();
    std::vector<MegolmOutboundSession> sessions;
    for (int i = 0; i < 4; ++i)
        sessions.push_back(MegolmOutboundSession::create());

    std::vector<SealedBackupSession> sealed;
    for (int i = 0; i < 4; ++i) {
        // The second one is sealed to another key, the third one is altered.
        const QString recipient = i == 1 ? stranger.publicKey() : pair.publicKey();
        auto data = encryptBackupSession(recipient, roomKey(sessions[i]));
        if (i == 2)
            data["ciphertext"] = "AAAA";
        sealed.push_back({u"!room:localhost"_s, sessions[i].sessionId(), data});
    }

    const auto opened = openBackupSessions(pair.privateKey(), sealed);
    ASSERT_EQ(opened.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(opened[i].sessionId, sessions[i].sessionId());
        EXPECT_EQ(opened[i].key.has_value(), i == 0 || i == 3) << i;
    }
    EXPECT_EQ(opened[3].key->sessionKey, QString::fromLatin1(sessions[3].sessionKey()));
}

struct UnlockCase {
    const char* name;
    enum { SameKey, SameKeyDashed, OtherKey, Garbage } typed;
    bool opens;
};

class UnlockWithRecoveryKey : public ::testing::TestWithParam<UnlockCase> {};

TEST_P(UnlockWithRecoveryKey, OpensOnlyTheKeyTheDescriptionWasMadeFor)
{
    const QByteArray key = zv::platform::crypto::randomBytes(32);
    const auto description = makeKeyDescription(key, u"key"_s);
    QString typed;
    switch (GetParam().typed) {
    case UnlockCase::SameKey:
        typed = encodeRecoveryKey(key);
        break;
    case UnlockCase::SameKeyDashed:
        typed = encodeRecoveryKey(key).replace(u' ', u'-');
        break;
    case UnlockCase::OtherKey:
        typed = encodeRecoveryKey(zv::platform::crypto::randomBytes(32));
        break;
    case UnlockCase::Garbage:
        typed = u"EsT0 nope"_s;
        break;
    }

    if (GetParam().opens) {
        const auto unlocked = SecretStorageAccess::unlockWithRecoveryKey(u"id"_s, description, typed);
        EXPECT_EQ(unlocked.key(), key);
        EXPECT_EQ(unlocked.keyId(), u"id"_s);
        EXPECT_EQ(unlocked.recoveryKey(), encodeRecoveryKey(key));
        return;
    }
    try {
        SecretStorageAccess::unlockWithRecoveryKey(u"id"_s, description, typed);
        FAIL() << "the key was accepted";
    } catch (const E2eeError& error) {
        const QString text = QString::fromUtf8(error.what());
        for (const auto& part : typed.split(u' ', Qt::SkipEmptyParts))
            EXPECT_FALSE(part.size() >= 4 && text.contains(part)) << "the error text shows the typed key";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UnlockWithRecoveryKey,
                         ::testing::Values(UnlockCase{"same", UnlockCase::SameKey, true},
                                           UnlockCase{"dashed", UnlockCase::SameKeyDashed, true},
                                           UnlockCase{"other", UnlockCase::OtherKey, false},
                                           UnlockCase{"garbage", UnlockCase::Garbage, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace matrix::e2ee
