#include "platform/http/http_headers.h"
#include "platform/http/http_request.h"
#include "platform/http/http_response.h"
#include "platform/http/url_redaction.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace zv::platform::http;

namespace {

struct CharsetCase {
    const char* contentType;
    QByteArray body;
    const char* text;  // UTF-8
};

void PrintTo(const CharsetCase& c, std::ostream* out)
{
    *out << (c.contentType ? c.contentType : "no Content-Type");
}

class ResponseText : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(ResponseText, DecodesByTheCharsetOfContentType)
{
    HttpResponse response;
    if (GetParam().contentType)
        response.headers.set("Content-Type", GetParam().contentType);
    response.body = GetParam().body;

    EXPECT_EQ(response.text(), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResponseText,
    ::testing::Values(CharsetCase{nullptr, "Xin ch\xc3\xa0o", "Xin chào"},
                      CharsetCase{"application/json", "\"\xc4\x91\"", "\"đ\""},
                      CharsetCase{"text/plain; charset=ISO-8859-1", "caf\xe9", "café"},
                      CharsetCase{"text/plain;charset=\"windows-1252\"", "\x80 5", "€ 5"},
                      CharsetCase{"text/html; CHARSET=Shift_JIS; x=y", "\x93\xfa\x96\x7b", "日本"},
                      CharsetCase{"text/plain; charset=utf-16le", QByteArray("h\0i\0", 4), "hi"},
                      CharsetCase{"text/plain; charset=no-such-charset", "\xc3\xa9t\xc3\xa9", "été"}));

struct RedactCase {
    const char* url;
    const char* shown;
};

void PrintTo(const RedactCase& c, std::ostream* out)
{
    *out << c.url;
}

class RedactUrl : public ::testing::TestWithParam<RedactCase> {};

TEST_P(RedactUrl, MasksQueryAndFragmentValues)
{
    EXPECT_EQ(redactUrl(QUrl(QString::fromUtf8(GetParam().url))), QString::fromUtf8(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RedactUrl,
    ::testing::Values(
        RedactCase{"https://hs.example/_matrix/client/v3/sync?access_token=abc&since=s1",
                   "https://hs.example/_matrix/client/v3/sync?access_token=***&since=***"},
        RedactCase{"https://hs.example/sso#access_token=abc&state=x", "https://hs.example/sso#access_token=***&state=***"},
        RedactCase{"https://user:pw@hs.example:8448/path", "https://hs.example:8448/path"},
        RedactCase{"https://hs.example/x?loneToken", "https://hs.example/x?***"},
        RedactCase{"http://127.0.0.1:8008/_matrix/client/versions", "http://127.0.0.1:8008/_matrix/client/versions"}));

struct OriginCase {
    const char* url;
    const char* origin;
};

void PrintTo(const OriginCase& c, std::ostream* out)
{
    *out << c.url;
}

class RequestOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(RequestOrigin, IsSchemeHostAndNonDefaultPort)
{
    EXPECT_EQ(originOf(QUrl(QString::fromUtf8(GetParam().url))), QString::fromUtf8(GetParam().origin));
}

INSTANTIATE_TEST_SUITE_P(Table, RequestOrigin,
                         ::testing::Values(OriginCase{"https://HS.example:443/a?b", "https://hs.example"},
                                           OriginCase{"https://hs.example:8448/a", "https://hs.example:8448"},
                                           OriginCase{"http://hs.example:80/", "http://hs.example"},
                                           OriginCase{"http://[::1]:8008/x", "http://[::1]:8008"}));

TEST(HttpHeaders, NamesCompareWithoutCase)
{
    HttpHeaders headers{{"Content-Type", "text/plain"}, {"X-Multi", "1"}, {"x-multi", "2"}};

    EXPECT_EQ(headers.value("content-type"), QByteArray("text/plain"));
    headers.set("X-MULTI", "3");
    EXPECT_EQ(headers.fields().size(), 2);
    EXPECT_EQ(headers.value("x-multi"), QByteArray("3"));
    headers.remove("CONTENT-TYPE");
    EXPECT_FALSE(headers.contains("Content-Type"));
}

} // namespace
