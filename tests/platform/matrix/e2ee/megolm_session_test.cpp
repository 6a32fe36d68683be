#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/megolm_inbound_session.h"
#include "platform/matrix/e2ee/megolm_outbound_session.h"
#include "platform/matrix/e2ee/megolm_ratchet.h"
#include "platform/matrix/e2ee/signing.h"
#include "platform/crypto/base64.h"

#include "error_code.h"

#include <gtest/gtest.h>

using namespace matrix::e2ee;
using matrix::e2ee::test::errorOf;

namespace {

const QByteArray kMegolmPickleKey = "megolm pickle key";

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

    auto outboundRestored = MegolmOutboundSession::unpickle(outbound.pickle(kMegolmPickleKey), kMegolmPickleKey, createdAt);
    auto inboundRestored = MegolmInboundSession::unpickle(inbound.pickle(kMegolmPickleKey), kMegolmPickleKey);
    EXPECT_EQ(outboundRestored.sessionId(), outbound.sessionId());
    EXPECT_EQ(outboundRestored.messageIndex(), 1u);
    EXPECT_EQ(outboundRestored.createdAt(), createdAt);
    EXPECT_EQ(outboundRestored.sessionKey(), outbound.sessionKey());
    EXPECT_EQ(inboundRestored.decrypt(outboundRestored.encrypt("two")).messageIndex, 1u);

    EXPECT_EQ(errorOf([&] { MegolmOutboundSession::unpickle(outbound.pickle(kMegolmPickleKey), "wrong", createdAt); }),
              E2eeErrorCode::BadPickle);
    EXPECT_EQ(errorOf([&] { MegolmInboundSession::unpickle(inbound.pickle(kMegolmPickleKey), "wrong"); }),
              E2eeErrorCode::BadPickle);
    EXPECT_EQ(errorOf([&] { MegolmInboundSession::unpickle(inbound.pickle(kMegolmPickleKey), {}); }),
              E2eeErrorCode::InvalidArgument);
}

struct AdvanceCase {
    quint32 from;
    quint32 to;
};

class MegolmRatchetAdvance : public ::testing::TestWithParam<AdvanceCase> {};

// Our copy of the ratchet must land exactly where libolm's export puts it, across every byte boundary of the
// index (a part rolling over rebuilds the lower parts).
TEST_P(MegolmRatchetAdvance, LandsWhereTheSessionsExportIs)
{
    const auto [from, to] = GetParam();
    auto outbound = MegolmOutboundSession::create();
    const auto inbound = MegolmInboundSession::fromSessionKey(outbound.sessionKey());
    auto start = readMegolmExportedKey(inbound.exportAt(from));
    const auto target = readMegolmExportedKey(inbound.exportAt(to));
    ASSERT_TRUE(start && target);
    EXPECT_EQ(start->ratchet.counter(), from);
    EXPECT_EQ(start->signingKey, target->signingKey);
    start->ratchet.advanceTo(to);
    EXPECT_EQ(start->ratchet.counter(), to);
    EXPECT_EQ(start->ratchet.data(), target->ratchet.data());
}

INSTANTIATE_TEST_SUITE_P(Table, MegolmRatchetAdvance,
                         ::testing::Values(AdvanceCase{0, 0}, AdvanceCase{0, 1}, AdvanceCase{0, 255},
                                           AdvanceCase{0, 256}, AdvanceCase{255, 256}, AdvanceCase{1, 257},
                                           AdvanceCase{0, 65535}, AdvanceCase{0, 65536}, AdvanceCase{300, 70000},
                                           AdvanceCase{65535, (1u << 24) + 65537}, AdvanceCase{5, (3u << 24) + 7}));

TEST(Megolm, MessagesInAnyOrderDecryptToWhatWasSent)
{
    auto outbound = MegolmOutboundSession::create();
    auto inbound = MegolmInboundSession::fromSessionKey(outbound.sessionKey());
    std::vector<QByteArray> messages;
    for (int i = 0; i < 300; ++i)
        messages.push_back(outbound.encrypt("message " + QByteArray::number(i)));
    // Onward, back to the start, into the middle, past a byte boundary of the index, and the same one twice.
    for (const int i : {0, 1, 299, 0, 150, 255, 256, 257, 2, 298, 298}) {
        const auto decrypted = inbound.decrypt(messages[i]);
        EXPECT_EQ(decrypted.plaintext, "message " + QByteArray::number(i));
        EXPECT_EQ(decrypted.messageIndex, quint32(i));
    }
    // The pieces on their own: the signature covers the MAC, the MAC covers the fields, and a changed MAC byte
    // opens nothing.
    const auto raw = zv::platform::crypto::decodeUnpaddedBase64(messages[257]);
    ASSERT_TRUE(raw);
    const auto parts = readMegolmMessage(*raw);
    const auto key = readMegolmExportedKey(inbound.exportAt(257));
    ASSERT_TRUE(parts && key);
    EXPECT_EQ(parts->messageIndex, 257u);
    EXPECT_TRUE(verifyEd25519(key->signingKey, parts->signedPart, parts->signature));
    EXPECT_EQ(openMegolmMessage(*parts, key->ratchet), QByteArray("message 257"));
    QByteArray changed = *raw;
    changed[parts->macedPart.size()] = char(changed[parts->macedPart.size()] ^ 1);
    const auto changedParts = readMegolmMessage(changed);
    ASSERT_TRUE(changedParts);
    EXPECT_FALSE(openMegolmMessage(*changedParts, key->ratchet));
    EXPECT_FALSE(verifyEd25519(key->signingKey, changedParts->signedPart, changedParts->signature));

    // A session imported from a later index reads on from there, and a restored one picks up where it was.
    auto imported = MegolmInboundSession::fromExportedKey(inbound.exportAt(200));
    EXPECT_EQ(imported.decrypt(messages[299]).messageIndex, 299u);
    EXPECT_EQ(imported.decrypt(messages[200]).plaintext, QByteArray("message 200"));
    EXPECT_EQ(errorOf([&] { imported.decrypt(messages[199]); }), E2eeErrorCode::UnknownMessageIndex);
    auto restored = MegolmInboundSession::unpickle(imported.pickle(kMegolmPickleKey), kMegolmPickleKey);
    EXPECT_EQ(restored.decrypt(messages[250]).plaintext, QByteArray("message 250"));
}
