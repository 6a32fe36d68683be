// The reset request and verification screens through the router: messages, the language picker, the way
// on to "/verify" and back, and screenshots in both themes.
#include "core/l10n/l10n_providers.h"
#include "features/password_reset/providers/forgot_password_controller.h"
#include "features/password_reset/providers/verify_account_controller.h"
#include "features/password_reset/screens/forgot_password_screen.h"
#include "features/password_reset/screens/verify_account_screen.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/language_sheet.h"
#include "tests/features/password_reset/reset_session.h"
#include "tests/features/registration/account_screen_fixture.h"
#include "tests/support/fault_server.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

class PasswordResetScreens : public SessionScreenFixture<ResetSession>
{
protected:
    PageHost& open(const QString& location)
    {
        return show({{.path = u"/forgot-password"_s, .builder = [this](const platform::router::RouteState&) -> QWidget* {
                         return new ForgotPasswordScreen(container(), &router(), server_.url().toString());
                     }},
                        {.path = u"/verify"_s, .builder = [this](const platform::router::RouteState&) -> QWidget* {
                             return new VerifyAccountScreen(container(), &router());
                         }}},
            location);
    }

    FaultServer server_;
};

TEST_F(PasswordResetScreens, AnAcceptedRequestOpensTheVerificationScreenAndCancelComesBack)
{
    container().read(localeProvider).setLocale(u"vi"_s);
    server_.on("/_matrix/client/v3/account/password/email/requestToken",
        FaultReply::body(200, R"({"sid": "sid-9"})", "application/json"));
    open(u"/login"_s);
    auto pushing = router().push(u"/forgot-password"_s);
    QCoreApplication::processEvents();
    ForgotPasswordScreen* screen = host_->screen<ForgotPasswordScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->homeserverField()->text(), server_.url().toString());
    EXPECT_EQ(screen->topBar()->title(), u"Lấy lại mật khẩu?"_s);

    click(screen->sendButton());
    EXPECT_EQ(screen->messageLabel()->objectName(), u"password-reset-message"_s);
    EXPECT_EQ(screen->messageLabel()->text(), u"Vui lòng nhập email."_s);

    screen->emailField()->setText(u"lan@example.org"_s);
    click(screen->sendButton());
    ASSERT_TRUE(waitFor([&] { return router().location() == u"/verify"_s; }));
    VerifyAccountScreen* verify = host_->screen<VerifyAccountScreen>();
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(container().read(passwordResetStateProvider).value()->sid, u"sid-9"_s);

    verify->passwordField()->setText(u"1234567"_s);
    click(verify->resetButton());
    EXPECT_EQ(verify->messageLabel()->objectName(), u"verification-message"_s);
    EXPECT_EQ(verify->messageLabel()->text(), u"Mật khẩu mới phải có ít nhất 8 ký tự."_s);

    click(verify->cancelButton());
    EXPECT_EQ(router().location(), u"/forgot-password"_s);
    EXPECT_EQ(container().read(passwordResetStateProvider).value(), std::nullopt);
}

TEST_F(PasswordResetScreens, WithoutAResetTheVerificationScreenGoesBack)
{
    open(u"/login"_s);
    auto pushing = router().push(u"/verify"_s);
    QCoreApplication::processEvents();
    VerifyAccountScreen* verify = host_->screen<VerifyAccountScreen>();
    ASSERT_NE(verify, nullptr);
    verify->passwordField()->setText(u"long enough"_s);
    click(verify->resetButton());
    EXPECT_EQ(router().location(), u"/login"_s);
}

TEST_F(PasswordResetScreens, TheLanguagePickerMarksTheCurrentLanguageAndSwitchesTheTexts)
{
    container().read(localeProvider).setLocale(u"vi"_s);
    PageHost& host = open(u"/forgot-password"_s);
    ForgotPasswordScreen* screen = host.screen<ForgotPasswordScreen>();
    ASSERT_NE(screen, nullptr);
    click(screen->languageButton());
    LanguageSheet* sheet = screen->languageSheet();
    ASSERT_NE(sheet, nullptr);
    const auto row = [&](const QString& code) -> LanguageSheetRow* {
        for (LanguageSheetRow* candidate : sheet->rows())
            if (candidate->code() == code)
                return candidate;
        return nullptr;
    };
    EXPECT_TRUE(row(u"vi"_s)->isCurrent());
    EXPECT_FALSE(row(u"en"_s)->isCurrent());
    // The open picker follows a language change made elsewhere.
    container().read(localeProvider).setLocale(u"km"_s);
    EXPECT_TRUE(row(u"km"_s)->isCurrent());
    EXPECT_FALSE(row(u"vi"_s)->isCurrent());
    container().read(localeProvider).setLocale(u"vi"_s);
    screenshot(host, u"forgot-password-language-sheet"_s);
    click(row(u"zh"_s));
    EXPECT_EQ(container().read(localeProvider).value(), u"zh"_s);
    EXPECT_EQ(screen->topBar()->title(), u"忘记密码?"_s);
    EXPECT_EQ(screen->sendButton()->text(), u"发送验证码"_s);
    EXPECT_TRUE(waitFor([&] { return screen->languageSheet() == nullptr; }));
    container().read(localeProvider).setLocale(u"en"_s);
    EXPECT_EQ(screen->sendButton()->text(), u"Send Verification Code"_s);
}

TEST_F(PasswordResetScreens, Screenshots)
{
    container().read(localeProvider).setLocale(u"vi"_s);
    open(u"/forgot-password"_s);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setTheme(mode);
        const QString theme = mode == ThemeMode::light ? u"light"_s : u"dark"_s;
        router().go(u"/forgot-password?theme="_s + theme);
        QCoreApplication::processEvents();
        ForgotPasswordScreen* screen = host_->screen<ForgotPasswordScreen>();
        ASSERT_NE(screen, nullptr);
        screen->emailField()->setText(u"lan@example.org"_s);
        ForgotPasswordViewState state;
        state.message = ForgotPasswordMessage::neutral;
        screen->controller().set(state);
        QCoreApplication::processEvents();
        screenshot(*host_, u"forgot-password-"_s + theme);

        container().read(passwordResetStateProvider).set(
            PasswordResetState::fromResponse(u"s"_s, server_.url(), 1, u"sid"_s));
        router().go(u"/verify?theme="_s + theme);
        QCoreApplication::processEvents();
        VerifyAccountScreen* verify = host_->screen<VerifyAccountScreen>();
        ASSERT_NE(verify, nullptr);
        verify->passwordField()->setText(u"abc"_s);
        click(verify->resetButton());
        screenshot(*host_, u"verify-account-"_s + theme);
    }
}

} // namespace
} // namespace zv::test
