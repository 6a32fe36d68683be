// The sign-in screen on its own: its texts in every language, the modes, the form's validators, the sign-on
// buttons and notices, discovery, the way back and the completion of a sign-on, in dark and light.
#include "tests/features/sign_in/sign_in_test_support.h"

#include "core/l10n/l10n_providers.h"
#include "core/sign_in/sign_in_completion.h"
#include "features/sign_in/widgets/login_form_widgets.h"
#include "features/sign_in/widgets/sso_widgets.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/language_sheet.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "tests/support/in_memory_secure_storage.h"
#include "tests/support/run_task.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zv::test {
namespace {

using sign_in::LoginScreen;

// Stands in for the sign-on page: records the request and closes with the answer the test gives.
class ScriptedSignOn : public SignOnLauncher
{
public:
    QCoro::Task<bool> signOn(SignOnRequest request, QWidget*, platform::state::ProviderContainer*) override
    {
        requests.append(request);
        co_return answer;
    }
    bool answer = false;
    QList<SignOnRequest> requests;
};

class LoginScreenWidget : public SignInScreenTest
{
protected:
    void SetUp() override
    {
        setUpPlatform([this](platform::PlatformRegistry& registry) {
            registry.registrarFor(platform::names::secureStorage).provide(secrets_);
        });
        startService(kHomeserver);
    }

    static constexpr const char* kOrganisation = "https://chat.corp.example";
    const QString kHomeserver = QString::fromLatin1(kOrganisation);
    std::shared_ptr<InMemorySecureStorage> secrets_ = std::make_shared<InMemorySecureStorage>();
};

struct LanguageCase { const char* code; const char* login; const char* greeting; const char* advanced; };

class LoginScreenLanguages : public LoginScreenWidget, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LoginScreenLanguages, FollowTheCatalogueWithTheSnackBarTextsInVietnamese)
{
    makeRouter(u"/login"_s);
    container().read(localeProvider).setLocale(QString::fromUtf8(GetParam().code));
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), false);
    EXPECT_EQ(screen.titleLabel()->text(), QString::fromUtf8(GetParam().login));
    EXPECT_EQ(screen.mainButton()->text(), QString::fromUtf8(GetParam().login));
    EXPECT_EQ(screen.texts().greeting, QString::fromUtf8(GetParam().greeting));
    EXPECT_EQ(screen.advancedToggle()->text(), QString::fromUtf8(GetParam().advanced));
    EXPECT_EQ(screen.privacyLink()->text(), u"Chính sách quyền riêng tư"_s);
    EXPECT_EQ(screen.termsLink()->text(), u"Điều khoản sử dụng"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, LoginScreenLanguages, ::testing::Values(
    LanguageCase{"vi", "Đăng nhập", "Xin chào!", "Cài đặt nâng cao"},
    LanguageCase{"en", "Login", "Hello!", "Advanced Settings"},
    LanguageCase{"zh", "登录", "欢迎!", "高级设置"},
    LanguageCase{"km", "ចូល", "សួស្ដី!", "ការកំណត់កម្រិតខ្ពស់"},
    LanguageCase{"fr", "Đăng nhập", "Xin chào!", "Cài đặt nâng cao"}), // no catalogue: Vietnamese
    [](const auto& info) { return std::string(info.param.code); });

TEST_F(LoginScreenWidget, LanguagePickerMarksTheCurrentLanguageAndSwitchesEveryTextAtOnce)
{
    makeRouter(u"/login"_s);
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), false);
    QTest::mouseClick(screen.languageButton(), Qt::LeftButton);
    ASSERT_TRUE(screen.languagePicker());
    QStringList names;
    for (const auto* row : screen.languagePicker()->rows()) {
        names << row->text();
        EXPECT_EQ(row->isCurrent(), row->code() == u"vi"_s);
    }
    EXPECT_EQ(names, (QStringList{u"Tiếng Việt"_s, u"English"_s, u"中文"_s, u"ភាសាខ្មែរ"_s}));
    QTest::mouseClick(screen.languagePicker()->rows().at(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(!screen.languagePicker() || !screen.languagePicker()->isVisible());
    EXPECT_EQ(container().read(localeProvider).value(), u"en"_s);
    EXPECT_EQ(screen.titleLabel()->text(), u"Login"_s);
    EXPECT_EQ(screen.userField()->lineEdit()->placeholderText(), u"Username or @user:server"_s);
    EXPECT_EQ(screen.organisationSsoCard()->title(), u"Log in with QVR SSO"_s);
    EXPECT_EQ(screen.organisationSsoCard()->subtitle(), u"Centralized authentication via id.corp.example"_s);
}

TEST_F(LoginScreenWidget, RegisterModeShowsTheConsentLineAndKeepsWhatWasTyped)
{
    makeRouter(u"/login"_s);
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), false);
    EXPECT_TRUE(screen.forgotPasswordLink()->isVisible());
    EXPECT_FALSE(screen.consentLine()->isVisible());
    type(screen.userField()->lineEdit(), u"alice"_s);
    type(screen.passwordField()->lineEdit(), u"secret"_s);

    QTest::mouseClick(screen.authToggle(), Qt::LeftButton, {}, screen.authToggle()->segmentRect(false).center());
    EXPECT_FALSE(screen.isLoginMode());
    EXPECT_EQ(screen.titleLabel()->text(), u"Đăng ký"_s);
    EXPECT_EQ(screen.mainButton()->text(), u"Đăng ký"_s);
    EXPECT_FALSE(screen.forgotPasswordLink()->isVisible());
    EXPECT_TRUE(screen.consentLine()->isVisible());
    EXPECT_TRUE(screen.consentLine()->text().contains(u"Bằng việc đăng ký, bạn đồng ý với "_s));

    // The two links of the consent line open the website's pages in the system browser.
    emit screen.consentLine()->linkActivated(u"terms"_s);
    emit screen.consentLine()->linkActivated(u"privacy"_s);
    EXPECT_EQ(launcher_->launched, (QList<QUrl>{QUrl(u"https://www.product.example/terms/"_s),
                                                QUrl(u"https://www.product.example/privacy/"_s)}));

    QTest::mouseClick(screen.authToggle(), Qt::LeftButton, {}, screen.authToggle()->segmentRect(true).center());
    EXPECT_TRUE(screen.isLoginMode());
    EXPECT_TRUE(screen.forgotPasswordLink()->isVisible());
    EXPECT_FALSE(screen.consentLine()->isVisible());
    EXPECT_EQ(screen.userField()->lineEdit()->text(), u"alice"_s);
    EXPECT_EQ(screen.passwordField()->lineEdit()->text(), u"secret"_s);
}

TEST_F(LoginScreenWidget, ForgotPasswordOpensTheResetPageForTheHomeserverTyped)
{
    platform::router::Router& router = makeRouter(u"/login"_s);
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), false);
    QTest::mouseClick(screen.advancedToggle(), Qt::LeftButton);
    screen.addressField()->lineEdit()->clear();
    type(screen.addressField()->lineEdit(), u" http://localhost:8008/a b "_s);
    QTest::mouseClick(screen.forgotPasswordLink(), Qt::LeftButton);
    EXPECT_EQ(router.location(), u"/forgot-password?homeserver=http%3A%2F%2Flocalhost%3A8008%2Fa%20b"_s);
}

TEST_F(LoginScreenWidget, ValidatorsShowTheirMessagesAndNothingIsSent)
{
    makeRouter(u"/login"_s);
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), false);
    runTask(screen.submit());
    EXPECT_EQ(screen.userField()->error(), u"Vui lòng nhập tên đăng nhập"_s);
    EXPECT_EQ(screen.passwordField()->error(), u"Vui lòng nhập mật khẩu"_s);
    EXPECT_FALSE(container().read(matrixAuthProvider).value().isLoading);

    // Register mode wants 8 characters; the password eye shows what was typed.
    QTest::mouseClick(screen.authToggle(), Qt::LeftButton, {}, screen.authToggle()->segmentRect(false).center());
    type(screen.userField()->lineEdit(), u"alice"_s);
    type(screen.passwordField()->lineEdit(), u"1234567"_s);
    runTask(screen.submit());
    EXPECT_EQ(screen.userField()->error(), QString());
    EXPECT_EQ(screen.passwordField()->error(), u"Mật khẩu phải có ít nhất 8 ký tự"_s);
    screen.setPalette(AppTheme::dark().palette());
    screenshot(screen, u"password-short-dark"_s);
    EXPECT_EQ(screen.passwordField()->lineEdit()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(screen.passwordEye(), Qt::LeftButton);
    EXPECT_EQ(screen.passwordField()->lineEdit()->echoMode(), QLineEdit::Normal);

    // An emptied address, even with the advanced settings closed, is asked for where it can be filled.
    screen.addressField()->lineEdit()->clear();
    type(screen.passwordField()->lineEdit(), u"12345678"_s);
    runTask(screen.submit());
    EXPECT_TRUE(screen.isAdvancedOpen());
    EXPECT_EQ(screen.addressField()->error(), u"Vui lòng nhập máy chủ"_s);
    EXPECT_EQ(screen.passwordField()->error(), QString());
    EXPECT_EQ(router_->location(), u"/login"_s);
}

struct SignOnCase
{
    const char* address;
    bool organisationCard;
    bool publicCard;
    const char* notice; // in register mode; empty for none
    const char* baseUrl;
    const char* identityProvider;
};

std::string signOnCaseName(const ::testing::TestParamInfo<SignOnCase>& info)
{
    static const char* const names[] = {"Organisation", "OrganisationOverHttp", "Public", "Other", "Empty"};
    return names[info.index];
}

class SignOnBlock : public LoginScreenWidget, public ::testing::WithParamInterface<SignOnCase> {};

TEST_P(SignOnBlock, FollowsTheAddressInBothModesAndStartsTheSignOnForIt)
{
    makeRouter(u"/login"_s);
    auto signOn = std::make_shared<ScriptedSignOn>();
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), false, signOn);
    QTest::mouseClick(screen.advancedToggle(), Qt::LeftButton);
    type(screen.addressField()->lineEdit(), QString::fromUtf8(GetParam().address));
    for (const bool registerMode : {false, true}) {
        if (registerMode)
            QTest::mouseClick(screen.authToggle(), Qt::LeftButton, {}, screen.authToggle()->segmentRect(false).center());
        EXPECT_EQ(screen.organisationSsoCard()->isVisible(), GetParam().organisationCard);
        EXPECT_EQ(screen.publicSsoCard()->isVisible(), GetParam().publicCard);
        EXPECT_EQ(screen.ssoDivider()->isVisible(), GetParam().organisationCard || GetParam().publicCard);
        const QString notice = QString::fromUtf8(GetParam().notice);
        EXPECT_EQ(screen.registrationNotice()->isVisible(), registerMode && !notice.isEmpty());
        if (registerMode && !notice.isEmpty()) {
            EXPECT_TRUE(screen.registrationNotice()->text().startsWith(notice))
                << screen.registrationNotice()->text().toStdString();
        }
    }
    sign_in::SsoCard* card = GetParam().organisationCard ? screen.organisationSsoCard()
                    : GetParam().publicCard     ? screen.publicSsoCard()
                                                : nullptr;
    if (!card)
        return;
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !signOn->requests.isEmpty(); }));
    EXPECT_EQ(signOn->requests.front().baseUrl, QString::fromUtf8(GetParam().baseUrl));
    EXPECT_EQ(signOn->requests.front().identityProvider.value_or(u"-"_s), QString::fromUtf8(GetParam().identityProvider));
    // A cancelled sign-on leaves the screen as it was.
    EXPECT_EQ(router_->location(), u"/login"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, SignOnBlock, ::testing::Values(
    SignOnCase{"https://chat.corp.example", true, false, "Máy chủ nội bộ QVR", "https://chat.corp.example", "oidc"},
    SignOnCase{"http://chat.corp.example/", true, false, "Máy chủ nội bộ QVR", "https://chat.corp.example/", "oidc"},
    SignOnCase{"public.example.org", false, true, "Máy chủ public.example.org không hỗ trợ",
               "https://public.example.org", "-"},
    SignOnCase{"https://matrix.other.example", false, false, "", "", ""},
    SignOnCase{"", false, false, "", "", ""}),
    signOnCaseName);

TEST_F(LoginScreenWidget, TheOrganisationButtonShowsForTheDefaultAddress)
{
    makeRouter(u"/login"_s);
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), false);
    EXPECT_FALSE(screen.isAdvancedOpen());
    EXPECT_FALSE(screen.addressField()->isVisible());
    EXPECT_EQ(screen.effectiveAddress(), kHomeserver);
    EXPECT_TRUE(screen.organisationSsoCard()->isVisible());
    EXPECT_EQ(screen.ssoDivider()->text(), u"HOẶC ĐĂNG NHẬP VỚI MẬT KHẨU"_s);
}

TEST_F(LoginScreenWidget, ADiscoveredServerIsHeldUntilTheAddressIsEdited)
{
    makeRouter(u"/login"_s);
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), false);
    QTest::mouseClick(screen.advancedToggle(), Qt::LeftButton);
    ASSERT_TRUE(screen.addressField()->isVisible());
    EXPECT_EQ(screen.addressField()->lineEdit()->placeholderText(), u"public.example.org"_s);
    EXPECT_EQ(screen.discoverButton()->toolTip(), u"Kiểm tra máy chủ"_s);

    // Nothing listens on port 1 of this machine: the typed address itself is what discovery answers.
    type(screen.addressField()->lineEdit(), u"127.0.0.1:1"_s);
    QTest::keyClick(screen.addressField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return screen.discoveredServer().has_value() && !screen.isDiscovering(); }));
    EXPECT_EQ(screen.discoveredServer()->baseUrl, u"http://127.0.0.1:1"_s);
    EXPECT_TRUE(screen.discoveredBox()->isVisible());
    EXPECT_TRUE(screen.discoveredBox()->text().contains(u"http://127.0.0.1:1"_s));
    EXPECT_EQ(snackBarText(), u"Đã tìm thấy server: http://127.0.0.1:1"_s);
    screenshot(screen, u"discovered-light"_s);

    QTest::keyClick(screen.addressField()->lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(screen.discoveredServer());
    EXPECT_FALSE(screen.discoveredBox()->isVisible());
    EXPECT_EQ(screen.effectiveAddress(), u"127.0.0.1:"_s);
}

TEST_F(LoginScreenWidget, BackLeadsToOnboardingOrClosesTheAddAccountPage)
{
    makeRouter(u"/login"_s);
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), false);
    EXPECT_EQ(screen.titleLabel()->text(), u"Đăng nhập"_s);
    QTest::mouseClick(screen.backButton(), Qt::LeftButton);
    EXPECT_EQ(router_->location(), u"/onboarding"_s);

    makeRouter(u"/"_s);
    auto pushed = router_->push(u"/add-account"_s);
    LoginScreen& adding = showScreen(testDeployment(kHomeserver), true);
    EXPECT_EQ(adding.titleLabel()->text(), u"Thêm tài khoản mới"_s);
    QTest::mouseClick(adding.backButton(), Qt::LeftButton);
    EXPECT_EQ(router_->location(), u"/"_s);
    EXPECT_FALSE(runTask(std::move(pushed)).has_value());
}

TEST_F(LoginScreenWidget, ASignOnInAddAccountModeAnnouncesTheAccountAndClosesThePageWithTrue)
{
    container().read(webSelectedRoomProvider).set(u"!room:corp.example"_s);
    container().read(webActiveSectionProvider).set(WebNavSection::contacts);
    makeRouter(u"/"_s);
    auto pushed = router_->push(u"/add-account"_s);
    auto signOn = std::make_shared<ScriptedSignOn>();
    signOn->answer = true;
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), true, signOn);
    QSignalSpy done(&screen, &LoginScreen::authenticated);
    QTest::mouseClick(screen.organisationSsoCard(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(router_->location(), u"/"_s);
    const auto result = runTask(std::move(pushed));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, QVariant(true));
    EXPECT_EQ(snackBarText(), u"Đã thêm tài khoản mới thành công!"_s);
    // The shell keeps its selection for the account the user came from.
    EXPECT_EQ(container().read(webSelectedRoomProvider).value(), std::optional<QString>(u"!room:corp.example"_s));
    EXPECT_EQ(container().read(webActiveSectionProvider).value(), WebNavSection::contacts);
}

TEST_F(LoginScreenWidget, ASignOnOutsideAddAccountModeClearsTheShellAndGoesHome)
{
    container().read(webSelectedRoomProvider).set(u"!room:corp.example"_s);
    container().read(webActiveSectionProvider).set(WebNavSection::contacts);
    makeRouter(u"/login"_s);
    auto signOn = std::make_shared<ScriptedSignOn>();
    signOn->answer = true;
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), false, signOn);
    QSignalSpy done(&screen, &LoginScreen::authenticated);
    QTest::mouseClick(screen.organisationSsoCard(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    EXPECT_EQ(router_->location(), u"/"_s);
    EXPECT_EQ(container().read(webSelectedRoomProvider).value(), std::nullopt);
    EXPECT_EQ(container().read(webActiveSectionProvider).value(), WebNavSection::allChats);
    EXPECT_EQ(snackBarText(), QString());
}

// Resets what a completed sign-in resets, as the room subsystem will install it.
class RecordingRoomService : public AccountBoundRoomService
{
public:
    void resetForNewAccount() override { ++resets; }
    QList<const platform::state::ProviderBase*> accountBoundProviders() const override { return {}; }
    int resets = 0;
};

TEST_F(LoginScreenWidget, ACompletedSignInResetsTheRoomServiceAndRebuildsTheAccountHolders)
{
    auto rooms = std::make_shared<RecordingRoomService>();
    SignInCompletion::setRoomService(rooms);
    makeRouter(u"/login"_s);
    auto signOn = std::make_shared<ScriptedSignOn>();
    signOn->answer = true;
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), false, signOn);
    QPointer<MatrixAuthNotifier> before(&container().read(matrixAuthProvider));
    QSignalSpy done(&screen, &LoginScreen::authenticated);
    QTest::mouseClick(screen.organisationSsoCard(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    SignInCompletion::setRoomService(nullptr);
    EXPECT_EQ(rooms->resets, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(SignInCompletion::accountBoundProviders(),
              (QList<const platform::state::ProviderBase*>{&matrixServiceProvider, &currentUserIdProvider,
                                                          &matrixAuthProvider}));
}

struct ShotCase { const char* name; bool dark; bool registerMode; bool addingAccount; const char* address; };

class LoginScreenShots : public LoginScreenWidget, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(LoginScreenShots, AreSavedForReview)
{
    makeRouter(u"/login"_s);
    LoginScreen& screen = showScreen(testDeployment(kHomeserver), GetParam().addingAccount);
    screen.setPalette(GetParam().dark ? AppTheme::dark().palette() : AppTheme::light().palette());
    if (QString::fromUtf8(GetParam().address) != kHomeserver) {
        QTest::mouseClick(screen.advancedToggle(), Qt::LeftButton);
        type(screen.addressField()->lineEdit(), QString::fromUtf8(GetParam().address));
    }
    if (GetParam().registerMode)
        QTest::mouseClick(screen.authToggle(), Qt::LeftButton, {}, screen.authToggle()->segmentRect(false).center());
    type(screen.userField()->lineEdit(), u"alice"_s);
    QTest::qWait(260);
    screen.resize(900, 1250);
    QCoreApplication::processEvents();
    screenshot(screen, QString::fromUtf8(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Table, LoginScreenShots, ::testing::Values(
    ShotCase{"login-light", false, false, false, "https://chat.corp.example"},
    ShotCase{"login-dark", true, false, false, "https://chat.corp.example"},
    ShotCase{"register-public-light", false, true, false, "public.example.org"},
    ShotCase{"register-public-dark", true, true, false, "public.example.org"},
    ShotCase{"add-account-other-dark", true, false, true, "https://matrix.other.example"}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
} // namespace zv::test
