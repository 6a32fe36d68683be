// mxc validation before any address is built, the mapping of homeserver media addresses, and which media API
// a download goes through.
#include "platform/matrix/api/media_api.h"

#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;
using matrix::Api;
using matrix::MxcUri;
using zv::test::FaultReply;
using zv::test::FaultServer;
using zv::test::runTask;

namespace {

struct MxcCase {
    const char* text;
    bool valid;
};

void PrintTo(const MxcCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class MxcValidation : public ::testing::TestWithParam<MxcCase> {};

TEST_P(MxcValidation, AcceptsOnlyTheGrammar)
{
    const auto parsed = MxcUri::parse(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(parsed.has_value(), GetParam().valid);
    if (parsed) {
        EXPECT_EQ(parsed->toString(), QString::fromUtf8(GetParam().text));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MxcValidation, ::testing::Values(
    MxcCase{"mxc://matrix.org/SEsfnsuifSDFSSEF", true},
    MxcCase{"mxc://localhost/abc_DEF-123", true},
    MxcCase{"mxc://matrix.org:8448/a", true},
    MxcCase{"mxc://1.2.3.4/a", true},
    MxcCase{"mxc://1.2.3.4:1234/a", true},
    MxcCase{"mxc://[1234:5678::abcd]/a", true},
    MxcCase{"mxc://[1234:5678::abcd]:5678/a", true},
    MxcCase{"mxc://my-host.example.org/a", true},
    MxcCase{"mxc://../etc", false},
    MxcCase{"mxc://matrix.org/../../etc/passwd", false},
    MxcCase{"mxc://matrix.org/..", false},
    MxcCase{"mxc://matrix.org/a/b", false},
    MxcCase{"mxc://matrix.org/a%2F..", false},
    MxcCase{"mxc://matrix.org/a.b", false},
    MxcCase{"mxc://matrix.org/a?x=1", false},
    MxcCase{"mxc://matrix.org/a#f", false},
    MxcCase{"mxc://matrix.org/", false},
    MxcCase{"mxc:///abc", false},
    MxcCase{"mxc://matrix.org", false},
    MxcCase{"mxc://matrix..org/a", false},
    MxcCase{"mxc://.matrix.org/a", false},
    MxcCase{"mxc://matrix.org./a", false},
    MxcCase{"mxc://user@matrix.org/a", false},
    MxcCase{"mxc://matrix.org:/a", false},
    MxcCase{"mxc://matrix.org:99999/a", false},
    MxcCase{"mxc://matrix.org:123456/a", false},
    MxcCase{"mxc://1.2.3.256/a", false},
    MxcCase{"mxc://[not-ipv6]/a", false},
    MxcCase{"mxc://matrix.org/ab c", false},
    MxcCase{"mxc://mätrix.org/a", false},
    MxcCase{"mxc://matrix.org/ä", false},
    MxcCase{"MXC://matrix.org/a", false},
    MxcCase{"https://matrix.org/a", false},
    MxcCase{"mxc://matrix.org\\evil/a", false},
    MxcCase{"", false}));

struct MediaUrlCase {
    const char* url;
    const char* mxc;  // empty when the address must not map
};

void PrintTo(const MediaUrlCase& c, std::ostream* os)
{
    *os << c.url;
}

class MediaUrlMapping : public ::testing::TestWithParam<MediaUrlCase> {};

TEST_P(MediaUrlMapping, MapsOnlyThisHomeserversMediaAddresses)
{
    Api api(nullptr, QUrl(u"https://hs.example"_s));
    const auto mxc = matrix::mxcFromMediaUrl(api, QUrl(QString::fromUtf8(GetParam().url)));
    EXPECT_EQ(mxc ? mxc->toString() : QString(), QString::fromUtf8(GetParam().mxc));
}

INSTANTIATE_TEST_SUITE_P(Table, MediaUrlMapping, ::testing::Values(
    MediaUrlCase{"https://hs.example/_matrix/media/r0/download/hs.example/abc", "mxc://hs.example/abc"},
    MediaUrlCase{"https://hs.example/_matrix/media/v3/download/other.org/abc/file.png", "mxc://other.org/abc"},
    MediaUrlCase{"https://hs.example/_matrix/media/v3/thumbnail/hs.example/abc?width=96&height=96",
        "mxc://hs.example/abc"},
    MediaUrlCase{"https://hs.example/_matrix/client/v1/media/download/hs.example/abc", "mxc://hs.example/abc"},
    MediaUrlCase{"https://other.example/_matrix/media/r0/download/hs.example/abc", ""},
    MediaUrlCase{"http://hs.example/_matrix/media/r0/download/hs.example/abc", ""},
    MediaUrlCase{"https://hs.example/_matrix/media/r0/download/hs.example/..%2F..%2Fadmin", ""},
    MediaUrlCase{"https://hs.example/_matrix/media/r0/upload/hs.example/abc", ""},
    MediaUrlCase{"https://hs.example/_matrix/media/r0/download/hs.example", ""},
    MediaUrlCase{"https://hs.example/avatar.png", ""}));

TEST(MediaUrls, ChooseTheApiAndEncodeTheQuery)
{
    Api api(nullptr, QUrl(u"https://hs.example"_s));
    const MxcUri mxc = *MxcUri::parse(u"mxc://hs.example:8448/abc"_s);

    EXPECT_EQ(matrix::mediaDownloadUrl(api, mxc, true).toString(QUrl::FullyEncoded),
        u"https://hs.example/_matrix/client/v1/media/download/hs.example%3A8448/abc"_s);
    EXPECT_EQ(matrix::mediaDownloadUrl(api, mxc, false).toString(QUrl::FullyEncoded),
        u"https://hs.example/_matrix/media/v3/download/hs.example%3A8448/abc"_s);
    EXPECT_EQ(matrix::mediaThumbnailUrl(api, mxc, 96, 96, matrix::ThumbnailMethod::Crop, true).toString(QUrl::FullyEncoded),
        u"https://hs.example/_matrix/client/v1/media/thumbnail/hs.example%3A8448/abc?width=96&height=96&method=crop"_s);
}

struct MediaRouting {
    const char* versions;
    const char* path;
    bool bearer;
};

void PrintTo(const MediaRouting& c, std::ostream* os)
{
    *os << c.versions;
}

class MediaDownloadRouting : public ::testing::TestWithParam<MediaRouting> {};

TEST_P(MediaDownloadRouting, UsesAuthenticatedMediaOnlyWhenAdvertised)
{
    FaultServer server;
    server.on("/_matrix/client/versions", FaultReply::body(200, GetParam().versions, "application/json"));
    server.on(GetParam().path, FaultReply::body(200, "PIXELS", "image/png"));
    Api api(nullptr, server.url(u"/"_s), u"tok"_s);

    const auto content = runTask(matrix::downloadMedia(api, *MxcUri::parse(u"mxc://localhost/abc"_s)));

    EXPECT_EQ(content.data, "PIXELS");
    EXPECT_EQ(content.contentType, "image/png");
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].target, GetParam().path);
    EXPECT_EQ(server.requests()[1].hasHeader("Authorization"), GetParam().bearer);
}

INSTANTIATE_TEST_SUITE_P(Table, MediaDownloadRouting, ::testing::Values(
    MediaRouting{R"({"versions":["v1.10","v1.11"]})", "/_matrix/client/v1/media/download/localhost/abc", true},
    MediaRouting{R"({"versions":["r0.6.1","v1.10"]})", "/_matrix/media/v3/download/localhost/abc", false},
    MediaRouting{R"({"versions":"v1.11"})", "/_matrix/media/v3/download/localhost/abc", false}));

TEST(MediaUpload, RefusesAnUploadAnswerWithoutAValidMxc)
{
    FaultServer server;
    server.on("/_matrix/media/v3/upload",
        FaultReply::body(200, R"({"content_uri":"mxc://localhost/../../x"})", "application/json"));
    Api api(nullptr, server.url(u"/"_s), u"tok"_s);

    try {
        runTask(matrix::uploadMedia(api, "data", "text/plain", u"a b.txt"_s));
        ADD_FAILURE() << "a path trick was accepted as the upload's address";
    } catch (const matrix::MatrixException& error) {
        EXPECT_TRUE(error.isMalformedResponse());
    }
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target, "/_matrix/media/v3/upload?filename=a%20b.txt");
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "text/plain");
}

TEST(MediaUpload, TooLargeAndBadTypeAreTyped)
{
    FaultServer server;
    Api api(nullptr, server.url(u"/"_s), u"tok"_s);
    server.on("/_matrix/media/v3/upload",
        FaultReply::body(413, R"({"errcode":"M_TOO_LARGE","error":"Upload request body is too large"})"));
    try {
        runTask(matrix::uploadMedia(api, "data", "text/plain"));
        ADD_FAILURE();
    } catch (const matrix::MatrixException& error) {
        EXPECT_TRUE(error.isTooLarge());
    }
    server.on("/_matrix/media/v3/upload", FaultReply::body(415, "Unsupported Media Type"));
    try {
        runTask(matrix::uploadMedia(api, "data", "application/x-evil"));
        ADD_FAILURE();
    } catch (const matrix::MatrixException& error) {
        EXPECT_TRUE(error.isUnsupportedType());
    }
}

} // namespace
