#include "core/ui_logic/avatar_rules.h"

#include "tests/core/ui_logic/test_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zv::AvatarRules;

namespace {

const QString kHomeserver = u"https://hs.example"_s;
const QString kToken = u"syt_secret"_s;

struct HeaderCase
{
    const char* name;
    const char* url;
    bool authorised;
};

void PrintTo(const HeaderCase& c, std::ostream* out)
{
    *out << c.name;
}

class AuthHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(AuthHeaders, GoOnlyToTheHomeserversOwnMediaPaths)
{
    const auto headers = AvatarRules::authHeadersFor(QString::fromUtf8(GetParam().url), kHomeserver, kToken);
    ASSERT_EQ(headers.has_value(), GetParam().authorised);
    if (headers) {
        EXPECT_EQ(headers->value("Authorization"), QByteArray("Bearer syt_secret"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Origins, AuthHeaders,
    ::testing::Values(
        HeaderCase{"LegacyDownload", "https://hs.example/_matrix/media/r0/download/hs.example/abc", true},
        HeaderCase{"V3Thumbnail", "https://hs.example/_matrix/media/v3/thumbnail/other.org/abc?width=32", true},
        HeaderCase{"AuthenticatedThumbnail", "https://hs.example/_matrix/client/v1/media/thumbnail/hs.example/abc", true},
        HeaderCase{"ExplicitDefaultPort", "https://hs.example:443/_matrix/client/v1/media/download/s/m", true},
        HeaderCase{"HostInOtherCase", "https://HS.Example/_matrix/media/v3/download/s/m", true},
        HeaderCase{"ForeignHost", "https://other.org/_matrix/media/v3/download/s/m", false},
        HeaderCase{"LookAlikeSuffix", "https://hs.example.evil.org/_matrix/media/v3/download/s/m", false},
        HeaderCase{"LookAlikeUserInfo", "https://hs.example@evil.org/_matrix/media/v3/download/s/m", false},
        HeaderCase{"UserInfoOnOwnHost", "https://user@hs.example/_matrix/media/v3/download/s/m", false},
        HeaderCase{"HomeserverInPath", "https://evil.org/https://hs.example/_matrix/media/v3/download/s/m", false},
        HeaderCase{"OtherPort", "https://hs.example:8448/_matrix/client/v1/media/thumbnail/s/m", false},
        HeaderCase{"PlainHttp", "http://hs.example/_matrix/media/v3/download/s/m", false},
        HeaderCase{"MediaIdDotDot", "https://hs.example/_matrix/client/v1/media/thumbnail/s/..", false},
        HeaderCase{"EncodedDotDot", "https://hs.example/_matrix/media/v3/download/s/%2E%2E", false},
        HeaderCase{"EncodedSlash", "https://hs.example/_matrix/media/v3/download/s/a%2Fb", false},
        HeaderCase{"EncodedBackslash", "https://hs.example/_matrix/media/v3/download/s/a%5Cb", false},
        HeaderCase{"EmptyServerName", "https://hs.example/_matrix/media/v3/download//m", false},
        HeaderCase{"ExtraSegment", "https://hs.example/_matrix/media/v3/download/s/m/file.png", false},
        HeaderCase{"OtherEndpoint", "https://hs.example/_matrix/client/v3/account/whoami", false},
        HeaderCase{"UnknownVersion", "https://hs.example/_matrix/media/v1/download/s/m", false},
        HeaderCase{"MxcUri", "mxc://hs.example/abc", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AuthHeadersWithoutSession, NeedHomeserverAndToken)
{
    const QString url = u"https://hs.example/_matrix/media/v3/download/s/m"_s;
    EXPECT_FALSE(AvatarRules::authHeadersFor(url, std::nullopt, kToken));
    EXPECT_FALSE(AvatarRules::authHeadersFor(url, kHomeserver, std::nullopt));
    EXPECT_FALSE(AvatarRules::authHeadersFor(url, kHomeserver, u""_s));
    // An http homeserver never matches an https URL, and the reverse.
    EXPECT_FALSE(AvatarRules::authHeadersFor(url, u"http://hs.example"_s, kToken));
    EXPECT_TRUE(AvatarRules::authHeadersFor(u"http://hs.example:8008/_matrix/media/v3/download/s/m"_s,
                                            u"http://hs.example:8008/"_s, kToken));
}

struct ResolveCase
{
    const char* name;
    std::optional<const char*> url;
    bool ready;
    std::optional<const char*> expected;
};

void PrintTo(const ResolveCase& c, std::ostream* out)
{
    *out << c.name;
}

class ResolveAvatarUrl : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveAvatarUrl, PicksTheDownloadUrl)
{
    const auto& c = GetParam();
    const auto url = c.url ? std::optional<QString>(QString::fromUtf8(*c.url)) : std::nullopt;
    const auto homeserver = c.ready ? std::optional<QUrl>(QUrl(kHomeserver)) : std::nullopt;
    const auto resolved = AvatarRules::resolveAvatarUrl(url, homeserver);
    ASSERT_EQ(resolved.has_value(), c.expected.has_value());
    if (resolved) {
        EXPECT_EQ(*resolved, QString::fromUtf8(*c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ResolveAvatarUrl,
    ::testing::Values(
        ResolveCase{"Missing", std::nullopt, true, std::nullopt},
        ResolveCase{"Blank", "   ", true, std::nullopt},
        ResolveCase{"MxcWithSession", "mxc://media.org/abc123", true,
                    "https://hs.example/_matrix/client/v1/media/download/media.org/abc123"},
        ResolveCase{"MxcWithPort", " mxc://media.org:8448/abc ", true,
                    "https://hs.example/_matrix/client/v1/media/download/media.org:8448/abc"},
        ResolveCase{"MxcWithoutSession", "mxc://media.org/abc123", false,
                    "https://media.org/_matrix/media/r0/download/media.org/abc123"},
        ResolveCase{"WebUrlUnchanged", "https://cdn.example/a.png", true, "https://cdn.example/a.png"},
        ResolveCase{"LegacyOnOwnServer", "https://hs.example/_matrix/media/v3/download/hs.example/m1", true,
                    "https://hs.example/_matrix/client/v1/media/download/hs.example/m1"},
        ResolveCase{"LegacyThumbnailKept", "https://hs.example/_matrix/media/v3/thumbnail/hs.example/m1", true,
                    "https://hs.example/_matrix/media/v3/thumbnail/hs.example/m1"},
        ResolveCase{"LegacyOnOtherServer", "https://other.org/_matrix/media/v3/download/other.org/m1", true,
                    "https://other.org/_matrix/media/v3/download/other.org/m1"},
        ResolveCase{"LegacyWithoutSession", "https://hs.example/_matrix/media/v3/download/hs.example/m1", false,
                    "https://hs.example/_matrix/media/v3/download/hs.example/m1"},
        ResolveCase{"OtherScheme", "ftp://x.org/a.png", true, "ftp://x.org/a.png"},
        ResolveCase{"BrokenMxc", "mxc://", true, "mxc://"}),
    [](const auto& info) { return std::string(info.param.name); });

struct InitialsCase
{
    const char* name;
    const char* expected;
};

void PrintTo(const InitialsCase& c, std::ostream* out)
{
    *out << c.name;
}

class Initials : public ::testing::TestWithParam<InitialsCase> {};

TEST_P(Initials, FollowTheWords)
{
    EXPECT_EQ(AvatarRules::initials(QString::fromUtf8(GetParam().name)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Names, Initials,
                         ::testing::Values(InitialsCase{"   ", "?"}, InitialsCase{"", "?"}, InitialsCase{"an", "AN"},
                                           InitialsCase{"minh", "MI"}, InitialsCase{"x", "X"},
                                           InitialsCase{"Nguyễn Văn An", "NA"}, InitialsCase{" lan   anh ", "LA"},
                                           InitialsCase{"đức", "ĐỨ"}, InitialsCase{"😀 Lan", "😀L"},
                                           InitialsCase{"a😀b", "A😀"}));

TEST(PlaceholderColor, SumsCodeUnitsModuloTen)
{
    EXPECT_EQ(AvatarRules::colorIndex(u"AB"_s), 1); // (65 + 66) % 10
    EXPECT_EQ(AvatarRules::placeholderColor(u"AB"_s), QColor::fromRgba(0xFF8B5CF6));
    EXPECT_EQ(AvatarRules::colorIndex(u""_s), 0);
    EXPECT_EQ(AvatarRules::colorIndex(u"Đ"_s), 0x0110 % 10);
}

TEST(DecodeSize, LimitsTheShorterSide)
{
    EXPECT_EQ(AvatarRules::decodeSize(40, 2.0), 80);
    EXPECT_EQ(AvatarRules::decodeSize(14, 1.25), 18);
    EXPECT_EQ(AvatarRules::decodeSize(0, 1.0), 1);
    EXPECT_EQ(AvatarRules::targetSize(QSize(1000, 500), 80), QSize(160, 80));
    EXPECT_EQ(AvatarRules::targetSize(QSize(500, 1000), 80), QSize(80, 160));
    EXPECT_EQ(AvatarRules::targetSize(QSize(40, 40), 80), QSize(40, 40)); // never upscaled
}

} // namespace
