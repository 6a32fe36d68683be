// The registration screen through the router: the address it opens with, the decision card, the form with its
// validators and hint, the consent links, the way back, and screenshots in both themes.
#include "core/l10n/l10n_providers.h"
#include "core/matrix/server/homeserver_capability_service.h"
#include "features/registration/providers/register_controller.h"
#include "features/registration/screens/register_screen.h"
#include "shared/widgets/account_form.h"
#include "shared/widgets/glyph_button.h"
#include "tests/features/registration/account_screen_fixture.h"
#include "tests/features/registration/account_session.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

// Nothing listens there: a probe gets no answer at all.
const QString kSilentServer = u"http://127.0.0.1:9"_s;

class RegisterScreenTest : public SessionScreenFixture<AccountSession>
{
protected:
    platform::router::Route registerRoute()
    {
        return {.path = u"/register"_s, .builder = [this](const platform::router::RouteState& s) -> QWidget* {
            std::optional<QString> homeserver;
            if (s.queryParameters.contains(u"homeserver"_s))
                homeserver = s.queryParameters.value(u"homeserver"_s);
            return new RegisterScreen(container(), &router(),
                {u"matrix.example.org"_s, QUrl(u"https://www.example.com/terms/"_s),
                    QUrl(u"https://www.example.com/privacy/"_s)},
                homeserver, &probe_);
        }};
    }

    RegisterScreen& open(const QString& location)
    {
        PageHost& host = show({registerRoute()}, location);
        RegisterScreen* screen = host.screen<RegisterScreen>();
        EXPECT_NE(screen, nullptr);
        return *screen;
    }

    // The form as a probe that allows registration with these flows leaves it.
    static void offerForm(RegisterScreen& screen, std::vector<nlohmann::json> flows)
    {
        HomeserverCapabilities capabilities;
        capabilities.registrationAllowed = true;
        capabilities.registrationFlows = std::move(flows);
        RegisterFormState state;
        state.decision = RegistrationFlowPolicy::decide(capabilities);
        state.capabilities = std::make_shared<const HomeserverCapabilities>(capabilities);
        screen.controller().set(state);
        QCoreApplication::processEvents();
    }

    HomeserverCapabilityService probe_{quickProbes()};
};

TEST_F(RegisterScreenTest, OpensOnTheGivenOrDefaultAddressWithoutADecision)
{
    RegisterScreen& given = open(u"/register?homeserver=http%3A%2F%2Fhs.example.net%3A8448"_s);
    EXPECT_EQ(given.addressField()->text(), u"http://hs.example.net:8448"_s);
    EXPECT_FALSE(given.decisionCard()->isVisible());
    EXPECT_FALSE(given.form()->isVisible());

    router().go(u"/register"_s);
    QCoreApplication::processEvents();
    RegisterScreen* fallback = host_->screen<RegisterScreen>();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->addressField()->text(), u"https://matrix.example.org"_s);
    EXPECT_FALSE(fallback->decisionCard()->isVisible());
    EXPECT_EQ(fallback->topBar()->title(), u"Đăng ký Matrix"_s);
}

TEST_F(RegisterScreenTest, AServerWithoutAnswerGivesTheUnclearCardAndAnEmptyAddressKeepsIt)
{
    RegisterScreen& screen = open(u"/register?homeserver="_s + QString::fromLatin1(QUrl::toPercentEncoding(kSilentServer)));
    click(screen.checkButton());
    ASSERT_TRUE(waitFor([&] { return screen.decisionCard()->isVisible(); }));
    EXPECT_EQ(screen.decisionCard()->text(),
        u"Không thể xác nhận máy chủ có cho phép đăng ký hay không. Vui lòng thử lại."_s);
    EXPECT_EQ(screen.decisionCard()->tone(), MessageCard::Tone::neutral);
    EXPECT_FALSE(screen.form()->isVisible());
    EXPECT_FALSE(screen.errorLabel()->isVisible());

    screen.addressField()->setText(u"   "_s);
    click(screen.checkButton());
    EXPECT_TRUE(screen.decisionCard()->isVisible());
    EXPECT_TRUE(screen.errorLabel()->isVisible());
    EXPECT_EQ(screen.errorLabel()->text(), u"Vui lòng nhập máy chủ hợp lệ."_s);
    // No hint is worked out from an empty address.
    offerForm(screen, {{{"stages", {"m.login.terms"}}}});
    screen.addressField()->setText(QString());
    EXPECT_FALSE(screen.stepHintLabel()->isVisible());
}

TEST_F(RegisterScreenTest, ARefusingServerShowsItsWordsInTheErrorCard)
{
    RegisterScreen& screen = open(u"/register"_s);
    RegisterFormState state;
    HomeserverCapabilities refused;
    refused.registrationAllowed = false;
    refused.registrationError = u"Registration has been disabled"_s;
    state.decision = RegistrationFlowPolicy::decide(refused);
    screen.controller().set(state);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.decisionCard()->tone(), MessageCard::Tone::error);
    EXPECT_EQ(screen.decisionCard()->text(), u"Registration has been disabled"_s);
    EXPECT_EQ(screen.decisionCard()->detail(), u"Liên hệ Quản trị hệ thống để được cấp tài khoản."_s);
    EXPECT_FALSE(screen.form()->isVisible());
}

TEST_F(RegisterScreenTest, TheFormValidatesItsInputsAndShowsTheStepHint)
{
    container().read(localeProvider).setLocale(u"en"_s);
    RegisterScreen& screen = open(u"/register"_s);
    offerForm(screen, {{{"stages", {"m.login.email.identity"}}}});
    ASSERT_TRUE(screen.form()->isVisible());
    EXPECT_FALSE(screen.decisionCard()->isVisible());
    EXPECT_TRUE(screen.stepHintLabel()->isVisible());
    EXPECT_EQ(screen.stepHintLabel()->text(), u"Máy chủ sẽ yêu cầu xác minh email để hoàn tất đăng ký."_s);
    EXPECT_EQ(screen.topBar()->title(), u"Register Matrix Account"_s);

    screen.userNameField()->setText(u"   "_s);
    screen.passwordField()->setText(u"x"_s);
    screen.confirmationField()->setText(u"y"_s);
    click(screen.registerButton());
    EXPECT_EQ(screen.userNameField()->errorText(), u"Please enter your username"_s);
    EXPECT_EQ(screen.passwordField()->errorText(), QString());  // one character is accepted here
    EXPECT_EQ(screen.confirmationField()->errorText(), u"Passwords do not match"_s);
    EXPECT_FALSE(screen.controller().value().busy);

    // The consent links open the website's pages.
    const QString html = screen.consentLabel()->text();
    EXPECT_TRUE(html.contains(u"Terms of Use"_s));
    emit screen.consentLabel()->linkActivated(u"terms"_s);
    emit screen.consentLabel()->linkActivated(u"privacy"_s);
    EXPECT_EQ(launcher_->launched, (QList<QUrl>{QUrl(u"https://www.example.com/terms/"_s),
                                       QUrl(u"https://www.example.com/privacy/"_s)}));
}

TEST_F(RegisterScreenTest, BackAlwaysGoesToTheSignInScreen)
{
    show({registerRoute()}, u"/matrix-login"_s);
    auto pushing = router().push(u"/register"_s);
    QCoreApplication::processEvents();
    RegisterScreen* screen = host_->screen<RegisterScreen>();
    ASSERT_NE(screen, nullptr);
    click(screen->topBar()->backButton());
    EXPECT_EQ(router().location(), u"/login"_s);
}

TEST_F(RegisterScreenTest, Screenshots)
{
    container().read(localeProvider).setLocale(u"vi"_s);
    open(u"/register"_s);
    for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        setTheme(mode);
        router().go(u"/register?homeserver=https%3A%2F%2Fmatrix.example.org"_s);
        QCoreApplication::processEvents();
        RegisterScreen& screen = *host_->screen<RegisterScreen>();
        offerForm(screen, {{{"stages", {"m.login.registration_token", "m.login.dummy"}}}});
        screen.userNameField()->setText(u"lan.nguyen"_s);
        screen.passwordField()->setText(u"secret one"_s);
        screen.confirmationField()->setText(u"secret two"_s);
        click(screen.registerButton());
        const QString theme = mode == ThemeMode::light ? u"light"_s : u"dark"_s;
        screenshot(*host_, u"register-form-"_s + theme);

        RegisterFormState refused;
        refused.decision = RegistrationDecision{RegistrationMode::disabled, u"Registration has been disabled"_s};
        screen.controller().set(refused);
        QCoreApplication::processEvents();
        screenshot(*host_, u"register-refused-"_s + theme);
    }
}

} // namespace
} // namespace zv::test
