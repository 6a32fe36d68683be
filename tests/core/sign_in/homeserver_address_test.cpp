// The address rules of the sign-in screens: the URL a sign-in goes to, what discovery is asked, which sign-on
// button and registration notice an address gets, the sign-on's identity provider and the deployment's pages.
#include "core/sign_in/homeserver_address.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

SignInDeployment deployment()
{
    SignInDeployment settings;
    settings.defaultHomeserverUrl = u"https://chat.corp.example"_s;
    settings.organisationHomeserverHost = u"chat.corp.example"_s;
    settings.organisationDomain = u"corp.example"_s;
    settings.organisationSsoHost = u"id.corp.example"_s;
    settings.publicHomeserverHost = u"public.example.org"_s;
    settings.websiteBaseUrl = u"https://www.product.example/"_s;
    return settings;
}

struct UrlCase { const char* address; const char* signIn; const char* discovery; };

class SignInAddress : public ::testing::TestWithParam<UrlCase> {};

TEST_P(SignInAddress, GoesOverTlsExceptToThisMachine)
{
    const QString address = QString::fromUtf8(GetParam().address);
    EXPECT_EQ(signInUrl(address), QString::fromUtf8(GetParam().signIn));
    EXPECT_EQ(discoveryAddress(address), QString::fromUtf8(GetParam().discovery));
}

INSTANTIATE_TEST_SUITE_P(Table, SignInAddress, ::testing::Values(
    UrlCase{"matrix.example.org", "https://matrix.example.org", "matrix.example.org"},
    // A typed "http://" to another machine is still sent over https, port, path and trailing "/" kept.
    UrlCase{"http://matrix.example.org:8448/", "https://matrix.example.org:8448/", "matrix.example.org:8448/"},
    UrlCase{"https://matrix.example.org/base", "https://matrix.example.org/base", "matrix.example.org/base"},
    // Only one leading scheme goes, and only a lower-case one.
    UrlCase{"https://https://x.example", "https://https://x.example", "https://x.example"},
    UrlCase{"HTTPS://x.example", "https://HTTPS://x.example", "HTTPS://x.example"},
    // A homeserver on this machine is reached over plain http, typed with or without the scheme; discovery
    // composes the scheme itself.
    UrlCase{"localhost:8008", "http://localhost:8008", "localhost:8008"},
    UrlCase{"http://127.0.0.1:18008", "http://127.0.0.1:18008", "127.0.0.1:18008"},
    UrlCase{"https://127.0.0.1:8448", "http://127.0.0.1:8448", "127.0.0.1:8448"},
    UrlCase{"127.10.20.30:8008/", "http://127.10.20.30:8008/", "127.10.20.30:8008/"},
    UrlCase{"[::1]:8008", "http://[::1]:8008", "[::1]:8008"},
    // Names that only begin like a local host are other machines.
    UrlCase{"localhost.example.com", "https://localhost.example.com", "localhost.example.com"},
    UrlCase{"127.0.0.1.example.com:8008", "https://127.0.0.1.example.com:8008", "127.0.0.1.example.com:8008"},
    UrlCase{"10.0.2.2:8008", "https://10.0.2.2:8008", "10.0.2.2:8008"},
    UrlCase{"", "https://", ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct KindCase { const char* address; HomeserverKind button; HomeserverKind notice; const char* idp; };

class HomeserverKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(HomeserverKinds, ChooseTheSignOnButtonNoticeAndIdentityProvider)
{
    const QString address = QString::fromUtf8(GetParam().address);
    EXPECT_EQ(signOnKind(address, deployment()), GetParam().button);
    EXPECT_EQ(registrationNoticeKind(address, deployment()), GetParam().notice);
    EXPECT_EQ(signOnIdentityProvider(signInUrl(address), deployment()).value_or(QString()),
              QString::fromUtf8(GetParam().idp));
}

using K = HomeserverKind;
INSTANTIATE_TEST_SUITE_P(Table, HomeserverKinds, ::testing::Values(
    KindCase{"https://chat.corp.example", K::organisation, K::organisation, "oidc"},
    KindCase{" HTTP://Chat.Corp.Example// ", K::organisation, K::organisation, ""},
    KindCase{"chat.corp.example///", K::organisation, K::organisation, "oidc"},
    KindCase{"https://other.corp.example:8448", K::organisation, K::organisation, "oidc"},
    KindCase{"https://public.example.org", K::publicServer, K::publicServer, ""},
    KindCase{"public.example.org", K::publicServer, K::publicServer, ""},
    // An address passing both tests: the organisation's button, the public notice.
    KindCase{"https://public.example.org.corp.example", K::organisation, K::publicServer, "oidc"},
    KindCase{"https://matrix.other.example", K::other, K::other, ""},
    KindCase{"", K::other, K::other, ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(HomeserverKinds, UnsetSettingsMatchNoAddress)
{
    const SignInDeployment unset;
    for (const QString& address : {u""_s, u"https://chat.corp.example"_s, u"public.example.org"_s}) {
        EXPECT_EQ(signOnKind(address, unset), HomeserverKind::other) << address.toStdString();
        EXPECT_EQ(registrationNoticeKind(address, unset), HomeserverKind::other) << address.toStdString();
        EXPECT_FALSE(signOnIdentityProvider(address, unset));
    }
}

TEST(SignInDeploymentPages, AreHttpsPagesOfTheWebsite)
{
    EXPECT_EQ(deployment().termsUrl(), QUrl(u"https://www.product.example/terms/"_s));
    EXPECT_EQ(deployment().privacyUrl(), QUrl(u"https://www.product.example/privacy/"_s));
    SignInDeployment plain;
    plain.websiteBaseUrl = u"http://www.product.example"_s;
    EXPECT_TRUE(plain.termsUrl().isEmpty());
    EXPECT_TRUE(SignInDeployment{}.privacyUrl().isEmpty());
}

} // namespace
} // namespace zv
