#include "platform/matrix/e2ee/e2ee_error.h"
#include "platform/matrix/e2ee/sas.h"

#include "platform/crypto/base64.h"
#include "platform/crypto/sha256.h"

#include <gtest/gtest.h>

using namespace matrix::e2ee;

namespace {

class SasPair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        alice.setTheirPublicKey(bob.publicKey());
        bob.setTheirPublicKey(alice.publicKey());
    }

    Sas alice;
    Sas bob;
};

const QByteArray kInfo = "MATRIX_KEY_VERIFICATION_SAS|@alice:x|ALICEDEV|akey|@bob:x|BOBDEV|bkey|txn1";

} // namespace

TEST_F(SasPair, BothSidesDeriveTheSameBytes)
{
    EXPECT_NE(alice.publicKey(), bob.publicKey());
    const QByteArray aliceBytes = alice.generateBytes(kInfo, 6);
    EXPECT_EQ(aliceBytes.size(), 6);
    EXPECT_EQ(aliceBytes, bob.generateBytes(kInfo, 6));
    EXPECT_NE(aliceBytes, alice.generateBytes(kInfo + "x", 6));
}

TEST_F(SasPair, BothSidesComputeTheSameMac)
{
    const QByteArray info = "MATRIX_KEY_VERIFICATION_MACinfo";
    EXPECT_EQ(alice.calculateMac("ed25519:DEV", info), bob.calculateMac("ed25519:DEV", info));
    EXPECT_EQ(alice.calculateMacLongKdf("ed25519:DEV", info), bob.calculateMacLongKdf("ed25519:DEV", info));
    EXPECT_NE(alice.calculateMac("ed25519:DEV", info), alice.calculateMac("ed25519:DEW", info));
}

// hkdf-hmac-sha256.v2: the MAC key is the 32 bytes HKDF gives for the info, and the MAC is written in standard
// unpadded base64. The fixed variant is this; the long-KDF variant is not.
TEST_F(SasPair, MacMatchesHkdfHmacSha256V2)
{
    const QByteArray info = "MATRIX_KEY_VERIFICATION_MAC@alice:xALICEDEV@bob:xBOBDEVtxn1KEY_IDS";
    const QByteArray input = "ed25519:ALICEDEV,ed25519:masterkey";
    const QByteArray key = alice.generateBytes(info, 32);
    const QString expected = QString::fromLatin1(
        zv::platform::crypto::encodeUnpaddedBase64(zv::platform::crypto::hmacSha256(key, input)));

    EXPECT_EQ(alice.calculateMac(input, info), expected);
    EXPECT_NE(alice.calculateMacLongKdf(input, info), expected);
}

TEST(Sas, RefusesUseBeforeTheirKeyAndBadKeys)
{
    Sas sas;
    EXPECT_FALSE(sas.hasTheirPublicKey());
    EXPECT_THROW(sas.generateBytes("info", 6), E2eeError);
    EXPECT_THROW(sas.calculateMac("input", "info"), E2eeError);

    for (const QString& bad : {QString(), QStringLiteral("short"), sas.publicKey() + QStringLiteral("AA"),
                               QString(43, QLatin1Char('!'))}) {
        try {
            sas.setTheirPublicKey(bad);
            ADD_FAILURE() << "accepted a malformed key";
        } catch (const E2eeError& error) {
            EXPECT_EQ(error.code(), E2eeErrorCode::BadKey);
        }
    }
    EXPECT_FALSE(sas.hasTheirPublicKey());
}
