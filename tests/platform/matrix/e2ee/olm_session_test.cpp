#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/olm_account.h"
#include "platform/matrix/e2ee/olm_session.h"

#include "error_code.h"

#include <gtest/gtest.h>

using namespace matrix::e2ee;
using matrix::e2ee::test::errorOf;

namespace {

const QByteArray kSessionPickleKey = "session pickle key, 32 bytes...";

// Bob publishes one one-time key; Alice starts a session toward it.
class OlmPair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bob.generateOneTimeKeys(1);
        bobOneTimeKey = bob.unpublishedOneTimeKeys().front().publicKey;
        bob.markKeysAsPublished();
    }

    OlmSession aliceToBob()
    {
        return OlmSession::createOutbound(alice, bob.identityKeys().curve25519, bobOneTimeKey);
    }

    QString aliceKey() const { return alice.identityKeys().curve25519; }

    OlmAccount alice = OlmAccount::create();
    OlmAccount bob = OlmAccount::create();
    QString bobOneTimeKey;
};

} // namespace

TEST_F(OlmPair, RoundTripsPreKeyThenNormalMessagesBothWays)
{
    auto aliceSession = aliceToBob();
    const OlmMessage first = aliceSession.encrypt("hello bob");
    ASSERT_EQ(first.type, OlmMessageType::PreKey);
    EXPECT_FALSE(first.body.contains("hello"));

    auto inbound = OlmSession::createInbound(bob, aliceKey(), first);
    EXPECT_EQ(inbound.plaintext, QByteArray("hello bob"));
    auto& bobSession = inbound.session;
    EXPECT_EQ(bobSession.sessionId(), aliceSession.sessionId());
    EXPECT_TRUE(bobSession.hasReceivedMessage());
    EXPECT_FALSE(aliceSession.hasReceivedMessage());

    const OlmMessage reply = bobSession.encrypt("hello alice");
    EXPECT_EQ(reply.type, OlmMessageType::Normal);
    EXPECT_EQ(aliceSession.decrypt(reply), QByteArray("hello alice"));

    const OlmMessage second = aliceSession.encrypt("after the reply");
    EXPECT_EQ(second.type, OlmMessageType::Normal);
    EXPECT_EQ(bobSession.decrypt(second), QByteArray("after the reply"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(aliceSession.decrypt(bobSession.encrypt(QByteArray::number(i))), QByteArray::number(i));
}

TEST_F(OlmPair, LaterPreKeyMessagesMatchTheInboundSession)
{
    auto aliceSession = aliceToBob();
    const OlmMessage first = aliceSession.encrypt("one");
    const OlmMessage second = aliceSession.encrypt("two");
    ASSERT_EQ(second.type, OlmMessageType::PreKey);

    auto inbound = OlmSession::createInbound(bob, aliceKey(), first);
    EXPECT_TRUE(inbound.session.matchesInbound(aliceKey(), second));
    EXPECT_EQ(inbound.session.decrypt(second), QByteArray("two"));

    const auto carol = OlmAccount::create();
    EXPECT_FALSE(inbound.session.matchesInbound(carol.identityKeys().curve25519, second));
    EXPECT_FALSE(inbound.session.matchesInbound(aliceKey(), {OlmMessageType::PreKey, "not a message"}));
}

TEST_F(OlmPair, OneTimeKeyIsUsedOnlyOnce)
{
    auto aliceSession = aliceToBob();
    const OlmMessage first = aliceSession.encrypt("one");
    OlmSession::createInbound(bob, aliceKey(), first);

    EXPECT_EQ(errorOf([&] { OlmSession::createInbound(bob, aliceKey(), first); }), E2eeErrorCode::BadMessage);
}

// A pre-key message that does not come from the claimed sender, or does not decrypt, starts no session and
// leaves the one-time key for the real sender.
TEST_F(OlmPair, RejectedPreKeyMessageKeepsTheOneTimeKey)
{
    auto aliceSession = aliceToBob();
    const OlmMessage first = aliceSession.encrypt("one");
    const auto carol = OlmAccount::create();

    EXPECT_EQ(errorOf([&] { OlmSession::createInbound(bob, carol.identityKeys().curve25519, first); }),
              E2eeErrorCode::BadMessage);

    OlmMessage tampered = first;
    tampered.body[tampered.body.size() - 5] = tampered.body[tampered.body.size() - 5] == 'A' ? 'B' : 'A';
    EXPECT_NE(errorOf([&] { OlmSession::createInbound(bob, aliceKey(), tampered); }), E2eeErrorCode::Library);

    EXPECT_EQ(errorOf([&] { OlmSession::createInbound(bob, aliceKey(), {OlmMessageType::Normal, first.body}); }),
              E2eeErrorCode::InvalidArgument);

    EXPECT_EQ(OlmSession::createInbound(bob, aliceKey(), first).plaintext, QByteArray("one"));
}

TEST_F(OlmPair, FailedDecryptionLeavesSessionUsable)
{
    auto aliceSession = aliceToBob();
    auto bobSession = OlmSession::createInbound(bob, aliceKey(), aliceSession.encrypt("start")).session;
    aliceSession.decrypt(bobSession.encrypt("ack"));

    const OlmMessage message = aliceSession.encrypt("real");
    OlmMessage altered = message;
    altered.body[altered.body.size() - 3] = altered.body[altered.body.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(errorOf([&] { bobSession.decrypt(altered); }), E2eeErrorCode::BadMac);
    EXPECT_EQ(errorOf([&] { bobSession.decrypt({OlmMessageType::Normal, "%%%"}); }), E2eeErrorCode::BadMessage);

    EXPECT_EQ(bobSession.decrypt(message), QByteArray("real"));
}

TEST_F(OlmPair, SessionToTheFallbackKeyWorks)
{
    bob.generateFallbackKey();
    const QString fallback = bob.unpublishedFallbackKey()->publicKey;
    bob.markKeysAsPublished();

    for (const char* text : {"first", "second"}) {
        auto aliceSession = OlmSession::createOutbound(alice, bob.identityKeys().curve25519, fallback);
        EXPECT_EQ(OlmSession::createInbound(bob, aliceKey(), aliceSession.encrypt(text)).plaintext, QByteArray(text));
    }
}

TEST_F(OlmPair, PickledSessionsContinueTheConversation)
{
    auto aliceSession = aliceToBob();
    auto bobSession = OlmSession::createInbound(bob, aliceKey(), aliceSession.encrypt("start")).session;

    auto aliceRestored = OlmSession::unpickle(aliceSession.pickle(kSessionPickleKey), kSessionPickleKey);
    auto bobRestored = OlmSession::unpickle(bobSession.pickle(kSessionPickleKey), kSessionPickleKey);
    EXPECT_EQ(aliceRestored.sessionId(), aliceSession.sessionId());

    EXPECT_EQ(aliceRestored.decrypt(bobRestored.encrypt("from the store")), QByteArray("from the store"));
    EXPECT_EQ(bobRestored.decrypt(aliceRestored.encrypt("and back")), QByteArray("and back"));

    const QByteArray pickle = bobRestored.pickle(kSessionPickleKey);
    EXPECT_EQ(errorOf([&] { OlmSession::unpickle(pickle, "another key"); }), E2eeErrorCode::BadPickle);
    EXPECT_EQ(errorOf([&] { OlmSession::unpickle("AAAA", kSessionPickleKey); }), E2eeErrorCode::BadPickle);
}

TEST_F(OlmPair, OutboundRefusesMalformedKeys)
{
    const QString good = bob.identityKeys().curve25519;
    for (const auto& [identity, oneTime] : std::vector<std::pair<QString, QString>>{
             {QString(), bobOneTimeKey}, {good, QString()}, {good.left(42), bobOneTimeKey},
             {good, QString(43, QLatin1Char('*'))}})
        EXPECT_EQ(errorOf([&, &identity = identity, &oneTime = oneTime] {
            OlmSession::createOutbound(alice, identity, oneTime);
        }),
            E2eeErrorCode::BadKey);
}
