// Which URLs of the embedded web view's sign-on carry a login token this process may use: only the callback
// of a sign-on it started (its one-time state), only once, and only for the homeserver that sign-on began with.
#include "features/sign_on/logic/sso_token_interception.h"

#include "core/matrix/session/pending_sign_ons.h"
#include "core/matrix/session/matrix_service.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using Kind = sign_on::TokenInterception::Kind;

const QString kHomeserver = u"https://matrix.home.example"_s;

struct InterceptionCase {
    const char* name;
    // "{state}" stands for the state of the waiting sign-on.
    QString url;
    Kind kind;
    QString token;
};

void PrintTo(const InterceptionCase& value, std::ostream* out)
{
    *out << value.name;
}

class TokenInterceptionTable : public ::testing::TestWithParam<InterceptionCase>
{
};

TEST_P(TokenInterceptionTable, TakesOnlyTheWaitingSignOnsToken)
{
    PendingSignOns signOns;
    const QString state = signOns.begin(kHomeserver);
    const QUrl url(QString(GetParam().url).replace(u"{state}"_s, state));
    const sign_on::TokenInterception result = sign_on::interceptToken(url, signOns);
    EXPECT_EQ(result.kind, GetParam().kind);
    EXPECT_EQ(result.token, GetParam().token);
    EXPECT_EQ(result.homeserver, GetParam().kind == Kind::signIn ? kHomeserver : QString());
    // A state that signed in is spent; one that did not is still waiting.
    EXPECT_EQ(signOns.isWaiting(), GetParam().kind != Kind::signIn);
}

INSTANTIATE_TEST_SUITE_P(Table, TokenInterceptionTable,
    ::testing::Values(
        InterceptionCase{"AppLinkWithLoginToken", u"zidirera://login/?state={state}&loginToken=syl_a"_s, Kind::signIn,
                         u"syl_a"_s},
        InterceptionCase{"AppLinkWithLoginTokenUnderscore", u"zidirera://login?state={state}&login_token=syl_b"_s,
                         Kind::signIn, u"syl_b"_s},
        InterceptionCase{"AppLinkWithPlainTokenKey", u"zidirera://login?state={state}&token=syl_c"_s, Kind::signIn,
                         u"syl_c"_s},
        InterceptionCase{"AppLinkPrefersLoginToken", u"zidirera://login?token=x&state={state}&loginToken=syl_d"_s,
                         Kind::signIn, u"syl_d"_s},
        InterceptionCase{"PageWithLoginTokenAndState", u"https://sso.example/done?state={state}&login_token=syl_e"_s,
                         Kind::signIn, u"syl_e"_s},
        InterceptionCase{"PageWithPlainTokenKeyIsNotACallback", u"https://sso.example/x?state={state}&token=t"_s,
                         Kind::pass, QString()},
        InterceptionCase{"AppLinkWithoutState", u"zidirera://login?loginToken=syl_f"_s, Kind::refuse, QString()},
        InterceptionCase{"AppLinkWithStaleState", u"zidirera://login?state=0123abcd&loginToken=syl_g"_s,
                         Kind::refuse, QString()},
        InterceptionCase{"AppLinkNamingAnotherHomeserver",
                         u"zidirera://login?loginToken=syl_h&homeserverUrl=https%3A%2F%2Fevil.example"_s, Kind::refuse,
                         QString()},
        InterceptionCase{"PageWithATokenOfNoSignOn", u"https://sso.example/cb?loginToken=syl_i"_s, Kind::pass,
                         QString()},
        InterceptionCase{"AppLinkWithoutToken", u"zidirera://login?state={state}"_s, Kind::pass, QString()},
        InterceptionCase{"AppLinkWithEmptyToken", u"zidirera://login?state={state}&loginToken="_s, Kind::pass,
                         QString()},
        InterceptionCase{"OrdinaryPage", u"https://sso.example/login?next=%2F"_s, Kind::pass, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TokenInterception, SignsInOnTheSignOnsHomeserverWhateverTheLinkNames)
{
    PendingSignOns signOns;
    const QString state = signOns.begin(kHomeserver);
    const QUrl url(u"zidirera://login?state="_s + state
                   + u"&loginToken=syl_x&homeserverUrl=https%3A%2F%2Fevil.example&homeserver=evil.example"_s);
    const sign_on::TokenInterception result = sign_on::interceptToken(url, signOns);
    EXPECT_EQ(result.kind, Kind::signIn);
    EXPECT_EQ(result.homeserver, kHomeserver);
}

TEST(TokenInterception, AStateSignsInOnce)
{
    PendingSignOns signOns;
    const QString state = signOns.begin(kHomeserver);
    const QUrl url(u"zidirera://login?state="_s + state + u"&loginToken=syl_once"_s);
    EXPECT_EQ(sign_on::interceptToken(url, signOns).kind, Kind::signIn);
    EXPECT_EQ(sign_on::interceptToken(url, signOns).kind, Kind::refuse);
}

struct SsoUrlCase {
    const char* name;
    QString base;
    std::optional<QString> provider;
    QString path;
};

void PrintTo(const SsoUrlCase& value, std::ostream* out)
{
    *out << value.name;
}

class InAppSignOnUrl : public ::testing::TestWithParam<SsoUrlCase>
{
};

// The page the embedded web view opens: the homeserver's sign-on redirect, with the identity provider when
// one is named, and the application link with its state as the URI-encoded redirect target.
TEST_P(InAppSignOnUrl, NamesTheProviderAndCarriesTheStateInTheRedirect)
{
    const QUrl redirect = sign_on::inAppRedirectUrl(u"st-1_A"_s);
    EXPECT_EQ(redirect.toString(), u"zidirera://login?state=st-1_A"_s);
    const QUrl url(MatrixService::getSsoRedirectUrl(redirect.toString(), GetParam().base, GetParam().provider));
    EXPECT_EQ(url.scheme(), u"https"_s);
    EXPECT_EQ(url.host(), u"matrix.home.example"_s);
    EXPECT_EQ(url.path(), GetParam().path);
    EXPECT_EQ(url.query(QUrl::FullyEncoded), u"redirectUrl=zidirera%3A%2F%2Flogin%3Fstate%3Dst-1_A"_s);
    EXPECT_EQ(QUrlQuery(url).queryItemValue(u"redirectUrl"_s, QUrl::FullyDecoded), redirect.toString());
}

INSTANTIATE_TEST_SUITE_P(Table, InAppSignOnUrl,
    ::testing::Values(
        SsoUrlCase{"NoProvider", u"https://matrix.home.example"_s, std::nullopt,
                   u"/_matrix/client/v3/login/sso/redirect"_s},
        SsoUrlCase{"EmptyProvider", u"https://matrix.home.example/"_s, QString(),
                   u"/_matrix/client/v3/login/sso/redirect"_s},
        SsoUrlCase{"OrganisationProvider", u"https://matrix.home.example//"_s, u"oidc"_s,
                   u"/_matrix/client/v3/login/sso/redirect/oidc"_s}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
