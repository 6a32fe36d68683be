#include "platform/crypto/crypto_error.h"
#include "platform/crypto/kdf.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zv::platform::crypto {
namespace {

QByteArray byteRange(int first, int last)
{
    QByteArray bytes;
    for (int value = first; value <= last; ++value)
        bytes.append(char(value));
    return bytes;
}

// RFC 5869 appendix A, test cases 1 to 3 (SHA-256).
struct HkdfCase
{
    const char* name;
    QByteArray ikm;
    QByteArray salt;
    QByteArray info;
    qsizetype length;
    const char* okm;
};

void PrintTo(const HkdfCase& c, std::ostream* os) { *os << c.name; }

class HkdfKnownAnswer : public ::testing::TestWithParam<HkdfCase> {};

TEST_P(HkdfKnownAnswer, MatchesRfc5869)
{
    const auto& c = GetParam();
    EXPECT_EQ(hkdfSha256(c.ikm, c.salt, c.info, c.length).toHex(), QByteArray(c.okm));
}

INSTANTIATE_TEST_SUITE_P(
    Rfc5869, HkdfKnownAnswer,
    ::testing::Values(
        HkdfCase{"Case1", QByteArray(22, '\x0b'), byteRange(0x00, 0x0c), byteRange(0xf0, 0xf9), 42,
                 "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        HkdfCase{"Case2LongInputs", byteRange(0x00, 0x4f), byteRange(0x60, 0xaf), byteRange(0xb0, 0xff), 82,
                 "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09"
                 "da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        HkdfCase{"Case3EmptySaltAndInfo", QByteArray(22, '\x0b'), QByteArray(), QByteArray(), 42,
                 "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Hkdf, EmptySaltEqualsHashLengthOfZeros)
{
    const QByteArray ikm(22, '\x0b');
    EXPECT_EQ(hkdfSha256(ikm, QByteArray(), "info", 64), hkdfSha256(ikm, QByteArray(32, '\0'), "info", 64));
}

TEST(Hkdf, ShorterOutputIsPrefixOfLonger)
{
    const QByteArray ikm(22, '\x0b');
    const QByteArray full = hkdfSha256(ikm, "salt", "info", kHkdfSha256MaxLength);
    EXPECT_EQ(full.size(), kHkdfSha256MaxLength);
    EXPECT_EQ(hkdfSha256(ikm, "salt", "info", 1), full.left(1));
    EXPECT_EQ(hkdfSha256(ikm, "salt", "info", 33), full.left(33));
}

TEST(Hkdf, RejectsLengthsOutsideTheConstruction)
{
    const QByteArray ikm(22, '\x0b');
    EXPECT_THROW(hkdfSha256(ikm, "salt", "info", 0), CryptoError);
    EXPECT_THROW(hkdfSha256(ikm, "salt", "info", -1), CryptoError);
    EXPECT_THROW(hkdfSha256(ikm, "salt", "info", kHkdfSha256MaxLength + 1), CryptoError);
}

struct Pbkdf2Case
{
    const char* name;
    QByteArray (*derive)(QByteArrayView, QByteArrayView, int, qsizetype);
    QByteArray password;
    QByteArray salt;
    int iterations;
    const char* key;
};

void PrintTo(const Pbkdf2Case& c, std::ostream* os) { *os << c.name; }

class Pbkdf2KnownAnswer : public ::testing::TestWithParam<Pbkdf2Case> {};

TEST_P(Pbkdf2KnownAnswer, DerivesPublishedKey)
{
    const auto& c = GetParam();
    const QByteArray expected = QByteArray::fromHex(c.key);
    EXPECT_EQ(c.derive(c.password, c.salt, c.iterations, expected.size()).toHex(), QByteArray(c.key));
}

INSTANTIATE_TEST_SUITE_P(
    Published, Pbkdf2KnownAnswer,
    ::testing::Values(
        // RFC 7914 section 11.
        Pbkdf2Case{"Sha256Rfc7914One", &pbkdf2HmacSha256, "passwd", "salt", 1,
                   "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                   "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        Pbkdf2Case{"Sha256Rfc7914Eighty", &pbkdf2HmacSha256, "Password", "NaCl", 80000,
                   "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                   "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
        // The widely published SHA-512 counterparts of the RFC 6070 inputs.
        Pbkdf2Case{"Sha512One", &pbkdf2HmacSha512, "password", "salt", 1,
                   "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252"
                   "c02d470a285a0501bad999bfe943c08f050235d7d68b1da55e63f73b60a57fce"},
        Pbkdf2Case{"Sha512Iterated", &pbkdf2HmacSha512, "password", "salt", 4096,
                   "d197b1b33db0143e018b12f3d1d1479e6cdebdcc97c5c0f87f6902e072f457b5"
                   "143f30602641b3d55cd335988cb36b84376060ecd532e039b742a239434af2d5"},
        Pbkdf2Case{"Sha512LongInputs", &pbkdf2HmacSha512, "passwordPASSWORDpassword",
                   "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
                   "8c0511f4c6e597c6ac6315d8f0362e225f3c501495ba23b868c005174dc4ee71"
                   "115b59f9e60cd9532fa33e0f75aefe30225c583a186cd82bd4daea9724a3d3b8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pbkdf2, RejectsNonPositiveIterationsAndLengths)
{
    for (auto derive : {&pbkdf2HmacSha256, &pbkdf2HmacSha512}) {
        EXPECT_THROW(derive("password", "salt", 0, 32), CryptoError);
        EXPECT_THROW(derive("password", "salt", -5, 32), CryptoError);
        EXPECT_THROW(derive("password", "salt", 1, 0), CryptoError);
        EXPECT_THROW(derive("password", "salt", 1, -1), CryptoError);
    }
}

} // namespace
} // namespace zv::platform::crypto
