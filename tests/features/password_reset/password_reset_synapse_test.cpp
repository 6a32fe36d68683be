// The reset request against the local homeserver, which sends no e-mail: the request goes out with exactly its
// three fields and no token to the typed homeserver, the refusal is shown with the Part's failure text and
// leaves a state that starts over; a new password with an unknown e-mail session is refused.
#include "core/l10n/l10n_providers.h"
#include "features/password_reset/providers/forgot_password_controller.h"
#include "features/password_reset/providers/verify_account_controller.h"
#include "features/password_reset/screens/forgot_password_screen.h"
#include "shared/widgets/account_form.h"
#include "tests/features/password_reset/reset_session.h"
#include "tests/features/registration/account_screen_fixture.h"
#include "tests/support/homeserver.h"

#include <QPushButton>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class PasswordResetSynapse : public SessionScreenFixture<ResetSession>
{
protected:
};

TEST_F(PasswordResetSynapse, TheRequestGoesToTheTypedServerAndItsRefusalShowsTheFailureText)
{
    container().read(localeProvider).setLocale(u"vi"_s);
    auto* screen = showScreen<ForgotPasswordScreen>(u"/forgot-password"_s, [this] {
        return new ForgotPasswordScreen(container(), &router(), u"https://hs.invalid"_s);
    });
    ASSERT_NE(screen, nullptr);
    screen->homeserverField()->setText(homeserverUrl().authority());
    screen->emailField()->setText(u"  lan@example.org "_s);
    click(screen->sendButton());
    ASSERT_TRUE(waitFor([&] { return screen->messageLabel()->isVisible(); }, 20000));
    EXPECT_EQ(screen->messageLabel()->text(), u"Không thể gửi email xác minh. Vui lòng thử lại."_s);
    EXPECT_TRUE(screen->sendButton()->isEnabled());
    EXPECT_EQ(router().location(), u"/forgot-password"_s);

    ASSERT_EQ(session_->sent().size(), 1);
    const SentRequest& sent = session_->sent().first();
    EXPECT_EQ(sent.url.toString(),
        homeserverUrl().toString(QUrl::StripTrailingSlash) + u"/_matrix/client/v3/account/password/email/requestToken"_s);
    EXPECT_FALSE(sent.authorized);
    ASSERT_TRUE(sent.body.is_object());
    EXPECT_EQ(sent.body.size(), 3u);
    EXPECT_EQ(sent.body["email"], "lan@example.org");
    EXPECT_EQ(sent.body["send_attempt"], 1);
    EXPECT_EQ(QUuid::fromString(QString::fromStdString(sent.body["client_secret"].get<std::string>())).version(),
        QUuid::Random);

    const auto state = container().read(passwordResetStateProvider).value();
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->mode, PasswordResetMode::failed);
    EXPECT_EQ(state->sendAttempt, 0);
    EXPECT_EQ(screen->controller().value().cooldownEnd, std::nullopt);

    // The next request starts over with a new secret.
    click(screen->sendButton());
    ASSERT_TRUE(waitFor([&] { return session_->sent().size() == 2 && !screen->controller().value().sending; }, 20000));
    EXPECT_EQ(session_->sent()[1].body["send_attempt"], 1);
    EXPECT_NE(session_->sent()[1].body["client_secret"], sent.body["client_secret"]);
}

TEST_F(PasswordResetSynapse, ANewPasswordForAnUnknownSessionIsNotReportedAsDone)
{
    PasswordResetStateHolder reset;
    reset.set(PasswordResetState::fromResponse(u"unknown-secret"_s, homeserverUrl(), 1, u"unknown-sid"_s));
    VerifyAccountController verify(reset, session_->access.get());
    EXPECT_EQ(verify.submit(u"a new password"_s), VerifyAccountController::SubmitOutcome::started);
    ASSERT_TRUE(waitFor([&] { return !verify.value().submitting && verify.value().message; }, 20000));
    // The server has no e-mail: it refuses the submission outright, without interactive authentication.
    EXPECT_EQ(verify.value().message, VerifyAccountMessage::failed);
    EXPECT_FALSE(verify.isRetrying());
    EXPECT_TRUE(reset.value().has_value());
    const SentRequest& sent = session_->sent().last();
    EXPECT_FALSE(sent.authorized);
    EXPECT_EQ(sent.body["auth"]["type"], "m.login.email.identity");
}

} // namespace
} // namespace zv::test
