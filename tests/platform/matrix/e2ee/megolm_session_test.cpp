#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"

#include "error_code.h"

#include <gtest/gtest.h>

using namespace matrix::e2ee;
using matrix::e2ee::test::errorOf;

namespace {

const QByteArray kPickleKey = "megolm pickle key";

} // namespace

TEST(Megolm, OutboundToInboundRoundTrip)
{
    auto outbound = MegolmOutboundSession::create();
    EXPECT_EQ(outbound.messageIndex(), 0u);
    auto inbound = MegolmInboundSession::fromSessionKey(outbound.sessionKey());
    EXPECT_EQ(inbound.sessionId(), outbound.sessionId());
    EXPECT_EQ(inbound.firstKnownIndex(), 0u);

    for (quint32 i = 0; i < 3; ++i) {
        const QByteArray text = "message " + QByteArray::number(i);
        const QByteArray ciphertext = outbound.encrypt(text);
        EXPECT_FALSE(ciphertext.contains("message"));
        const auto decrypted = inbound.decrypt(ciphertext);
        EXPECT_EQ(decrypted.plaintext, text);
        EXPECT_EQ(decrypted.messageIndex, i);
    }
    EXPECT_EQ(outbound.messageCount(), 3u);
}

TEST(Megolm, KeySharedLaterCannotReadEarlierMessages)
{
    auto outbound = MegolmOutboundSession::create();
    const QByteArray early = outbound.encrypt("before the key was shared");
    auto inbound = MegolmInboundSession::fromSessionKey(outbound.sessionKey());
    EXPECT_EQ(inbound.firstKnownIndex(), 1u);

    EXPECT_EQ(errorOf([&] { inbound.decrypt(early); }), E2eeErrorCode::UnknownMessageIndex);
    EXPECT_EQ(inbound.decrypt(outbound.encrypt("after")).plaintext, QByteArray("after"));
}

TEST(Megolm, ExportAtIndexImportsFromThatIndexOnly)
{
    auto outbound = MegolmOutboundSession::create();
    auto inbound = MegolmInboundSession::fromSessionKey(outbound.sessionKey());
    std::vector<QByteArray> messages;
    for (int i = 0; i < 5; ++i)
        messages.push_back(outbound.encrypt("m" + QByteArray::number(i)));

    const QByteArray exported = inbound.exportAt(2);
    auto imported = MegolmInboundSession::fromExportedKey(exported);
    EXPECT_EQ(imported.sessionId(), outbound.sessionId());
    EXPECT_EQ(imported.firstKnownIndex(), 2u);
    EXPECT_EQ(errorOf([&] { imported.decrypt(messages[1]); }), E2eeErrorCode::UnknownMessageIndex);
    EXPECT_EQ(imported.decrypt(messages[2]).plaintext, QByteArray("m2"));
    EXPECT_EQ(imported.decrypt(messages[4]).messageIndex, 4u);

    EXPECT_EQ(errorOf([&] { imported.exportAt(1); }), E2eeErrorCode::UnknownMessageIndex);
    // A session key is not an export and the reverse: each form is read by its own constructor only.
    EXPECT_EQ(errorOf([&] { MegolmInboundSession::fromSessionKey(exported); }), E2eeErrorCode::BadKey);
    EXPECT_EQ(errorOf([&] { MegolmInboundSession::fromExportedKey("bm90IGEga2V5"); }), E2eeErrorCode::BadKey);
}

TEST(Megolm, RejectsMessagesOfOtherSessionsAndAlteredOnes)
{
    auto outbound = MegolmOutboundSession::create();
    auto inbound = MegolmInboundSession::fromSessionKey(outbound.sessionKey());
    auto other = MegolmOutboundSession::create();

    EXPECT_EQ(errorOf([&] { inbound.decrypt(other.encrypt("x")); }), E2eeErrorCode::BadMac);

    QByteArray altered = outbound.encrypt("genuine");
    altered[altered.size() / 2] = altered[altered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_NE(errorOf([&] { inbound.decrypt(altered); }), E2eeErrorCode::Library);
    EXPECT_EQ(errorOf([&] { inbound.decrypt("***"); }), E2eeErrorCode::BadMessage);

    EXPECT_EQ(inbound.decrypt(outbound.encrypt("still fine")).plaintext, QByteArray("still fine"));
}

TEST(Megolm, PicklesRoundTripAndRefuseWrongKey)
{
    auto outbound = MegolmOutboundSession::create();
    auto inbound = MegolmInboundSession::fromSessionKey(outbound.sessionKey());
    outbound.encrypt("one");
    const QDateTime createdAt = outbound.createdAt();

    auto outboundRestored = MegolmOutboundSession::unpickle(outbound.pickle(kPickleKey), kPickleKey, createdAt);
    auto inboundRestored = MegolmInboundSession::unpickle(inbound.pickle(kPickleKey), kPickleKey);
    EXPECT_EQ(outboundRestored.sessionId(), outbound.sessionId());
    EXPECT_EQ(outboundRestored.messageIndex(), 1u);
    EXPECT_EQ(outboundRestored.createdAt(), createdAt);
    EXPECT_EQ(outboundRestored.sessionKey(), outbound.sessionKey());
    EXPECT_EQ(inboundRestored.decrypt(outboundRestored.encrypt("two")).messageIndex, 1u);

    EXPECT_EQ(errorOf([&] { MegolmOutboundSession::unpickle(outbound.pickle(kPickleKey), "wrong", createdAt); }),
              E2eeErrorCode::BadPickle);
    EXPECT_EQ(errorOf([&] { MegolmInboundSession::unpickle(inbound.pickle(kPickleKey), "wrong"); }),
              E2eeErrorCode::BadPickle);
    EXPECT_EQ(errorOf([&] { MegolmInboundSession::unpickle(inbound.pickle(kPickleKey), {}); }),
              E2eeErrorCode::InvalidArgument);
}
