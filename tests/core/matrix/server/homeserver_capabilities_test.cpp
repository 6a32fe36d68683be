#include "core/matrix/server/homeserver_capabilities.h"
#include "core/matrix/server/homeserver_capability_service.h"
#include "tests/support/fault_server.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using zv::HomeserverCapabilities;
using zv::HomeserverCapabilityService;
using zv::ProbeAnswer;
using zv::UiaFlowAnalysis;
using zv::test::FaultReply;
using zv::test::FaultServer;
using zv::test::runTask;

ProbeAnswer answer(int status, QByteArray body, zv::platform::http::HttpHeaders headers = {})
{
    return ProbeAnswer{status, std::move(headers), std::move(body)};
}

std::vector<nlohmann::json> parseFlows(const char* json)
{
    std::vector<nlohmann::json> flows;
    for (const auto& flow : nlohmann::json::parse(json))
        flows.push_back(flow);
    return flows;
}

struct RegisterCase {
    const char* name;
    int status;
    const char* body;
    const char* retryAfterHeader;
    std::optional<bool> allowed;
    std::optional<QString> error;
    std::optional<std::chrono::milliseconds> wait;
    std::size_t flows;
};

class RegistrationAnswer : public ::testing::TestWithParam<RegisterCase>
{
};

TEST_P(RegistrationAnswer, ClassifiesTheRegistrationEndpoint)
{
    const RegisterCase& c = GetParam();
    zv::platform::http::HttpHeaders headers;
    if (c.retryAfterHeader)
        headers.set("Retry-After", c.retryAfterHeader);
    const auto record = HomeserverCapabilities::fromRegistrationAnswer(answer(c.status, c.body, headers));
    EXPECT_EQ(record.registrationAllowed, c.allowed);
    EXPECT_EQ(record.registrationError, c.error);
    EXPECT_EQ(record.retryAfter, c.wait);
    EXPECT_EQ(record.registrationFlows.size(), c.flows);
}

INSTANTIATE_TEST_SUITE_P(Table, RegistrationAnswer,
    ::testing::Values(
        RegisterCase{"open", 401, R"({"session":"s","flows":[{"stages":["m.login.dummy"]}]})", nullptr, true, {}, {}, 1},
        RegisterCase{"emptyStages", 401, R"({"flows":[{"stages":["", 3]},{"stages":[]},"x"]})", nullptr, {}, {}, {}, 0},
        RegisterCase{"forbiddenNoError", 403, R"({"errcode":"M_FORBIDDEN"})", nullptr, false, {}, {}, 0},
        RegisterCase{"forbidden", 403, R"({"errcode":"M_FORBIDDEN","error":"Registration is disabled"})", nullptr,
            false, u"Registration is disabled"_s, {}, 0},
        RegisterCase{"unrecognized", 404, R"({"errcode":"M_UNRECOGNIZED","error":"nope"})", nullptr, false,
            u"nope"_s, {}, 0},
        RegisterCase{"ok", 200, "{}", nullptr, true, {}, {}, 0},
        RegisterCase{"badGateway", 502, "<html>", nullptr, {}, {}, {}, 0},
        RegisterCase{"otherClientError", 400, R"({"errcode":"M_INVALID_USERNAME","error":"bad"})", nullptr, false,
            u"bad"_s, {}, 0},
        RegisterCase{"throttledBody", 429, R"({"errcode":"M_LIMIT_EXCEEDED","retry_after_ms":1500})", "30", {}, {},
            1500ms, 0},
        RegisterCase{"throttledHeader", 429, R"({"errcode":"M_LIMIT_EXCEEDED"})", "30", {}, {}, 30s, 0},
        RegisterCase{"throttledBare", 429, "", nullptr, {}, {}, 0ms, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegistrationAnswer, NoAnswerLeavesEverythingAbsent)
{
    const auto record = HomeserverCapabilities::fromRegistrationAnswer(std::nullopt);
    EXPECT_FALSE(record.registrationAllowed);
    EXPECT_FALSE(record.isCacheable());
}

TEST(LoginAnswer, ReadsTheOfferedLoginKinds)
{
    const auto flows = HomeserverCapabilities::fromLoginAnswer(
        answer(200, R"({"flows":[{"type":"m.login.password"},{"type":"m.login.token"},"junk"]})"));
    EXPECT_EQ(flows.loginAvailable, true);
    EXPECT_EQ(flows.passwordLogin, true);
    EXPECT_EQ(flows.ssoLogin, true);

    const auto ssoOnly = HomeserverCapabilities::fromLoginAnswer(answer(200, R"({"flows":[{"type":"m.login.sso"}]})"));
    EXPECT_EQ(ssoOnly.passwordLogin, false);
    EXPECT_EQ(ssoOnly.ssoLogin, true);

    const auto missing = HomeserverCapabilities::fromLoginAnswer(answer(404, R"({"errcode":"M_UNRECOGNIZED"})"));
    EXPECT_EQ(missing.loginAvailable, false);
    EXPECT_EQ(missing.passwordLogin, false);
    EXPECT_EQ(missing.ssoLogin, false);

    EXPECT_FALSE(HomeserverCapabilities::fromLoginAnswer(answer(404, "<html>not found</html>")).loginAvailable);
    EXPECT_FALSE(HomeserverCapabilities::fromLoginAnswer(answer(200, "[]")).loginAvailable);
}

struct CapabilityCase {
    const char* name;
    const char* capabilities;
    std::optional<bool> changePassword;
};

class CapabilitiesAnswer : public ::testing::TestWithParam<CapabilityCase>
{
};

TEST_P(CapabilitiesAnswer, ReadsTheChangePasswordFlag)
{
    const QByteArray body = QByteArray(R"({"capabilities":)") + GetParam().capabilities + "}";
    EXPECT_EQ(HomeserverCapabilities::fromCapabilitiesAnswer(answer(200, body)).changePasswordEnabled,
        GetParam().changePassword);
}

INSTANTIATE_TEST_SUITE_P(Table, CapabilitiesAnswer,
    ::testing::Values(CapabilityCase{"missing", "{}", true},
        CapabilityCase{"disabled", R"({"m.change_password":{"enabled":false}})", false},
        CapabilityCase{"enabled", R"({"m.change_password":{"enabled":true}})", true},
        CapabilityCase{"notAnObject", R"({"m.change_password":"yes"})", std::nullopt},
        CapabilityCase{"enabledIsText", R"({"m.change_password":{"enabled":"no"}})", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CapabilitiesAnswer, AnAnonymousRefusalIsNoAnswer)
{
    const auto refused = HomeserverCapabilities::fromCapabilitiesAnswer(answer(401, R"({"errcode":"M_MISSING_TOKEN"})"));
    EXPECT_FALSE(refused.changePasswordEnabled);
    EXPECT_FALSE(refused.threePidChangesEnabled);
    EXPECT_FALSE(HomeserverCapabilities::fromCapabilitiesAnswer(answer(200, R"({"other":{}})")).changePasswordEnabled);
}

TEST(AuthMetadataAnswer, TellsUnsupportedFromFailed)
{
    const auto unsupported = HomeserverCapabilities::fromAuthMetadataAnswer(answer(404, R"({"errcode":"M_UNRECOGNIZED"})"));
    EXPECT_EQ(unsupported.authMetadataAvailable, false);
    EXPECT_FALSE(unsupported.authMetadataProbeFailed);

    const auto published = HomeserverCapabilities::fromAuthMetadataAnswer(answer(200, R"({"issuer":"https://id"})"));
    EXPECT_EQ(published.authMetadataAvailable, true);
    EXPECT_EQ(published.authMetadata->at("issuer"), "https://id");

    const auto notAnObject = HomeserverCapabilities::fromAuthMetadataAnswer(answer(200, "[1]"));
    EXPECT_FALSE(notAnObject.authMetadataAvailable);
    EXPECT_FALSE(notAnObject.authMetadataProbeFailed);

    EXPECT_TRUE(HomeserverCapabilities::fromAuthMetadataAnswer(answer(404, "<html>404</html>")).authMetadataProbeFailed);
    EXPECT_TRUE(HomeserverCapabilities::fromAuthMetadataAnswer(answer(500, "{}")).authMetadataProbeFailed);
    EXPECT_TRUE(HomeserverCapabilities::fromAuthMetadataAnswer(std::nullopt).authMetadataProbeFailed);
}

TEST(CapabilityMerge, KeepsEachProbesOwnFields)
{
    const auto registration = HomeserverCapabilities::fromRegistrationAnswer(
        answer(401, R"({"session":"s","flows":[{"stages":["m.login.dummy"]}]})"));
    const auto login = HomeserverCapabilities::fromLoginAnswer(answer(200, R"({"flows":[{"type":"m.login.password"}]})"));
    const auto capabilities = HomeserverCapabilities::fromCapabilitiesAnswer(std::nullopt);
    const auto metadata = HomeserverCapabilities::fromAuthMetadataAnswer(answer(404, R"({"errcode":"M_UNRECOGNIZED"})"));
    const auto merged = HomeserverCapabilities::merge(registration, login, capabilities, metadata);
    EXPECT_EQ(merged.registrationAllowed, true);
    EXPECT_EQ(merged.registrationFlows.size(), 1u);
    EXPECT_EQ(merged.loginAvailable, true);
    EXPECT_EQ(merged.passwordLogin, true);
    EXPECT_FALSE(merged.changePasswordEnabled);
    EXPECT_EQ(merged.authMetadataAvailable, false);
    EXPECT_TRUE(merged.isCacheable());

    auto throttled = registration;
    throttled.retryAfter = 0ms;
    EXPECT_FALSE(HomeserverCapabilities::merge(throttled, login, capabilities, metadata).isCacheable());
    const auto failedMetadata = HomeserverCapabilities::fromAuthMetadataAnswer(std::nullopt);
    EXPECT_FALSE(HomeserverCapabilities::merge(registration, login, capabilities, failedMetadata).isCacheable());
    const HomeserverCapabilities nothing;
    const auto inconclusive = HomeserverCapabilities::fromAuthMetadataAnswer(answer(200, "[1]"));
    EXPECT_FALSE(HomeserverCapabilities::merge(nothing, nothing, nothing, inconclusive).isCacheable());
}

TEST(UiaFlowAnalysis, NamesThePrimaryStage)
{
    EXPECT_EQ(UiaFlowAnalysis::fromFlows(parseFlows(
                  R"([{"stages":["m.login.recaptcha","m.login.terms"]},{"stages":["m.login.email.identity"]}])"))
                  .primaryStage,
        u"m.login.email.identity"_s);
    EXPECT_EQ(UiaFlowAnalysis::fromFlows(parseFlows(R"([{"stages":["m.login.dummy"]}])")).primaryStage,
        u"m.login.dummy"_s);
    EXPECT_EQ(UiaFlowAnalysis::fromFlows(
                  parseFlows(R"([{"stages":["m.login.email.identity"]},{"stages":["m.login.password"]}])"))
                  .primaryStage,
        u"m.login.password"_s);
    EXPECT_FALSE(UiaFlowAnalysis::fromFlows(parseFlows(R"([{"type":"x"},{}])")).primaryStage);
}

TEST(CapabilityCacheKey, NormalisesTheHomeserverAddress)
{
    EXPECT_EQ(HomeserverCapabilityService::normalize(u"hs.example"_s), QUrl(u"https://hs.example/"_s));
    EXPECT_EQ(HomeserverCapabilityService::normalize(u"hs.example:8448"_s), QUrl(u"https://hs.example:8448/"_s));
    EXPECT_EQ(HomeserverCapabilityService::normalize(u"//hs.example"_s), QUrl(u"https://hs.example/"_s));
    EXPECT_EQ(HomeserverCapabilityService::normalize(u"http://127.0.0.1:8008/base//"_s),
        QUrl(u"http://127.0.0.1:8008/base/"_s));
    EXPECT_EQ(HomeserverCapabilityService::cacheKey(u"https://hs.example//"_s, u"anonymous"_s),
        HomeserverCapabilityService::cacheKey(u"https://hs.example"_s, u"anonymous"_s));
    EXPECT_EQ(HomeserverCapabilityService::cacheKey(u"https://hs.example"_s, u"@a:hs"_s), u"https://hs.example/|@a:hs"_s);
}

// A gtest parameter name made of the letters and digits of a text.
std::string capabilitiesCaseName(std::size_t index, const std::string& text)
{
    std::string name = std::to_string(index);
    for (char c : text)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

struct HostCase {
    const char* host;
    bool loopback;
};

class LoopbackHost : public ::testing::TestWithParam<HostCase>
{
};

TEST_P(LoopbackHost, IsAnIpLiteralOfTheLoopbackOrExactlyLocalhost)
{
    EXPECT_EQ(HomeserverCapabilityService::isLoopbackHost(QString::fromLatin1(GetParam().host)), GetParam().loopback)
        << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(Table, LoopbackHost,
    ::testing::Values(HostCase{"localhost", true}, HostCase{"LOCALHOST", true}, HostCase{"127.0.0.1", true},
        HostCase{"127.8.9.10", true}, HostCase{"::1", true}, HostCase{"[::1]", true},
        HostCase{"127.evil.example", false}, HostCase{"127.0.0.1.evil.example", false},
        HostCase{"localhost.evil.example", false}, HostCase{"localhostx", false}, HostCase{"128.0.0.1", false},
        HostCase{"10.0.2.2", false}, HostCase{"::2", false}, HostCase{"", false}),
    [](const auto& info) { return capabilitiesCaseName(info.index, info.param.host); });

TEST(BearerToken, GoesOnlyOverHttpsOrToALoopbackHost)
{
    EXPECT_TRUE(HomeserverCapabilityService::canSendBearerToken(QUrl(u"https://hs.example/"_s)));
    EXPECT_TRUE(HomeserverCapabilityService::canSendBearerToken(QUrl(u"http://localhost:8008/"_s)));
    EXPECT_TRUE(HomeserverCapabilityService::canSendBearerToken(QUrl(u"http://127.0.0.2/"_s)));
    EXPECT_TRUE(HomeserverCapabilityService::canSendBearerToken(QUrl(u"http://[::1]:8008/"_s)));
    EXPECT_FALSE(HomeserverCapabilityService::canSendBearerToken(QUrl(u"http://127.evil.example/"_s)));
    EXPECT_FALSE(HomeserverCapabilityService::canSendBearerToken(QUrl(u"http://hs.example/"_s)));
    EXPECT_FALSE(HomeserverCapabilityService::canSendBearerToken(QUrl(u"ftp://localhost/"_s)));
}

// Answers the fault server gives for a server in trouble: nothing here is cached, each query probes again.
TEST(CapabilityProbeFaults, FailedProbesLeaveFieldsAbsentAndAreNotCached)
{
    FaultServer server;
    server.on("/_matrix/client/v3/register", FaultReply::body(502, "<html>bad gateway</html>", "text/html"));
    server.on("/_matrix/client/v3/login", FaultReply::body(503, "down"));
    FaultReply late = FaultReply::body(200, "{}", "application/json");
    late.headerDelay = 2s;
    server.on("/_matrix/client/v3/capabilities", late);
    server.on("/_matrix/client/v1/auth_metadata", FaultReply::body(500, "<html>oops</html>", "text/html"));

    zv::HomeserverCapabilityServiceOptions options;
    options.probeTimeout = 500ms;
    HomeserverCapabilityService service(options);
    const QString address = server.url().toString();
    const auto first = runTask(service.discover(address, u"anonymous"_s, false, u"token"_s), 10s);
    EXPECT_FALSE(first.registrationAllowed);
    EXPECT_FALSE(first.loginAvailable);
    EXPECT_FALSE(first.changePasswordEnabled) << "a probe past its time limit gives no answer";
    EXPECT_TRUE(first.authMetadataProbeFailed);
    const auto requestsAfterFirst = server.requests().size();
    EXPECT_EQ(requestsAfterFirst, 4);
    for (const auto& request : server.requests()) {
        if (request.target.endsWith("/capabilities"))
            EXPECT_EQ(request.header("Authorization"), "Bearer token") << "127.0.0.1 is a loopback host";
        else
            EXPECT_FALSE(request.hasHeader("Authorization")) << request.target.constData();
    }

    runTask(service.discover(address, u"anonymous"_s, false), 10s);
    EXPECT_EQ(server.requests().size(), requestsAfterFirst + 4);
}

} // namespace
