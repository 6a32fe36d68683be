#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/pk.h"

#include "ed25519_check.h"
#include "error_code.h"

#include "platform/crypto/random.h"

#include <gtest/gtest.h>

using namespace matrix::e2ee;

using matrix::e2ee::test::errorOf;

TEST(PkDecryption, OpensWhatWasSealedToItsKey)
{
    auto decryption = PkDecryption::generate();
    PkEncryption encryption(decryption.publicKey());
    const QByteArray plaintext = R"({"algorithm":"m.megolm.v1.aes-sha2","session_key":"abc"})";

    const PkMessage sealed = encryption.encrypt(plaintext);

    EXPECT_FALSE(sealed.ciphertext.isEmpty());
    EXPECT_FALSE(sealed.ciphertext.contains(QStringLiteral("session_key")));
    EXPECT_EQ(decryption.decrypt(sealed), plaintext);
}

TEST(PkDecryption, RejectsMessageForAnotherKeyOrAltered)
{
    auto decryption = PkDecryption::generate();
    auto other = PkDecryption::generate();
    PkEncryption encryption(decryption.publicKey());
    const PkMessage sealed = encryption.encrypt("secret room key");

    EXPECT_EQ(errorOf([&] { other.decrypt(sealed); }), E2eeErrorCode::BadMac);

    // The MAC covers no data (a quirk every implementation shares): an altered ciphertext is caught by the
    // padding check most of the time, and otherwise decrypts to garbage. It never gives back the sealed text.
    PkMessage altered = sealed;
    altered.ciphertext[0] = altered.ciphertext[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    try {
        EXPECT_NE(decryption.decrypt(altered), QByteArray("secret room key"));
    } catch (const E2eeError& error) {
        EXPECT_EQ(error.code(), E2eeErrorCode::BadMac);
    }

    PkMessage badBase64 = sealed;
    badBase64.mac = QStringLiteral("!!not base64!!");
    EXPECT_NE(errorOf([&] { decryption.decrypt(badBase64); }), E2eeErrorCode::Library);
}

TEST(PkDecryption, RefusesCiphertextThatIsNotWholeBlocksBeforeTheLibrarySeesIt)
{
    auto decryption = PkDecryption::generate();
    PkEncryption encryption(decryption.publicKey());
    const PkMessage sealed = encryption.encrypt("a room key that spans more than one block of ciphertext");

    // Unpadded base64 lengths: 0 (nothing), 1 and 5 (never valid), 21 (15 bytes), 23 (17 bytes), 30 (23 bytes).
    for (const int length : {0, 1, 5, 21, 23, 30}) {
        PkMessage cut = sealed;
        cut.ciphertext = sealed.ciphertext.left(length);
        EXPECT_EQ(errorOf([&] { decryption.decrypt(cut); }), E2eeErrorCode::BadMessage) << "length " << length;
    }
    // 22 characters decode to exactly one block: that reaches the library, whose MAC check refuses it.
    PkMessage oneBlock = sealed;
    oneBlock.ciphertext = sealed.ciphertext.left(22);
    EXPECT_EQ(errorOf([&] { decryption.decrypt(oneBlock); }), E2eeErrorCode::BadMac);
}

TEST(PkDecryption, SamePrivateKeyGivesSameKeyPair)
{
    const auto original = PkDecryption::generate();
    const QByteArray privateKey = original.privateKey();
    ASSERT_EQ(privateKey.size(), PkDecryption::privateKeyLength());

    auto restored = PkDecryption::fromPrivateKey(privateKey);

    EXPECT_EQ(restored.publicKey(), original.publicKey());
    EXPECT_EQ(restored.decrypt(PkEncryption(original.publicKey()).encrypt("x")), QByteArray("x"));
    EXPECT_EQ(errorOf([] { PkDecryption::fromPrivateKey(QByteArray(31, 'k')); }), E2eeErrorCode::InvalidArgument);
}

TEST(PkDecryption, PickleRoundTripsAndRefusesWrongKey)
{
    const auto original = PkDecryption::generate();
    const QByteArray pickleKey = zv::platform::crypto::randomBytes(32);
    const QByteArray pickle = original.pickle(pickleKey);
    EXPECT_FALSE(pickle.contains(original.privateKey().toBase64()));

    auto restored = PkDecryption::unpickle(pickle, pickleKey);
    EXPECT_EQ(restored.publicKey(), original.publicKey());
    EXPECT_EQ(restored.privateKey(), original.privateKey());

    EXPECT_EQ(errorOf([&] { PkDecryption::unpickle(pickle, QByteArray(32, 'w')); }), E2eeErrorCode::BadPickle);
    EXPECT_EQ(errorOf([&] { PkDecryption::unpickle("garbage", pickleKey); }), E2eeErrorCode::BadPickle);
    EXPECT_EQ(errorOf([&] { original.pickle({}); }), E2eeErrorCode::InvalidArgument);
}

TEST(PkEncryption, RefusesKeyThatIsNotCurve25519)
{
    for (const QString& bad : {QString(), QStringLiteral("short"), QString(43, QLatin1Char('!'))})
        EXPECT_EQ(errorOf([&] { PkEncryption encryption(bad); }), E2eeErrorCode::BadKey) << bad.toStdString();
}

TEST(PkSigning, SeedDeterminesKeyAndSignaturesVerifyWithOpenSsl)
{
    auto signing = PkSigning::generate();
    const QByteArray seed = signing.seed();
    ASSERT_EQ(seed.size(), PkSigning::seedLength());
    auto again = PkSigning::fromSeed(seed);
    EXPECT_EQ(again.publicKey(), signing.publicKey());

    const QByteArray message = R"({"keys":{"ed25519:abc":"abc"},"usage":["master"],"user_id":"@a:b"})";
    const QString signature = signing.sign(message);

    EXPECT_TRUE(test::ed25519Verifies(signing.publicKey(), message, signature));
    EXPECT_FALSE(test::ed25519Verifies(signing.publicKey(), QByteArray(message).replace("master", "mastex"), signature));
    EXPECT_FALSE(test::ed25519Verifies(PkSigning::generate().publicKey(), message, signature));
    EXPECT_EQ(errorOf([] { PkSigning::fromSeed(QByteArray(16, 's')); }), E2eeErrorCode::InvalidArgument);
}
