#include "core/services/secret_redactor.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The length marker redactSecret gives for a value of `length` code units, form-encoded as in a query.
QString encodedMarker(int length)
{
    return u"%3Credacted%3A"_s + QString::number(length) + u"+k%C3%BD+t%E1%BB%B1%3E"_s;
}

QString maskedWhole(const QString& url)
{
    return u"<redacted-url:"_s + QString::number(url.size()) + u" ký tự>"_s;
}

struct SecretCase {
    const char* name;
    const char* value;
    const char* redacted;
};

class RedactSecret : public ::testing::TestWithParam<SecretCase> {};

TEST_P(RedactSecret, TellsOnlyTheLength)
{
    EXPECT_EQ(zv::redactSecret(QString::fromUtf8(GetParam().value)), QString::fromUtf8(GetParam().redacted));
}

INSTANTIATE_TEST_SUITE_P(Table, RedactSecret,
    ::testing::Values(SecretCase{"Empty", "", "<empty>"},
        SecretCase{"TwelveCharacters", "syt_abcdefgh", "<redacted:12 ký tự>"},
        SecretCase{"CountsUtf16Units", "😀é", "<redacted:3 ký tự>"}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Expect { unchanged, maskedWhole, rewritten };

struct UrlCase {
    const char* name;
    const char* url;
    Expect expect;
    QString rewritten = {};
};

class RedactUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(RedactUrl, MasksSecretsAndKeepsTheRest)
{
    const auto& c = GetParam();
    const QString url = QString::fromUtf8(c.url);
    const QString redacted = zv::redactUrl(url);
    switch (c.expect) {
    case Expect::unchanged:
        EXPECT_EQ(redacted, url);
        break;
    case Expect::maskedWhole:
        EXPECT_EQ(redacted, maskedWhole(url));
        break;
    case Expect::rewritten:
        EXPECT_EQ(redacted, c.rewritten);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RedactUrl,
    ::testing::Values(
        UrlCase{"NoSecretKeys", "https://hs.example/_matrix/client/v3/sync?since=s1_2&timeout=30000", Expect::unchanged},
        UrlCase{"NoQuery", "https://hs.example/_matrix/client/v3/login", Expect::unchanged},
        UrlCase{"KeyThatOnlyEndsLikeASecret", "https://hs.example/?mytoken=abc&codec=vp8", Expect::unchanged},
        UrlCase{"LoginTokenInQuery", "zidirera://login?loginToken=abc123", Expect::rewritten,
            u"zidirera://login?loginToken="_s + encodedMarker(6)},
        UrlCase{"OtherValuesReencodedAndFragmentKept", "https://hs.example/cb?state=x%20y&code=abcd#done",
            Expect::rewritten, u"https://hs.example/cb?state=x+y&code="_s + encodedMarker(4) + u"#done"_s},
        UrlCase{"RepeatedKeyKeepsItsLastValue", "https://hs.example/?token=a&x=1&token=bbb", Expect::rewritten,
            u"https://hs.example/?token="_s + encodedMarker(3) + u"&x=1"_s},
        UrlCase{"EverySecretKey",
            "https://hs.example/?access_token=a&accessToken=a&refresh_token=a&refreshToken=a&id_token=a"
            "&client_secret=a&password=a&login_token=a",
            Expect::rewritten,
            u"https://hs.example/?access_token=%1&accessToken=%1&refresh_token=%1&refreshToken=%1&id_token=%1"
            "&client_secret=%1&password=%1&login_token=%1"_s.arg(encodedMarker(1))},
        UrlCase{"AccessTokenInFragment", "https://hs.example/callback#access_token=abc", Expect::maskedWhole},
        UrlCase{"SecretKeyInAnotherCase", "https://hs.example/?Token=abc", Expect::maskedWhole},
        UrlCase{"SecretInThePath", "https://hs.example/sso/token=abc", Expect::maskedWhole},
        UrlCase{"HiddenSecretBesideAQuerySecret", "https://hs.example/?code=1#access_token=abc", Expect::maskedWhole},
        UrlCase{"UnclosedIpv6Host", "http://[::1/x?token=a", Expect::maskedWhole},
        UrlCase{"InvalidPort", "https://hs.example:99999/?a=1", Expect::maskedWhole}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RedactUrl, MarksMissingAndEmptyUrls)
{
    EXPECT_EQ(zv::redactUrl(std::nullopt), u"<null>"_s);
    EXPECT_EQ(zv::redactUrl(u""_s), u"<empty>"_s);
}

TEST(RedactUrlsInText, RedactsEveryUrlAndKeepsTheSentence)
{
    const QString text = u"GET https://hs.example/x?access_token=abc failed (see zidirera://login?token=xy)."_s;
    EXPECT_EQ(zv::redactUrlsInText(text),
        u"GET https://hs.example/x?access_token="_s + encodedMarker(3)
            + u" failed (see zidirera://login?token="_s + encodedMarker(2) + u")."_s);
    EXPECT_EQ(zv::redactUrlsInText(u"no address here: token=abc"_s), u"no address here: token=abc"_s);
}

} // namespace
