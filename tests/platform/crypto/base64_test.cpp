#include "platform/crypto/base64.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace zv::platform::crypto {
namespace {

// RFC 4648 section 10, plus bytes that reach the two alphabet-specific symbols.
struct FormsCase
{
    const char* name;
    QByteArray data;
    const char* padded;
    const char* unpadded;
    const char* url;
    const char* urlPadded;
};

void PrintTo(const FormsCase& c, std::ostream* os) { *os << c.name; }

class Base64Forms : public ::testing::TestWithParam<FormsCase> {};

TEST_P(Base64Forms, EncodesEachForm)
{
    const auto& c = GetParam();
    EXPECT_EQ(encodeBase64(c.data), QByteArray(c.padded));
    EXPECT_EQ(encodeUnpaddedBase64(c.data), QByteArray(c.unpadded));
    EXPECT_EQ(encodeBase64Url(c.data), QByteArray(c.url));
    EXPECT_EQ(encodeBase64UrlPadded(c.data), QByteArray(c.urlPadded));
}

TEST_P(Base64Forms, DecodesEachForm)
{
    const auto& c = GetParam();
    EXPECT_EQ(decodeBase64(c.padded), c.data);
    EXPECT_EQ(decodeUnpaddedBase64(c.unpadded), c.data);
    EXPECT_EQ(decodeUnpaddedBase64(c.padded), c.data);
    EXPECT_EQ(decodeBase64Url(c.url), c.data);
    EXPECT_EQ(decodeBase64Url(c.urlPadded), c.data);
    EXPECT_EQ(decodeBase64UrlPadded(c.urlPadded), c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc4648, Base64Forms,
    ::testing::Values(FormsCase{"Empty", "", "", "", "", ""},
                      FormsCase{"F", "f", "Zg==", "Zg", "Zg", "Zg=="},
                      FormsCase{"Fo", "fo", "Zm8=", "Zm8", "Zm8", "Zm8="},
                      FormsCase{"Foo", "foo", "Zm9v", "Zm9v", "Zm9v", "Zm9v"},
                      FormsCase{"Foob", "foob", "Zm9vYg==", "Zm9vYg", "Zm9vYg", "Zm9vYg=="},
                      FormsCase{"Fooba", "fooba", "Zm9vYmE=", "Zm9vYmE", "Zm9vYmE", "Zm9vYmE="},
                      FormsCase{"Foobar", "foobar", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy"},
                      FormsCase{"Symbols6263", "\xfb\xff\xbf", "+/+/", "+/+/", "-_-_", "-_-_"},
                      FormsCase{"OneFF", "\xff", "/w==", "/w", "_w", "_w=="},
                      FormsCase{"Zeros", QByteArray(2, '\0'), "AAA=", "AAA", "AAA", "AAA="}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base64, EveryLengthRoundTripsAndMatchesQt)
{
    QByteArray data;
    for (int length = 0; length <= 300; ++length) {
        const QByteArray padded = encodeBase64(data);
        const QByteArray url = encodeBase64Url(data);
        EXPECT_EQ(padded, data.toBase64()) << length;
        EXPECT_EQ(encodeUnpaddedBase64(data), data.toBase64(QByteArray::OmitTrailingEquals)) << length;
        EXPECT_EQ(url, data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) << length;
        EXPECT_EQ(encodeBase64UrlPadded(data), data.toBase64(QByteArray::Base64UrlEncoding)) << length;

        EXPECT_EQ(decodeBase64(padded), data) << length;
        EXPECT_EQ(decodeUnpaddedBase64(encodeUnpaddedBase64(data)), data) << length;
        EXPECT_EQ(decodeBase64Url(url), data) << length;
        EXPECT_EQ(decodeBase64UrlPadded(encodeBase64UrlPadded(data)), data) << length;

        data.append(char(length * 151 + 7)); // walks through all 256 byte values
    }
}

// Which decoders accept a text. Rejections are the strict rules; acceptances keep the table honest.
enum Decoder { Padded = 1, Unpadded = 2, Url = 4, UrlPadded = 8, All = 15 };

struct StrictCase
{
    const char* name;
    QByteArray text;
    int rejectedBy;
    QByteArray decoded; // when accepted
};

void PrintTo(const StrictCase& c, std::ostream* os) { *os << c.name; }

class Base64Strict : public ::testing::TestWithParam<StrictCase> {};

TEST_P(Base64Strict, AcceptsOrRejects)
{
    const auto& c = GetParam();
    const std::pair<Decoder, std::function<std::optional<QByteArray>(QByteArrayView)>> decoders[] = {
        {Padded, decodeBase64}, {Unpadded, decodeUnpaddedBase64}, {Url, decodeBase64Url},
        {UrlPadded, decodeBase64UrlPadded}};
    for (const auto& [bit, decode] : decoders) {
        if (c.rejectedBy & bit)
            EXPECT_EQ(decode(c.text), std::nullopt) << "decoder " << bit;
        else
            EXPECT_EQ(decode(c.text), c.decoded) << "decoder " << bit;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Base64Strict,
    ::testing::Values(
        StrictCase{"MissingPadding", "Zg", Padded | UrlPadded, "f"},
        StrictCase{"MissingPaddingOfTwoBytes", "Zm9vYmE", Padded | UrlPadded, "fooba"},
        StrictCase{"StandardSymbols", "+/+/", Url | UrlPadded, "\xfb\xff\xbf"},
        StrictCase{"UrlSymbols", "-_-_", Padded | Unpadded, "\xfb\xff\xbf"},
        StrictCase{"UrlSymbolUnpadded", "_w", Padded | Unpadded | UrlPadded, "\xff"},
        StrictCase{"PartialPadding", "Zg=", All, {}},
        StrictCase{"ThreePaddingCharacters", "Z===", All, {}},
        StrictCase{"OnlyPadding", "====", All, {}},
        StrictCase{"LonePaddingCharacter", "=", All, {}},
        StrictCase{"TooMuchPaddingAfterFullGroup", "Zm9v==", All, {}},
        StrictCase{"PaddingAfterFullGroupOfFour", "Zm9v====", All, {}},
        StrictCase{"PaddingInTheMiddle", "Zg==Zg==", All, {}},
        StrictCase{"PaddingInsideGroup", "Z=g=", All, {}},
        StrictCase{"OneCharacterLeftOver", "Z", All, {}},
        StrictCase{"OneCharacterLeftOverAfterGroup", "Zm9vY", All, {}},
        StrictCase{"NonZeroTrailingBitsOneByte", "Zh", All, {}},
        StrictCase{"NonZeroTrailingBitsOneBytePadded", "Zh==", All, {}},
        StrictCase{"NonZeroTrailingBitsTwoBytes", "Zm9=", All, {}},
        StrictCase{"TrailingNewline", "Zm9v\n", All, {}},
        StrictCase{"TrailingCrLf", "Zm9v\r\n", All, {}},
        StrictCase{"LeadingSpace", " Zm9v", All, {}},
        StrictCase{"InnerSpace", "Zm 9v", All, {}},
        StrictCase{"InnerTab", "Zm\t9vYg==", All, {}},
        StrictCase{"LineBreakBetweenGroups", "Zm9v\nYmFy", All, {}},
        StrictCase{"OtherCharacter", "Zm9*", All, {}},
        StrictCase{"EmbeddedNul", QByteArray("Zm\0v", 4), All, {}},
        StrictCase{"NonAscii", "Zm9\xc3", All, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv::platform::crypto
