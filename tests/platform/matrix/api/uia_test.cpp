// User-interactive auth: which stages come next, the fallback page, and the loop that answers 401s.
#include "platform/matrix/api/uia.h"

#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;
using matrix::MatrixException;
using matrix::UiaState;
using zv::test::runTask;

namespace {

struct NextStageCase {
    const char* name;
    const char* body;
    QStringList next;
};

void PrintTo(const NextStageCase& c, std::ostream* os)
{
    *os << c.name;
}

class UiaNextStages : public ::testing::TestWithParam<NextStageCase> {};

TEST_P(UiaNextStages, FollowFlowsThatFitWhatWasCompleted)
{
    const UiaState state = UiaState::fromJson(nlohmann::json::parse(GetParam().body));
    EXPECT_EQ(state.nextStages(), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Table, UiaNextStages, ::testing::Values(
    NextStageCase{"single_dummy", R"({"session":"s","flows":[{"stages":["m.login.dummy"]}]})", {u"m.login.dummy"_s}},
    NextStageCase{"first_stages_of_each_flow",
        R"({"flows":[{"stages":["m.login.recaptcha","m.login.terms"]},{"stages":["m.login.email.identity"]},
                     {"stages":["m.login.recaptcha","m.login.dummy"]}]})",
        {u"m.login.recaptcha"_s, u"m.login.email.identity"_s}},
    NextStageCase{"after_a_completed_stage",
        R"({"completed":["m.login.recaptcha"],
            "flows":[{"stages":["m.login.recaptcha","m.login.terms"]},{"stages":["m.login.email.identity"]},
                     {"stages":["m.login.recaptcha","m.login.dummy"]}]})",
        {u"m.login.terms"_s, u"m.login.dummy"_s}},
    NextStageCase{"all_done", R"({"completed":["m.login.password"],"flows":[{"stages":["m.login.password"]}]})", {}},
    NextStageCase{"completed_fits_no_flow",
        R"({"completed":["m.login.sso"],"flows":[{"stages":["m.login.password"]}]})", {}},
    NextStageCase{"failed_attempt_keeps_the_stage",
        R"({"errcode":"M_FORBIDDEN","flows":[{"stages":["m.login.password"]},{"stages":["m.login.sso"]}]})",
        {u"m.login.password"_s, u"m.login.sso"_s}},
    NextStageCase{"malformed_flows_are_skipped",
        R"({"flows":[{"stages":"m.login.password"},{"stages":[7,"m.login.sso"]},5,{"no":"stages"}],"completed":"x"})",
        {u"m.login.sso"_s}},
    NextStageCase{"no_flows", R"({"flows":{}})", {}},
    NextStageCase{"not_an_object", R"([1,2])", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UiaState, ReadsSessionErrorAndParams)
{
    const UiaState state = UiaState::fromJson(nlohmann::json::parse(
        R"({"session":"abc","errcode":"M_FORBIDDEN","error":"Invalid password",
            "flows":[{"stages":["m.login.terms"]}],
            "params":{"m.login.terms":{"policies":{"privacy":{"version":"1"}}},"m.login.sso":"junk"}})"));

    EXPECT_EQ(state.session, u"abc"_s);
    EXPECT_EQ(state.errcode, u"M_FORBIDDEN"_s);
    EXPECT_EQ(state.paramsFor(u"m.login.terms"_s)["policies"]["privacy"]["version"], "1");
    EXPECT_EQ(state.paramsFor(u"m.login.sso"_s), nlohmann::json::object());
    EXPECT_EQ(state.paramsFor(u"m.login.dummy"_s), nlohmann::json::object());
}

TEST(UiaState, ComesOnlyFromA401WithFlows)
{
    const MatrixException uia(401, {}, {}, {}, {{"session", "s"}, {"flows", {{{"stages", {"m.login.dummy"}}}}}});
    const MatrixException badToken(401, u"M_UNKNOWN_TOKEN"_s, {}, {}, {{"errcode", "M_UNKNOWN_TOKEN"}});
    const MatrixException forbidden(403, u"M_FORBIDDEN"_s, {}, {}, {{"flows", nlohmann::json::array()}});

    EXPECT_TRUE(UiaState::fromException(uia).has_value());
    EXPECT_FALSE(UiaState::fromException(badToken).has_value());
    EXPECT_FALSE(UiaState::fromException(forbidden).has_value());
}

TEST(UiaFallback, EncodesStageAndSession)
{
    matrix::Api api(nullptr, QUrl(u"https://hs.example"_s));
    EXPECT_EQ(matrix::uiaFallbackUrl(api, u"org.matrix.login.sso"_s, u"a/b&c"_s).toString(QUrl::FullyEncoded),
        u"https://hs.example/_matrix/client/v3/auth/org.matrix.login.sso/fallback/web?session=a%2Fb%26c"_s);
}

TEST(UiaAuth, PasswordDictUsesAUserIdentifier)
{
    EXPECT_EQ(matrix::uiaPasswordAuth(u"s1"_s, u"@me:hs"_s, u"pw"_s), nlohmann::json::parse(
        R"({"type":"m.login.password","session":"s1","identifier":{"type":"m.id.user","user":"@me:hs"},"password":"pw"})"));
    EXPECT_EQ(matrix::uiaDummyAuth({}), nlohmann::json::parse(R"({"type":"m.login.dummy"})"));
}

MatrixException uiaError(const char* body)
{
    return MatrixException(401, {}, {}, {}, nlohmann::json::parse(body));
}

// A stand-in for an endpoint: answers with the scripted errors in turn, then succeeds; records the auth dicts.
struct ScriptedEndpoint {
    std::vector<std::optional<MatrixException>> script;
    std::vector<std::optional<nlohmann::json>> received;

    QCoro::Task<int> call(std::optional<nlohmann::json> auth)
    {
        received.push_back(auth);
        const size_t round = received.size() - 1;
        if (round < script.size() && script[round])
            throw *script[round];
        co_return 42;
    }
};

TEST(WithUia, AnswersEachRoundAndAddsTheSession)
{
    ScriptedEndpoint endpoint;
    endpoint.script = {uiaError(R"({"session":"S","flows":[{"stages":["m.login.terms","m.login.dummy"]}]})"),
        uiaError(R"({"session":"S","completed":["m.login.terms"],"flows":[{"stages":["m.login.terms","m.login.dummy"]}]})")};
    QStringList asked;
    auto responder = [&](const UiaState& state) -> QCoro::Task<std::optional<nlohmann::json>> {
        asked.append(state.nextStages().value(0));
        co_return nlohmann::json{{"type", state.nextStages().value(0).toStdString()}};
    };

    const int result = runTask(matrix::withUia<int>([&](auto auth) { return endpoint.call(std::move(auth)); }, responder));

    EXPECT_EQ(result, 42);
    EXPECT_EQ(asked, (QStringList{u"m.login.terms"_s, u"m.login.dummy"_s}));
    ASSERT_EQ(endpoint.received.size(), 3u);
    EXPECT_FALSE(endpoint.received[0].has_value());
    EXPECT_EQ(*endpoint.received[2], nlohmann::json::parse(R"({"type":"m.login.dummy","session":"S"})"));
}

TEST(WithUia, CancelGivesBackTheServersRefusal)
{
    ScriptedEndpoint endpoint;
    endpoint.script = {uiaError(R"({"session":"S","flows":[{"stages":["m.login.password"]}]})")};
    auto cancel = [](const UiaState&) -> QCoro::Task<std::optional<nlohmann::json>> { co_return std::nullopt; };

    try {
        runTask(matrix::withUia<int>([&](auto auth) { return endpoint.call(std::move(auth)); }, cancel));
        ADD_FAILURE() << "a cancelled auth succeeded";
    } catch (const MatrixException& error) {
        EXPECT_TRUE(error.isUiaRequired());
        EXPECT_EQ(error.body().value("session", ""), "S");
    }
    EXPECT_EQ(endpoint.received.size(), 1u);
}

TEST(WithUia, StopsAfterTheRoundLimitAndPassesOtherErrorsThrough)
{
    ScriptedEndpoint endless;
    endless.script.assign(100, uiaError(R"({"session":"S","flows":[{"stages":["m.login.dummy"]}]})"));
    ScriptedEndpoint refusing;
    refusing.script = {MatrixException(403, u"M_FORBIDDEN"_s, u"no"_s)};
    auto dummy = [](const UiaState& state) -> QCoro::Task<std::optional<nlohmann::json>> {
        co_return matrix::uiaDummyAuth(state.session);
    };

    EXPECT_THROW(runTask(matrix::withUia<int>([&](auto auth) { return endless.call(std::move(auth)); }, dummy)),
        MatrixException);
    EXPECT_EQ(endless.received.size(), size_t(matrix::kMaxUiaRounds));
    try {
        runTask(matrix::withUia<int>([&](auto auth) { return refusing.call(std::move(auth)); }, dummy));
        ADD_FAILURE() << "the refusal was swallowed";
    } catch (const MatrixException& error) {
        EXPECT_EQ(error.status(), 403);
    }
    EXPECT_EQ(refusing.received.size(), 1u);
}

} // namespace
