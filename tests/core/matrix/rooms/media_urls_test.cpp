// Download addresses of content URIs, and that crafted URIs never become one.
#include "core/matrix/rooms/media_urls.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

struct UrlCase
{
    const char* name;
    const char* value;
    const char* homeserver;
    const char* expected; // null: none
};

void PrintTo(const UrlCase& c, std::ostream* os)
{
    *os << c.name;
}

std::optional<QString> expectedOf(const char* text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

class MxcToHttpUrl : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P(MxcToHttpUrl, GivesTheR0DownloadAddressOfValidUrisOnly)
{
    const UrlCase& c = GetParam();
    EXPECT_EQ(mxcToHttpUrl(QString::fromUtf8(c.value), QString::fromUtf8(c.homeserver)), expectedOf(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, MxcToHttpUrl,
    ::testing::Values(
        UrlCase{"plain", "mxc://hs.test/AbC_1-2", "https://hs.test", "https://hs.test/_matrix/media/r0/download/hs.test/AbC_1-2"},
        UrlCase{"trailingSlashDropped", " mxc://media.org/id ", "https://hs.test/", "https://hs.test/_matrix/media/r0/download/media.org/id"},
        UrlCase{"portKept", "mxc://hs.test:8448/id", "https://hs.test", "https://hs.test/_matrix/media/r0/download/hs.test:8448/id"},
        UrlCase{"ipv6", "mxc://[::1]:8448/id", "http://127.0.0.1:8008", "http://127.0.0.1:8008/_matrix/media/r0/download/[::1]:8448/id"},
        UrlCase{"dotDotPath", "mxc://server/../x", "https://hs.test", nullptr},
        UrlCase{"dotDotServer", "mxc://../../_matrix/client/v3/x", "https://hs.test", nullptr},
        UrlCase{"encodedDots", "mxc://server/%2e%2e", "https://hs.test", nullptr},
        UrlCase{"extraSegment", "mxc://server/id/more", "https://hs.test", nullptr},
        UrlCase{"query", "mxc://server/id?x=1", "https://hs.test", nullptr},
        UrlCase{"badPort", "mxc://server:99999/id", "https://hs.test", nullptr},
        UrlCase{"noSlash", "mxc://server", "https://hs.test", nullptr},
        UrlCase{"slashFirst", "mxc:///id", "https://hs.test", nullptr},
        UrlCase{"httpUnchanged", " https://cdn.test/a.png ", "https://hs.test", "https://cdn.test/a.png"},
        UrlCase{"null", "null", "https://hs.test", nullptr},
        UrlCase{"empty", "  ", "https://hs.test", nullptr},
        UrlCase{"objectText", "Instance of 'Uri'", "https://hs.test", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MxcToHttpUrlOfJson, ReadsStringsAndGivesNoneForNull)
{
    EXPECT_EQ(mxcToHttpUrl(nlohmann::json("mxc://a.test/b"), u"https://hs.test"_s),
        u"https://hs.test/_matrix/media/r0/download/a.test/b"_s);
    EXPECT_EQ(mxcToHttpUrl(nlohmann::json(nullptr), u"https://hs.test"_s), std::nullopt);
}

class RoomAvatarDownloadUrl : public ::testing::TestWithParam<UrlCase>
{
};

TEST_P(RoomAvatarDownloadUrl, GivesTheV3DownloadAddressOfValidUrisOnly)
{
    const UrlCase& c = GetParam();
    std::optional<QUrl> homeserver;
    if (*c.homeserver)
        homeserver = QUrl(QString::fromUtf8(c.homeserver));
    EXPECT_EQ(roomAvatarDownloadUrl(QString::fromUtf8(c.value), homeserver), expectedOf(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, RoomAvatarDownloadUrl,
    ::testing::Values(
        UrlCase{"plain", "mxc://hs.test/av", "https://hs.test/", "https://hs.test/_matrix/media/v3/download/hs.test/av"},
        UrlCase{"portKept", "mxc://hs.test:8448/av", "https://hs.test", "https://hs.test/_matrix/media/v3/download/hs.test:8448/av"},
        UrlCase{"traversal", "mxc://hs.test/../../admin", "https://hs.test/", nullptr},
        UrlCase{"encodedTraversal", "mxc://hs.test/%2e%2e%2fadmin", "https://hs.test/", nullptr},
        UrlCase{"otherUriKept", "https://cdn.test/a.png", "https://hs.test/", "https://cdn.test/a.png"},
        UrlCase{"noHomeserver", "mxc://hs.test/av", "", "mxc://hs.test/av"},
        UrlCase{"empty", "", "https://hs.test/", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
