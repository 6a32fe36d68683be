// The answers of a bootstrap run: to user-interactive auth rounds (which stage is submitted, or the text the
// run is cancelled with), and to the library's steps in the set-up and the reset flow.
#include "core/matrix/crypto/matrix_crypto_service.h"
#include "core/matrix/crypto/setup/bootstrap_step_answers.h"
#include "platform/matrix/api/uia.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using nlohmann::json;

namespace zv::test {
namespace {

using matrix::e2ee::BootstrapAnswer;
using matrix::e2ee::BootstrapStatus;
using matrix::e2ee::BootstrapStep;

matrix::UiaState uiaRound(const std::vector<std::vector<std::string>>& flows, const std::string& session = "S1")
{
    json body{{"session", session}, {"flows", json::array()}};
    for (const auto& stages : flows)
        body["flows"].push_back(json{{"stages", stages}});
    return matrix::UiaState::fromJson(body);
}

struct UiaCase
{
    const char* name;
    std::vector<std::vector<std::string>> flows;
    bool dummyTried;
    bool passwordTried;
    std::optional<QString> userId;
    std::optional<QString> password;
    // The stage submitted, or empty when the round is cancelled with `cancel`.
    std::string submitted;
    QString cancel;
};

class BootstrapUia : public ::testing::TestWithParam<UiaCase>
{
};

TEST_P(BootstrapUia, SubmitsAStageOrCancelsWithATextTheScreensRecognise)
{
    const UiaCase& c = GetParam();
    QSet<QString> dummy;
    QSet<QString> password;
    if (c.dummyTried)
        dummy.insert(u"S1"_s);
    if (c.passwordTried)
        password.insert(u"S1"_s);
    const auto answer = MatrixCryptoService::handleBootstrapUiaEvent(dummy, password, uiaRound(c.flows), c.userId,
        c.password);
    if (c.submitted.empty()) {
        EXPECT_FALSE(answer.submit.has_value());
        EXPECT_EQ(answer.cancelText, c.cancel);
        return;
    }
    ASSERT_TRUE(answer.submit.has_value());
    EXPECT_EQ((*answer.submit)["type"], c.submitted);
    EXPECT_EQ((*answer.submit)["session"], "S1");
    if (c.submitted == "m.login.password") {
        EXPECT_EQ((*answer.submit)["identifier"], (json{{"type", "m.id.user"}, {"user", "@ann:hs"}}));
        EXPECT_EQ((*answer.submit)["password"], "secret pw");
        EXPECT_TRUE(password.contains(u"S1"_s)) << "the request is remembered as password-tried";
    } else {
        EXPECT_TRUE(dummy.contains(u"S1"_s)) << "the request is remembered as dummy-tried";
    }
}

const std::optional<QString> kUser = u"@ann:hs"_s;
const std::optional<QString> kPassword = u"secret pw"_s;

INSTANTIATE_TEST_SUITE_P(Table, BootstrapUia, ::testing::Values(
    UiaCase{"dummyFirst", {{"m.login.dummy"}, {"m.login.password"}}, false, false, kUser, kPassword,
        "m.login.dummy", {}},
    UiaCase{"passwordAfterDummy", {{"m.login.dummy"}, {"m.login.password"}}, true, false, kUser, kPassword,
        "m.login.password", {}},
    UiaCase{"passwordAskedAgain", {{"m.login.password"}}, true, true, kUser, kPassword, "",
        u"UIA_INVALID_PASSWORD: Mật khẩu tài khoản không đúng (M_FORBIDDEN)"_s},
    UiaCase{"noPassword", {{"m.login.password"}}, false, false, kUser, std::nullopt, "",
        u"UIA_PASSWORD_REQUIRED: stages={m.login.password}"_s},
    UiaCase{"emptyPassword", {{"m.login.password"}}, false, false, kUser, u""_s, "",
        u"UIA_PASSWORD_REQUIRED: stages={m.login.password}"_s},
    UiaCase{"noUser", {{"m.login.password"}, {"m.login.sso"}}, false, false, std::nullopt, kPassword, "",
        u"UIA_PASSWORD_REQUIRED: stages={m.login.password, m.login.sso}"_s},
    UiaCase{"ssoOnly", {{"m.login.sso"}}, false, false, kUser, kPassword, "",
        u"UIA_SSO_REQUIRED: stages={m.login.sso}"_s},
    UiaCase{"unstableSso", {{"org.matrix.login.sso"}, {"m.login.recaptcha"}}, false, false, kUser, kPassword, "",
        u"UIA_SSO_REQUIRED: stages={org.matrix.login.sso, m.login.recaptcha}"_s},
    UiaCase{"unsupported", {{"m.login.recaptcha", "m.login.terms"}}, false, false, kUser, kPassword, "",
        u"UIA_UNSUPPORTED_STAGE: stages={m.login.recaptcha}"_s},
    UiaCase{"dummyRefused", {{"m.login.dummy"}}, true, false, kUser, kPassword, "",
        u"UIA_UNSUPPORTED_STAGE: stages={m.login.dummy}"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// One request asked three times: the dummy stage, then the password, then the password was refused.
TEST(BootstrapUiaRun, TriesEachStageOncePerRequestAndANewRunTriesAgain)
{
    const auto round = uiaRound({{"m.login.dummy"}, {"m.login.password"}});
    for (int run = 0; run < 2; ++run) {
        QSet<QString> dummy;
        QSet<QString> password;
        QStringList answers;
        for (int i = 0; i < 3; ++i) {
            const auto answer = MatrixCryptoService::handleBootstrapUiaEvent(dummy, password, round, kUser, kPassword);
            answers << (answer.submit ? QString::fromStdString((*answer.submit)["type"].get<std::string>())
                                      : answer.cancelText.section(u':', 0, 0));
        }
        EXPECT_EQ(answers, (QStringList{u"m.login.dummy"_s, u"m.login.password"_s, u"UIA_INVALID_PASSWORD"_s}));
        // Another request of the same run (another session) starts over.
        const auto other = MatrixCryptoService::handleBootstrapUiaEvent(dummy, password,
            uiaRound({{"m.login.dummy"}}, "S2"), kUser, kPassword);
        ASSERT_TRUE(other.submit);
        EXPECT_EQ((*other.submit)["session"], "S2");
    }
}

// ---- step answers

enum class Expect { no, yes, abort };

struct StepCase
{
    const char* name;
    BootstrapStepAnswers::Flow flow;
    BootstrapStep step;
    BootstrapStepAnswers::DefaultKey server = BootstrapStepAnswers::DefaultKey::absent;
    Expect expect = Expect::no;
    // The run's end after this step: failure text, or the key it finished with.
    std::optional<QString> failure = std::nullopt;
    bool finishes = false;
};

class BootstrapSteps : public ::testing::TestWithParam<StepCase>
{
};

TEST_P(BootstrapSteps, AnswerAsTheFlowRequires)
{
    const StepCase& c = GetParam();
    int probes = 0;
    QStringList stored;
    BootstrapStepAnswers::Hooks hooks;
    hooks.probeDefaultKey = [&]() -> QCoro::Task<BootstrapStepAnswers::DefaultKey> {
        ++probes;
        co_return c.server;
    };
    hooks.storeRecoveryKey = [&](QString key) -> QCoro::Task<void> {
        stored << key;
        co_return;
    };
    BootstrapStepAnswers answers(c.flow, u"pass phrase"_s, hooks);
    BootstrapStatus status;
    status.step = c.step;
    if (c.step == BootstrapStep::Done)
        status.recoveryKey = u"EsT1 new key"_s;
    const BootstrapAnswer answer = runTask(answers.answer(status));
    EXPECT_EQ(answer.abort, c.expect == Expect::abort);
    EXPECT_EQ(answer.yes, c.expect == Expect::yes);
    const bool reset = c.flow == BootstrapStepAnswers::Flow::reset;
    EXPECT_EQ(answer.passphrase, reset && c.step == BootstrapStep::AskNewKey ? u"pass phrase"_s : QString());
    EXPECT_TRUE(answer.recoveryKey.isEmpty()) << "an old store is never unlocked";
    EXPECT_EQ(probes, !reset && c.step == BootstrapStep::AskNewKey ? 1 : 0);
    EXPECT_EQ(answers.failure(), c.failure);
    EXPECT_EQ(answers.finished(), c.finishes || c.failure.has_value());
    if (c.step == BootstrapStep::Done) {
        EXPECT_EQ(answers.recoveryKey(), u"EsT1 new key"_s);
        EXPECT_EQ(stored, reset ? QStringList{u"EsT1 new key"_s} : QStringList{}) << "only a reset stores it itself";
    }
}

using Flow = BootstrapStepAnswers::Flow;
using Server = BootstrapStepAnswers::DefaultKey;
const QString kExisting = u"Existing SSSS found. Please restore instead of creating new."_s;

INSTANTIATE_TEST_SUITE_P(Table, BootstrapSteps, ::testing::Values(
    StepCase{"setUpLoading", Flow::setUp, BootstrapStep::Loading},
    StepCase{"setUpKeepsStore", Flow::setUp, BootstrapStep::AskWipeSecretStorage},
    StepCase{"setUpDoesNotUseStore", Flow::setUp, BootstrapStep::AskUseExistingSecretStorage},
    StepCase{"setUpRefusesUnlock", Flow::setUp, BootstrapStep::AskUnlockSecretStorage, Server::absent, Expect::abort,
        kExisting},
    StepCase{"setUpIgnoresBadSecrets", Flow::setUp, BootstrapStep::AskBadSecrets},
    StepCase{"setUpNewKey", Flow::setUp, BootstrapStep::AskNewKey, Server::absent, Expect::no},
    StepCase{"setUpNewKeyButServerHasOne", Flow::setUp, BootstrapStep::AskNewKey, Server::present, Expect::abort,
        kExisting},
    StepCase{"setUpNewKeyServerUnknown", Flow::setUp, BootstrapStep::AskNewKey, Server::unknown, Expect::abort,
        u"Không xác minh được khoá bảo mật hiện có trên máy chủ. Vui lòng kiểm tra kết nối mạng rồi thử lại."_s},
    StepCase{"setUpKeepsCrossSigning", Flow::setUp, BootstrapStep::AskWipeCrossSigning},
    StepCase{"setUpCreatesCrossSigning", Flow::setUp, BootstrapStep::AskSetUpCrossSigning, Server::absent, Expect::yes},
    StepCase{"setUpKeepsBackup", Flow::setUp, BootstrapStep::AskWipeBackup},
    StepCase{"setUpCreatesBackup", Flow::setUp, BootstrapStep::AskSetUpBackup, Server::absent, Expect::yes},
    StepCase{"setUpError", Flow::setUp, BootstrapStep::Error, Server::absent, Expect::no, u"SSSS Setup failed"_s},
    StepCase{"setUpDone", Flow::setUp, BootstrapStep::Done, Server::absent, Expect::no, std::nullopt, true},
    StepCase{"resetWipesStore", Flow::reset, BootstrapStep::AskWipeSecretStorage, Server::absent, Expect::yes},
    StepCase{"resetDoesNotUseStore", Flow::reset, BootstrapStep::AskUseExistingSecretStorage},
    StepCase{"resetSkipsUnlock", Flow::reset, BootstrapStep::AskUnlockSecretStorage},
    StepCase{"resetNewKeyUnderPassphrase", Flow::reset, BootstrapStep::AskNewKey, Server::present, Expect::no},
    StepCase{"resetWipesCrossSigning", Flow::reset, BootstrapStep::AskWipeCrossSigning, Server::absent, Expect::yes},
    StepCase{"resetCreatesCrossSigning", Flow::reset, BootstrapStep::AskSetUpCrossSigning, Server::absent,
        Expect::yes},
    StepCase{"resetWipesBackup", Flow::reset, BootstrapStep::AskWipeBackup, Server::absent, Expect::yes},
    StepCase{"resetCreatesBackup", Flow::reset, BootstrapStep::AskSetUpBackup, Server::absent, Expect::yes},
    StepCase{"resetError", Flow::reset, BootstrapStep::Error, Server::absent, Expect::no, u"Bootstrap failed"_s},
    StepCase{"resetDone", Flow::reset, BootstrapStep::Done, Server::absent, Expect::no, std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A run ends once: the library's error text is kept, and steps after the end are neither answered nor change it.
TEST(BootstrapStepsRun, FinishesOnceAndIgnoresLaterSteps)
{
    BootstrapStepAnswers answers(Flow::setUp, {}, {});
    BootstrapStatus error;
    error.step = BootstrapStep::Error;
    error.lastError = u"UIA_PASSWORD_REQUIRED: stages={m.login.password}"_s;
    runTask(answers.answer(error));
    EXPECT_EQ(answers.failure(), error.lastError);
    for (const BootstrapStep later : {BootstrapStep::AskSetUpBackup, BootstrapStep::Error, BootstrapStep::Done}) {
        BootstrapStatus status;
        status.step = later;
        status.recoveryKey = u"late key"_s;
        const BootstrapAnswer answer = runTask(answers.answer(status));
        EXPECT_FALSE(answer.yes);
        EXPECT_FALSE(answer.abort);
    }
    EXPECT_EQ(answers.failure(), error.lastError);
    EXPECT_FALSE(answers.recoveryKey());

    // A done step without a new key finishes with none.
    BootstrapStepAnswers kept(Flow::setUp, {}, {});
    BootstrapStatus done;
    done.step = BootstrapStep::Done;
    runTask(kept.answer(done));
    EXPECT_TRUE(kept.finished());
    EXPECT_FALSE(kept.recoveryKey());
    EXPECT_FALSE(kept.failure());
}

} // namespace
} // namespace zv::test
