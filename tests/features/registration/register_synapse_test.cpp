// Registration on the local homeserver through the registration screen and its state holder: the probe offers
// the form, the account is created and signed in, and a taken name is refused with the server's words.
#include "core/matrix/providers/matrix_auth_notifier.h"
#include "core/matrix/server/homeserver_capability_service.h"
#include "features/registration/providers/register_controller.h"
#include "features/registration/screens/register_screen.h"
#include "shared/widgets/account_form.h"
#include "platform/matrix/client/client.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/scaffold/web_nav_section.h"
#include "tests/features/registration/account_screen_fixture.h"
#include "tests/features/registration/account_session.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"

#include <QLineEdit>
#include <QPushButton>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

class RegisterSynapse : public SessionScreenFixture<AccountSession>
{
protected:
    std::unique_ptr<AccountSession> makeSession() override
    {
        return std::make_unique<AccountSession>(homeserverUrl().toString());
    }

    static QString uniqueName() { return u"acct-reg-"_s + QUuid::createUuid().toString(QUuid::Id128).left(12); }

    HomeserverCapabilityService probe_;
};

TEST_F(RegisterSynapse, TheScreenProbesRegistersAndLeavesForTheMainShell)
{
    container().read(webActiveSectionProvider).set(WebNavSection::settings);
    container().read(webSelectedRoomProvider).set(u"!old:localhost"_s);
    auto* screen = showScreen<RegisterScreen>(u"/register"_s, [this] {
        return new RegisterScreen(container(), &router(), {u"matrix.example.org"_s, {}, {}},
            homeserverUrl().toString(), &probe_);
    });
    ASSERT_NE(screen, nullptr);

    click(screen->checkButton());
    ASSERT_TRUE(waitFor([&] { return screen->form()->isVisible(); }, 20000));
    EXPECT_EQ(screen->controller().value().decision, RegistrationDecision::matrixForm());
    // The local server asks only for the dummy stage: nothing to warn about.
    EXPECT_FALSE(screen->stepHintLabel()->isVisible());

    const QString name = uniqueName();
    screen->userNameField()->setText(u"  "_s + name + u" "_s);
    screen->passwordField()->setText(u"a long passphrase 42"_s);
    screen->confirmationField()->setText(u"a long passphrase 42"_s);
    click(screen->registerButton());
    ASSERT_TRUE(waitFor([&] { return router().location() == u"/"_s; }, 60000));
    ASSERT_TRUE(session_->service->isLoggedIn());
    EXPECT_TRUE(session_->service->client().userId().startsWith(u"@"_s + name + u":"_s));
    EXPECT_EQ(container().read(webActiveSectionProvider).value(), WebNavSection::allChats);
    EXPECT_EQ(container().read(webSelectedRoomProvider).value(), std::nullopt);
    EXPECT_TRUE(container().read(matrixAuthProvider).value().isSuccess);
}

TEST_F(RegisterSynapse, ATakenNameIsRefusedWithTheServersWordsUnderTheForm)
{
    const TestUser taken = runTask(registerUser(u"acct-taken"_s));
    MatrixAuthNotifier& auth = container().read(matrixAuthProvider);
    RegisterController controller(auth, probe_);
    runTask(controller.discover(homeserverUrl().toString(), u"invalid"_s), 30s);
    ASSERT_EQ(controller.value().decision, RegistrationDecision::matrixForm());

    EXPECT_FALSE(runTask(controller.submit(homeserverUrl().toString(), u"another passphrase"_s, taken.localpart), 60s));
    const MatrixAuthState state = auth.value();
    EXPECT_FALSE(state.isLoading);
    EXPECT_FALSE(state.isSuccess);
    ASSERT_TRUE(state.error.has_value());
    EXPECT_TRUE(state.error->startsWith(u"MatrixServiceError: "_s)) << state.error->toStdString();
    EXPECT_FALSE(session_->service->isLoggedIn());

    // Without the form's decision nothing is sent.
    controller.set(RegisterFormState{});
    EXPECT_FALSE(runTask(controller.submit(homeserverUrl().toString(), u"x"_s, uniqueName())));
}

} // namespace
} // namespace zv::test
