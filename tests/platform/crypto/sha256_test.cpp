#include "platform/crypto/sha256.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zv::platform::crypto {
namespace {

// FIPS 180 examples.
struct DigestCase
{
    const char* name;
    QByteArray message;
    const char* digest;
};

void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }

class Sha256KnownAnswer : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Sha256KnownAnswer, OneShot)
{
    EXPECT_EQ(sha256(GetParam().message).toHex(), QByteArray(GetParam().digest));
}

TEST_P(Sha256KnownAnswer, IncrementalByteByByte)
{
    Sha256 hash;
    for (const char c : GetParam().message)
        hash.addData(QByteArrayView(&c, 1));
    EXPECT_EQ(hash.result().toHex(), QByteArray(GetParam().digest));
}

INSTANTIATE_TEST_SUITE_P(
    Fips180, Sha256KnownAnswer,
    ::testing::Values(
        DigestCase{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"TwoBlocks448Bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"MillionA", QByteArray(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sha256Incremental, MatchesOneShotForAnyChunkSize)
{
    QByteArray data;
    for (int i = 0; i < 10000; ++i)
        data.append(char(i * 7 + i / 256));
    const QByteArray expected = sha256(data);
    for (qsizetype chunk : {1, 3, 63, 64, 65, 4096, 10000}) {
        Sha256 hash;
        for (qsizetype offset = 0; offset < data.size(); offset += chunk)
            hash.addData(QByteArrayView(data).sliced(offset, std::min(chunk, data.size() - offset)));
        EXPECT_EQ(hash.result(), expected) << chunk;
    }
}

TEST(Sha256Incremental, ResultDoesNotEndTheHash)
{
    Sha256 hash;
    hash.addData("abc");
    EXPECT_EQ(hash.result(), sha256("abc"));
    EXPECT_EQ(hash.result(), sha256("abc"));
    hash.addData("def");
    EXPECT_EQ(hash.result(), sha256("abcdef"));
}

TEST(Sha256Incremental, NothingAddedIsTheEmptyDigest)
{
    EXPECT_EQ(Sha256().result(), sha256(""));
}

// RFC 4231 test cases 1 to 7.
struct MacCase
{
    const char* name;
    QByteArray key;
    QByteArray data;
    const char* mac; // case 5 lists only the first 128 bits
};

void PrintTo(const MacCase& c, std::ostream* os) { *os << c.name; }

class HmacSha256KnownAnswer : public ::testing::TestWithParam<MacCase> {};

TEST_P(HmacSha256KnownAnswer, MatchesRfc4231)
{
    const QByteArray expected(GetParam().mac);
    const QByteArray mac = hmacSha256(GetParam().key, GetParam().data);
    EXPECT_EQ(mac.size(), kSha256Size);
    EXPECT_EQ(mac.toHex().left(expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc4231, HmacSha256KnownAnswer,
    ::testing::Values(
        MacCase{"Case1", QByteArray(20, '\x0b'), "Hi There",
                "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        MacCase{"Case2ShortKey", "Jefe", "what do ya want for nothing?",
                "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        MacCase{"Case3", QByteArray(20, '\xaa'), QByteArray(50, '\xdd'),
                "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        MacCase{"Case4", QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
                QByteArray(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        MacCase{"Case5Truncated", QByteArray(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
        MacCase{"Case6KeyLongerThanBlock", QByteArray(131, '\xaa'),
                "Test Using Larger Than Block-Size Key - Hash Key First",
                "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        MacCase{"Case7KeyAndDataLongerThanBlock", QByteArray(131, '\xaa'),
                "This is a test using a larger than block-size key and a larger than block-size data. The key "
                "needs to be hashed before being used by the HMAC algorithm.",
                "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        // Not in the RFC; the empty key is valid HMAC input (value from Python's hmac module).
        MacCase{"EmptyKeyAndData", "", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv::platform::crypto
