// The registration policy: the decision for each probe answer, the step hint for each set of flows, and the
// homeserver address of the registration form.
#include "core/sign_in/registration_flow_policy.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

const char* const kUnclear = "Không thể xác nhận máy chủ có cho phép đăng ký hay không. Vui lòng thử lại.";
const char* const kWait = "Máy chủ yêu cầu chờ trước khi thử đăng ký lại.";
const char* const kClosed = "Máy chủ này không cho phép tự đăng ký tài khoản.";

nlohmann::json flow(std::initializer_list<const char*> stages)
{
    nlohmann::json list = nlohmann::json::array();
    for (const char* stage : stages)
        list.push_back(stage);
    return {{"stages", list}};
}

// From the registration endpoint's answer to the decision, as the probe and the policy make it together.
struct AnswerCase {
    const char* name;
    int status;
    const char* errcode;
    const char* error;
    std::vector<nlohmann::json> flows;
    std::optional<int> waitMs;
    RegistrationMode mode;
    const char* message;
};

void PrintTo(const AnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

class RegistrationDecisionForAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(RegistrationDecisionForAnswer, FollowsTheTable)
{
    const AnswerCase& c = GetParam();
    const auto optionalText = [](const char* text) {
        return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
    };
    const std::optional<std::chrono::milliseconds> wait =
        c.waitMs ? std::optional(std::chrono::milliseconds(*c.waitMs)) : std::nullopt;
    const HomeserverCapabilities probed = HomeserverCapabilities::fromRegisterProbe(optionalText(c.errcode),
        optionalText(c.error), c.flows, wait, c.status);
    const RegistrationDecision decision = RegistrationFlowPolicy::decide(probed);
    EXPECT_EQ(decision.mode, c.mode) << c.name;
    EXPECT_EQ(decision.message, QString::fromUtf8(c.message)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, RegistrationDecisionForAnswer, ::testing::Values(
    AnswerCase{"401 with a named stage", 401, nullptr, nullptr, {flow({"m.login.dummy"})}, {},
        RegistrationMode::matrixForm, ""},
    AnswerCase{"401 with empty stages", 401, nullptr, nullptr, {flow({""})}, {}, RegistrationMode::unavailable, kUnclear},
    AnswerCase{"429 with a wait", 429, "M_LIMIT_EXCEEDED", "Too many", {}, 3000, RegistrationMode::unavailable, kWait},
    AnswerCase{"403 forbidden with the server's words", 403, "M_FORBIDDEN", "Registration has been disabled", {}, {},
        RegistrationMode::disabled, "Registration has been disabled"},
    AnswerCase{"forbidden without words", 403, "M_FORBIDDEN", nullptr, {}, {}, RegistrationMode::disabled, kClosed},
    AnswerCase{"unrecognised endpoint", 404, "M_UNRECOGNIZED", "Unrecognized request", {}, {},
        RegistrationMode::disabled, "Unrecognized request"},
    AnswerCase{"server error", 502, nullptr, nullptr, {}, {}, RegistrationMode::unavailable, kUnclear},
    AnswerCase{"plain success", 200, nullptr, nullptr, {}, {}, RegistrationMode::matrixForm, ""},
    AnswerCase{"other refusal", 400, "M_UNKNOWN", "Bad request", {}, {}, RegistrationMode::disabled, "Bad request"}));

TEST(RegistrationDecision, NoAnswerIsUnclearAndModesHaveTheirNames)
{
    EXPECT_EQ(RegistrationFlowPolicy::decide(HomeserverCapabilities{}).message, QString::fromUtf8(kUnclear));
    EXPECT_EQ(&RegistrationDecision::matrixForm(), &RegistrationDecision::matrixForm());
    EXPECT_EQ(toString(RegistrationMode::disabled), u"RegistrationMode.disabled"_s);
    EXPECT_EQ(toString(RegistrationMode::matrixForm), u"RegistrationMode.matrixForm"_s);
    EXPECT_EQ(toString(RegistrationMode::unavailable), u"RegistrationMode.unavailable"_s);
}

struct HintCase {
    const char* name;
    std::vector<nlohmann::json> flows;
    const char* hint;  // null: none
};

void PrintTo(const HintCase& c, std::ostream* out)
{
    *out << c.name;
}

class RegistrationStepHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(RegistrationStepHint, NamesTheStepTheServerAsksFor)
{
    const HintCase& c = GetParam();
    const auto hint = registrationStepHint(c.flows, QUrl(u"https://hs.example.org"_s));
    if (c.hint)
        EXPECT_EQ(hint, std::optional(QString::fromUtf8(c.hint))) << c.name;
    else
        EXPECT_EQ(hint, std::nullopt) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, RegistrationStepHint, ::testing::Values(
    HintCase{"e-mail without password", {flow({"m.login.email.identity"})},
        "Máy chủ sẽ yêu cầu xác minh email để hoàn tất đăng ký."},
    HintCase{"token only", {flow({"m.login.registration_token", "m.login.dummy"})},
        "Máy chủ yêu cầu mã đăng ký do quản trị viên cấp."},
    HintCase{"terms", {flow({"m.login.terms"})}, "Máy chủ sẽ yêu cầu bạn chấp nhận điều khoản khi đăng ký."},
    HintCase{"password anywhere", {flow({"m.login.email.identity"}), flow({"m.login.password"})}, nullptr},
    HintCase{"dummy only", {flow({"m.login.dummy"})}, nullptr},
    HintCase{"recaptcha only (no session to open a page for)", {flow({"m.login.recaptcha"})}, nullptr},
    HintCase{"no flows", {}, nullptr}));

TEST(RegistrationStepHint, NeedsAHomeserver)
{
    EXPECT_EQ(registrationStepHint({flow({"m.login.terms"})}, std::nullopt), std::nullopt);
}

struct RegistrationAddressCase {
    const char* typed;
    const char* url;  // null: none
};

void PrintTo(const RegistrationAddressCase& c, std::ostream* out)
{
    *out << '"' << c.typed << '"';
}

class RegistrationHomeserverAddress : public ::testing::TestWithParam<RegistrationAddressCase> {};

TEST_P(RegistrationHomeserverAddress, PlainHttpOnlyWhereTypedOrOnThisMachine)
{
    const RegistrationAddressCase& c = GetParam();
    const auto url = registrationHomeserverUri(QString::fromUtf8(c.typed));
    if (!c.url) {
        EXPECT_EQ(url, std::nullopt) << c.typed;
        return;
    }
    ASSERT_TRUE(url.has_value()) << c.typed;
    EXPECT_EQ(url->toString(), QString::fromUtf8(c.url)) << c.typed;
}

INSTANTIATE_TEST_SUITE_P(Table, RegistrationHomeserverAddress, ::testing::Values(
    RegistrationAddressCase{"", nullptr},
    RegistrationAddressCase{"   ", nullptr},
    RegistrationAddressCase{" matrix.example.org ", "https://matrix.example.org"},
    RegistrationAddressCase{"http://matrix.example.org", "http://matrix.example.org"},
    RegistrationAddressCase{"localhost:8008", "http://localhost:8008"},
    RegistrationAddressCase{"127.0.0.5:8008", "http://127.0.0.5:8008"},
    RegistrationAddressCase{"[::1]:8008", "http://[::1]:8008"},
    RegistrationAddressCase{"localhost.example.com", "https://localhost.example.com"},
    RegistrationAddressCase{"10.0.2.2:8008", "https://10.0.2.2:8008"}));

} // namespace
} // namespace zv
