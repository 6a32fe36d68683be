// The reset request and the new password against a scripted homeserver, for what the local homeserver cannot
// produce (it sends no e-mail): an accepted request and its next attempts, rate limits, an unknown address, a
// dropped connection, and the wait for the e-mail link with its retries and time limit.
#include "features/password_reset/providers/forgot_password_controller.h"
#include "features/password_reset/providers/verify_account_controller.h"
#include "tests/features/password_reset/reset_session.h"
#include "tests/features/registration/account_screen_fixture.h"
#include "tests/support/fault_server.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

QByteArray json(const nlohmann::json& value)
{
    return QByteArray::fromStdString(value.dump());
}

FaultReply answer(int status, const nlohmann::json& body)
{
    return FaultReply::body(status, json(body), "application/json");
}

const QByteArray kTokenPath = "/_matrix/client/v3/account/password/email/requestToken";
const QByteArray kPasswordPath = "/_matrix/client/v3/account/password";

nlohmann::json bodyOf(const FaultRequest& request)
{
    return nlohmann::json::parse(request.body.toStdString());
}

class PasswordResetFlow : public AccountScreenFixture
{
protected:
    void SetUp() override
    {
        AccountScreenFixture::SetUp();
        session_ = std::make_unique<ResetSession>();
    }

    void TearDown() override
    {
        forgot_.reset();
        verify_.reset();
        session_.reset();
        AccountScreenFixture::TearDown();
    }

    ForgotPasswordController& forgot()
    {
        ForgotPasswordController::Options options;
        options.now = [this] { return now_; };
        int secrets = 0;
        options.newClientSecret = [secrets]() mutable { return u"secret-%1"_s.arg(++secrets); };
        forgot_ = std::make_unique<ForgotPasswordController>(reset_, session_->access.get(), options);
        return *forgot_;
    }

    VerifyAccountController& verify()
    {
        VerifyAccountController::Options options;
        options.now = [this] { return now_; };
        options.retryInterval = 30ms;
        verify_ = std::make_unique<VerifyAccountController>(reset_, session_->access.get(), options);
        return *verify_;
    }

    bool send(const QString& email = u" lan@example.org "_s)
    {
        return runTask(forgot_->send(email, server_.url().toString()));
    }

    QDateTime now_ = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
    FaultServer server_;
    PasswordResetStateHolder reset_;
    std::unique_ptr<ResetSession> session_;
    std::unique_ptr<ForgotPasswordController> forgot_;
    std::unique_ptr<VerifyAccountController> verify_;
};

TEST_F(PasswordResetFlow, AcceptedRequestsReuseTheSecretWithTheNextAttemptAndARefusalStartsOver)
{
    forgot();
    server_.on(kTokenPath, answer(200, {{"sid", "sid-1"}}));
    EXPECT_TRUE(send());
    ASSERT_TRUE(reset_.value().has_value());
    EXPECT_TRUE(reset_.value()->isComplete());
    EXPECT_EQ(reset_.value()->homeserverUrl, server_.url());
    EXPECT_EQ(reset_.value()->sid, u"sid-1"_s);
    EXPECT_EQ(forgot_->value().message, std::nullopt);

    EXPECT_TRUE(send());
    EXPECT_TRUE(send());
    ASSERT_EQ(server_.requests().size(), 3);
    const nlohmann::json first = bodyOf(server_.requests()[0]);
    // Exactly the three fields, the e-mail trimmed, no token.
    EXPECT_EQ(first, (nlohmann::json{{"client_secret", "secret-1"}, {"email", "lan@example.org"}, {"send_attempt", 1}}));
    EXPECT_FALSE(server_.requests()[0].hasHeader("Authorization"));
    EXPECT_EQ(bodyOf(server_.requests()[1])["send_attempt"], 2);
    EXPECT_EQ(bodyOf(server_.requests()[2])["send_attempt"], 3);
    EXPECT_EQ(bodyOf(server_.requests()[2])["client_secret"], "secret-1");

    server_.on(kTokenPath, answer(400, {{"errcode", "M_THREEPID_NOT_FOUND"}, {"error", "Email not found"}}));
    EXPECT_FALSE(send());
    EXPECT_EQ(reset_.value()->mode, PasswordResetMode::emailUnavailable);
    EXPECT_EQ(reset_.value()->sendAttempt, 0);
    EXPECT_EQ(forgot_->value().message, ForgotPasswordMessage::neutral);

    server_.on(kTokenPath, answer(200, {{"sid", "sid-2"}}));
    EXPECT_TRUE(send());
    const nlohmann::json fresh = bodyOf(server_.requests().back());
    EXPECT_EQ(fresh["send_attempt"], 1);
    EXPECT_EQ(fresh["client_secret"], "secret-2");
}

TEST_F(PasswordResetFlow, ARateLimitBlocksRequestsLocallyUntilItsWaitHasPassed)
{
    forgot();
    server_.on(kTokenPath,
        answer(429, {{"errcode", "M_LIMIT_EXCEEDED"}, {"error", "Too many requests"}, {"retry_after_ms", 30000}}));
    EXPECT_FALSE(send());
    EXPECT_EQ(forgot_->value().message, ForgotPasswordMessage::failure);
    EXPECT_EQ(forgot_->value().cooldownEnd, now_.addSecs(30));
    EXPECT_EQ(reset_.value()->mode, PasswordResetMode::failed);

    now_ = now_.addSecs(29);
    EXPECT_FALSE(send());
    EXPECT_EQ(forgot_->value().message, ForgotPasswordMessage::wait);
    EXPECT_EQ(server_.requests().size(), 1);

    // A wait that is not a whole number clears the cooldown.
    now_ = now_.addSecs(2);
    server_.on(kTokenPath, answer(429, {{"errcode", "M_LIMIT_EXCEEDED"}, {"retry_after_ms", "soon"}}));
    EXPECT_FALSE(send());
    EXPECT_EQ(server_.requests().size(), 2);
    EXPECT_EQ(forgot_->value().cooldownEnd, std::nullopt);
    EXPECT_FALSE(send());
    EXPECT_EQ(server_.requests().size(), 3);
}

TEST_F(PasswordResetFlow, EmptyInputsAndADroppedConnectionSendNothingOrChangeNothing)
{
    forgot();
    EXPECT_FALSE(runTask(forgot_->send(u"   "_s, server_.url().toString())));
    EXPECT_EQ(forgot_->value().message, ForgotPasswordMessage::enterEmail);
    EXPECT_FALSE(runTask(forgot_->send(u"lan@example.org"_s, u" "_s)));
    EXPECT_EQ(forgot_->value().message, ForgotPasswordMessage::serverEmpty);
    EXPECT_FALSE(runTask(forgot_->send(u"lan@example.org"_s, u"https://"_s)));
    EXPECT_EQ(forgot_->value().message, ForgotPasswordMessage::invalidServer);
    EXPECT_TRUE(server_.requests().isEmpty());

    const PasswordResetState held = PasswordResetState::fromResponse(u"s"_s, server_.url(), 1, u"sid"_s);
    reset_.set(held);
    FaultReply cut;
    cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"si";
    server_.on(kTokenPath, cut);
    EXPECT_FALSE(send());
    EXPECT_EQ(forgot_->value().message, ForgotPasswordMessage::failure);
    EXPECT_EQ(reset_.value(), held);
    EXPECT_FALSE(forgot_->value().sending);
}

TEST_F(PasswordResetFlow, TheNewPasswordWaitsForTheEmailLinkAndCompletesByItself)
{
    reset_.set(PasswordResetState::fromResponse(u"secret"_s, server_.url(), 1, u"sid-1"_s));
    verify();
    const nlohmann::json waiting{{"session", "uia-1"}, {"flows", {{{"stages", {"m.login.email.identity"}}}}},
        {"params", nlohmann::json::object()}, {"errcode", "M_UNAUTHORIZED"}, {"error", "Email not validated"}};
    server_.on(kPasswordPath, answer(401, waiting));

    EXPECT_EQ(verify_->submit(u"short 7"_s), VerifyAccountController::SubmitOutcome::refusedLocally);
    EXPECT_EQ(verify_->value().message, VerifyAccountMessage::tooShort);
    EXPECT_TRUE(server_.requests().isEmpty());

    EXPECT_EQ(verify_->submit(u" eight 8"_s), VerifyAccountController::SubmitOutcome::started);
    ASSERT_TRUE(waitFor([&] { return verify_->value().waiting; }));
    const nlohmann::json first = bodyOf(server_.requests()[0]);
    EXPECT_EQ(first, (nlohmann::json{{"new_password", " eight 8"}, {"logout_devices", false},
                         {"auth", {{"type", "m.login.email.identity"},
                                      {"threepid_creds", {{"sid", "sid-1"}, {"client_secret", "secret"}}}}}}));

    // The link is opened: the next retry succeeds.
    ASSERT_TRUE(waitFor([&] { return server_.requests().size() >= 3; }));
    server_.on(kPasswordPath, answer(200, nlohmann::json::object()));
    ASSERT_TRUE(waitFor([&] { return verify_->completed(); }));
    EXPECT_EQ(bodyOf(server_.requests().last()),
        (nlohmann::json{{"new_password", " eight 8"}, {"logout_devices", false}, {"auth", {{"session", "uia-1"}}}}));
    EXPECT_FALSE(verify_->isRetrying());
    EXPECT_EQ(reset_.value(), std::nullopt);
    EXPECT_EQ(toText(*verify_->value().message), u"Mật khẩu đã được đặt lại. Bạn có thể đăng nhập."_s);

    // The reset is over: the button has nothing left to send.
    EXPECT_EQ(verify_->submit(u"another password"_s), VerifyAccountController::SubmitOutcome::noReset);
}

TEST_F(PasswordResetFlow, ARefusalOfARetryStopsTheWaitAndKeepsTheReset)
{
    reset_.set(PasswordResetState::fromResponse(u"secret"_s, server_.url(), 1, u"sid-1"_s));
    verify();
    server_.on(kPasswordPath, answer(401, {{"session", "uia-1"}, {"flows", {{{"stages", {"m.login.email.identity"}}}}}}));
    verify_->submit(u"password 1"_s);
    ASSERT_TRUE(waitFor([&] { return verify_->isRetrying(); }));

    server_.on(kPasswordPath, answer(403, {{"errcode", "M_FORBIDDEN"}, {"error", "No"}}));
    ASSERT_TRUE(waitFor([&] { return !verify_->isRetrying(); }));
    EXPECT_EQ(verify_->value().message, VerifyAccountMessage::failed);
    EXPECT_FALSE(verify_->value().submitting);
    EXPECT_FALSE(verify_->value().waiting);
    EXPECT_EQ(bodyOf(server_.requests().last())["auth"], (nlohmann::json{{"session", "uia-1"}}));
    EXPECT_TRUE(reset_.value().has_value());
}

TEST_F(PasswordResetFlow, TheWaitEndsAfterItsLimitAndOtherAnswersStopIt)
{
    reset_.set(PasswordResetState::fromResponse(u"secret"_s, server_.url(), 1, u"sid-1"_s));
    verify();
    server_.on(kPasswordPath, answer(401, {{"session", "uia-1"}, {"flows", {{{"stages", {"m.login.email.identity"}}}}}}));
    verify_->submit(u"password 1"_s);
    ASSERT_TRUE(waitFor([&] { return verify_->isRetrying(); }));
    now_ = now_.addSecs(300);
    ASSERT_TRUE(waitFor([&] { return !verify_->isRetrying(); }));
    const qsizetype sent = server_.requests().size();
    EXPECT_EQ(verify_->value().message, VerifyAccountMessage::expired);
    QTest::qWait(100);
    EXPECT_EQ(server_.requests().size(), sent);
    EXPECT_TRUE(reset_.value().has_value());

    struct Case {
        const char* name;
        int status;
        nlohmann::json body;
        VerifyAccountMessage message;
    };
    const std::vector<Case> cases{
        {"another stage", 401, {{"session", "uia-2"}, {"flows", {{{"stages", {"m.login.recaptcha"}}}}}},
            VerifyAccountMessage::otherStep},
        {"no session", 401, {{"flows", {{{"stages", {"m.login.email.identity"}}}}}}, VerifyAccountMessage::otherStep},
        {"a plain refusal", 403, {{"errcode", "M_FORBIDDEN"}, {"error", "No"}}, VerifyAccountMessage::failed},
    };
    for (const Case& c : cases) {
        now_ = now_.addSecs(1);
        server_.on(kPasswordPath, answer(c.status, c.body));
        verify_->submit(u"password 1"_s);
        ASSERT_TRUE(waitFor([&] { return !verify_->value().submitting && verify_->value().message; })) << c.name;
        EXPECT_EQ(verify_->value().message, c.message) << c.name;
        EXPECT_FALSE(verify_->isRetrying()) << c.name;
    }

    // Cancelling forgets the reset.
    verify_->cancel();
    EXPECT_EQ(reset_.value(), std::nullopt);
}

} // namespace
} // namespace zv::test
