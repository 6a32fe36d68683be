#include "platform/crypto/aes.h"
#include "platform/crypto/crypto_error.h"
#include "platform/crypto/random.h"

#include <gtest/gtest.h>

#include <ostream>


namespace zv::platform::crypto {
namespace {

// AES-256 test cases 13 to 16 of the GCM paper by McGrew and Viega (96-bit IVs).
struct GcmVector
{
    const char* name;
    const char* key;
    const char* iv;
    const char* plaintext;
    const char* aad;
    const char* ciphertext;
    const char* tag;
};

void PrintTo(const GcmVector& c, std::ostream* os) { *os << c.name; }

constexpr const char* kKey15 = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
constexpr const char* kIv15 = "cafebabefacedbaddecaf888";
constexpr const char* kPlaintext15 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255";
constexpr const char* kCiphertext15 =
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
    "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad";
constexpr const char* kPlaintext16 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
    "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39";
constexpr const char* kAad16 = "feedfacedeadbeeffeedfacedeadbeefabaddad2";
constexpr const char* kCiphertext16 =
    "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
    "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662";
constexpr const char* kTag16 = "76fc6ece0f4e1768cddf8853bb2d551b";

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

class GcmKnownAnswer : public ::testing::TestWithParam<GcmVector> {};

TEST_P(GcmKnownAnswer, SealsToCiphertextFollowedByTag)
{
    const auto& v = GetParam();
    EXPECT_EQ(aes256GcmEncrypt(hex(v.key), hex(v.iv), hex(v.plaintext), hex(v.aad)).toHex(),
              QByteArray(v.ciphertext) + v.tag);
}

TEST_P(GcmKnownAnswer, OpensToPlaintext)
{
    const auto& v = GetParam();
    const auto opened = aes256GcmDecrypt(hex(v.key), hex(v.iv), hex(v.ciphertext) + hex(v.tag), hex(v.aad));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->toHex(), QByteArray(v.plaintext));
}

INSTANTIATE_TEST_SUITE_P(
    McGrewViega, GcmKnownAnswer,
    ::testing::Values(
        GcmVector{"Case13", "0000000000000000000000000000000000000000000000000000000000000000",
                  "000000000000000000000000", "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
        GcmVector{"Case14", "0000000000000000000000000000000000000000000000000000000000000000",
                  "000000000000000000000000", "00000000000000000000000000000000", "",
                  "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
        GcmVector{"Case15", kKey15, kIv15, kPlaintext15, "", kCiphertext15, "b094dac5d93471bdec1a502270e3cc6c"},
        GcmVector{"Case16WithAad", kKey15, kIv15, kPlaintext16, kAad16, kCiphertext16, kTag16}),
    [](const auto& info) { return std::string(info.param.name); });

// Every way of opening case 16 with something other than what was sealed must give nothing.
struct Tampering
{
    const char* name;
    void (*apply)(QByteArray& key, QByteArray& iv, QByteArray& sealed, QByteArray& aad);
};

void PrintTo(const Tampering& c, std::ostream* os) { *os << c.name; }

class GcmTampering : public ::testing::TestWithParam<Tampering> {};

TEST_P(GcmTampering, RejectsWithoutPlaintext)
{
    QByteArray key = hex(kKey15);
    QByteArray iv = hex(kIv15);
    QByteArray sealed = hex(kCiphertext16) + hex(kTag16);
    QByteArray aad = hex(kAad16);
    GetParam().apply(key, iv, sealed, aad);

    EXPECT_EQ(aes256GcmDecrypt(key, iv, sealed, aad), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Case16, GcmTampering,
    ::testing::Values(
        Tampering{"FlippedCiphertextBit", [](auto&, auto&, auto& sealed, auto&) { sealed[0] = char(sealed[0] ^ 0x01); }},
        Tampering{"FlippedLastCiphertextBit",
                  [](auto&, auto&, auto& sealed, auto&) { sealed[59] = char(sealed[59] ^ 0x80); }},
        Tampering{"WrongTag", [](auto&, auto&, auto& sealed, auto&) { sealed[sealed.size() - 1] = char(sealed.back() ^ 0x01); }},
        Tampering{"TruncatedTag", [](auto&, auto&, auto& sealed, auto&) { sealed.chop(1); }},
        Tampering{"ExtraByte", [](auto&, auto&, auto& sealed, auto&) { sealed.append('\0'); }},
        Tampering{"WrongKey", [](auto& key, auto&, auto&, auto&) { key[31] = char(key[31] ^ 0x01); }},
        Tampering{"WrongIv", [](auto&, auto& iv, auto&, auto&) { iv[0] = char(iv[0] ^ 0x01); }},
        Tampering{"WrongAad", [](auto&, auto&, auto&, auto& aad) { aad[5] = char(aad[5] ^ 0x01); }},
        Tampering{"MissingAad", [](auto&, auto&, auto&, auto& aad) { aad.clear(); }},
        Tampering{"TagOnly", [](auto&, auto&, auto& sealed, auto&) { sealed = sealed.last(16); }},
        Tampering{"ShorterThanTag", [](auto&, auto&, auto& sealed, auto&) { sealed = sealed.first(15); }},
        Tampering{"Empty", [](auto&, auto&, auto& sealed, auto&) { sealed.clear(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Gcm, RoundTripsAcrossBlockBoundariesWithRandomKeyAndIv)
{
    const QByteArray key = randomBytes(kAes256KeySize);
    const QByteArray iv = randomBytes(kGcmIvSize);
    for (qsizetype length : {1, 15, 16, 17, 31, 32, 33, 1000, 1 << 20}) {
        const QByteArray plaintext = randomBytes(length);
        const QByteArray sealed = aes256GcmEncrypt(key, iv, plaintext, "context");
        EXPECT_EQ(sealed.size(), length + kGcmTagSize);
        EXPECT_EQ(aes256GcmDecrypt(key, iv, sealed, "context"), plaintext) << length;
    }
}

// Sizes are checked before anything is done: the wrong size is a programming error on either side.
struct SizeCase
{
    const char* name;
    qsizetype keySize;
    qsizetype ivSize;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class GcmSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(GcmSizes, ThrowOnEncryptAndDecrypt)
{
    const QByteArray key(GetParam().keySize, 'k');
    const QByteArray iv(GetParam().ivSize, 'i');
    EXPECT_THROW(aes256GcmEncrypt(key, iv, "data"), CryptoError);
    EXPECT_THROW(aes256GcmDecrypt(key, iv, QByteArray(32, 'x')), CryptoError);
}

INSTANTIATE_TEST_SUITE_P(
    Wrong, GcmSizes,
    ::testing::Values(SizeCase{"EmptyKey", 0, 12}, SizeCase{"Aes128Key", 16, 12}, SizeCase{"Key31", 31, 12},
                      SizeCase{"Key33", 33, 12}, SizeCase{"EmptyIv", 32, 0}, SizeCase{"Iv8", 32, 8},
                      SizeCase{"Iv11", 32, 11}, SizeCase{"Iv16", 32, 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Gcm, SizeErrorDoesNotCarryKeyBytes)
{
    const QByteArray key("SECRETKEYMATERIAL-not-32-bytes");
    try {
        aes256GcmEncrypt(key, QByteArray(kGcmIvSize, '\0'), "data");
        FAIL() << "no CryptoError";
    } catch (const CryptoError& error) {
        const QByteArray message(error.what());
        EXPECT_FALSE(message.contains("SECRET"));
        EXPECT_FALSE(message.contains(key.toHex().left(8)));
        EXPECT_TRUE(message.contains("30")) << message.constData(); // the size it got is what helps
    }
}

// NIST SP 800-38A F.5.5, CTR-AES256.Encrypt.
constexpr const char* kCtrKey = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
constexpr const char* kCtrCounter = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
constexpr const char* kCtrPlaintext =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
constexpr const char* kCtrCiphertext =
    "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
    "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6";

TEST(Ctr, EncryptsKnownAnswer)
{
    EXPECT_EQ(aes256Ctr(hex(kCtrKey), hex(kCtrCounter), hex(kCtrPlaintext)).toHex(), QByteArray(kCtrCiphertext));
}

TEST(Ctr, DecryptsKnownAnswerWithTheSameOperation)
{
    EXPECT_EQ(aes256Ctr(hex(kCtrKey), hex(kCtrCounter), hex(kCtrCiphertext)).toHex(), QByteArray(kCtrPlaintext));
}

TEST(Ctr, PartialBlockIsPrefixOfFullStream)
{
    // The counter block wraps from ...feff to ...ff00 inside the vector, so a prefix also checks that no
    // padding or block buffering happens for lengths that are not a multiple of 16.
    for (qsizetype length : {0, 1, 15, 17, 33, 63}) {
        EXPECT_EQ(aes256Ctr(hex(kCtrKey), hex(kCtrCounter), hex(kCtrPlaintext).left(length)),
                  hex(kCtrCiphertext).left(length))
            << length;
    }
}

TEST(Ctr, RejectsWrongKeyAndIvSizes)
{
    EXPECT_THROW(aes256Ctr(QByteArray(16, 'k'), hex(kCtrCounter), "data"), CryptoError);
    EXPECT_THROW(aes256Ctr(QByteArray(33, 'k'), hex(kCtrCounter), "data"), CryptoError);
    EXPECT_THROW(aes256Ctr(hex(kCtrKey), QByteArray(12, 'i'), "data"), CryptoError);
    EXPECT_THROW(aes256Ctr(hex(kCtrKey), QByteArray(), "data"), CryptoError);
}

} // namespace
} // namespace zv::platform::crypto
