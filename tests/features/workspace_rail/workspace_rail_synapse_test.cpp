// The rail and the account switcher in the application's shell over real accounts on the local homeserver, their
// sessions in the keyring: two accounts switched both ways, a saved account removed and signed out at its server,
// and spaces created from the rail as the server keeps them.
#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/matrix_user_provider.h"
#include "features/sign_in/screens/login_screen.h"
#include "features/sign_in/widgets/login_form_widgets.h"
#include "features/settings_dashboard/web_settings_dashboard.h"
#include "features/workspace_rail/account_switcher_sheet.h"
#include "features/workspace_rail/create_space_dialogs.h"
#include "features/workspace_rail/rail_buttons.h"
#include "features/workspace_rail/web_navigation_rail.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/scaffold/web_desktop_scaffold.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/app/shell_over_account.h"
#include "tests/support/wait_until.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

class RailOverAccounts : public test::ShellOverAccountFixture
{
protected:
    // Alice and Bob signed in on this machine, Alice active; Alice has a room, Bob none.
    MatrixService& signInBoth()
    {
        alice_ = test::runTask(test::registerUser(u"rail-alice"_s), 60s);
        bob_ = test::runTask(test::registerUser(u"rail-bob"_s), 60s);
        aliceRoom_ = createRoomAs(alice_, {{"name", "Phòng của An"}});
        MatrixService& service = signIn(bob_);
        test::runTask(service.loginWithPassword(test::homeserverUrl().toString(), alice_.password, alice_.localpart),
                      60s);
        return service;
    }

    // The rail on screen; the workspace builds a new one whenever the section or the space changes, so a moment
    // may pass without one.
    WebNavigationRail* rail() const
    {
        WebNavigationRail* shownRail = nullptr;
        test::waitUntil([&] { return (shownRail = shown<WebNavigationRail>()) != nullptr; }, 5s);
        return shownRail;
    }
    bool railNames(const QString& name) const
    {
        auto* shownRail = shown<WebNavigationRail>();
        return shownRail && shownRail->displayName() == name;
    }
    WebWorkspaceController& controller() const { return shown<WebDesktopScaffold>()->controller(); }

    // The switcher, opened from the rail's account chip and loaded.
    AccountSwitcherSheet* openSwitcher()
    {
        QTest::mouseClick(rail()->switchChip(), Qt::LeftButton);
        return loadedSwitcher();
    }

    // The open switcher once it has loaded (a closed one may linger until the event loop deletes it).
    AccountSwitcherSheet* loadedSwitcher() const
    {
        AccountSwitcherSheet* open = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            for (AccountSwitcherSheet* sheet : root_->findChildren<AccountSwitcherSheet*>()) {
                if (sheet->isOpen() && !sheet->isLoading())
                    open = sheet;
            }
            return open != nullptr;
        }, 30s));
        return open;
    }

    static QDialog* confirmation()
    {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog && dialog->objectName() == u"SessionRemovalConfirm"_s && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    void confirmRemoval()
    {
        ASSERT_TRUE(test::waitUntil([] { return confirmation() != nullptr; }, 5s));
        QTest::mouseClick(confirmation()->findChild<QAbstractButton*>(u"SessionRemovalConfirmButton"_s), Qt::LeftButton);
    }

    // Whether the homeserver still accepts the token.
    static bool tokenWorks(const QString& accessToken)
    {
        matrix::Api api(std::make_shared<platform::http::HttpClient>(), test::homeserverUrl(), accessToken);
        try {
            test::runTask(api.request("GET", matrix::Api::clientPath({u"account"_s, u"whoami"_s})), 30s);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    QString snackText() const
    {
        SnackBarOverlay* overlay = SnackBarOverlay::current(root_.get());
        return overlay ? overlay->text() : QString();
    }

    test::TestUser alice_;
    test::TestUser bob_;
    QString aliceRoom_;
};

TEST_F(RailOverAccounts, TwoAccountsSwitchBothWaysAndTheWorkspaceStartsOverEachTime)
{
    MatrixService& service = signInBoth();
    show(u"/"_s, QSize(1280, 800));
    ASSERT_NE(rail(), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return controller().services()->room(aliceRoom_).has_value(); }, 30s));
    controller().onRoomSelected(aliceRoom_);
    controller().toggleRightTab(RightPanelTab::roomInfo);
    controller().setActiveSpace(u"!some-space:localhost"_s);
    const std::shared_ptr<MatrixUserProvider> aliceBlocks = providers_.read(matrixUserProvider);
    ASSERT_EQ(providers_.read(currentUserIdProvider), alice_.userId);

    AccountSwitcherSheet* sheet = openSwitcher();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->cards().size(), 2);
    EXPECT_TRUE(sheet->cardFor(alice_.userId)->isActive());
    EXPECT_EQ(sheet->cardFor(alice_.userId)->signOutButton(), nullptr);
    ASSERT_NE(sheet->cardFor(bob_.userId)->signOutButton(), nullptr);
    shoot(u"account-switcher-over-shell-dark"_s);

    QTest::mouseClick(sheet->cardFor(bob_.userId), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return service.currentUserId() == bob_.userId && !sheet->isOpen(); }, 60s));
    settle();
    EXPECT_EQ(snackText(), u"Đã chuyển sang tài khoản "_s + bob_.userId);
    // Alice's room, space and right pane are gone; the providers answer for Bob.
    EXPECT_NE(controller().selectedRoomId(), std::optional<QString>(aliceRoom_));
    EXPECT_FALSE(controller().activeSpaceId().has_value());
    EXPECT_FALSE(controller().rightTab().has_value());
    EXPECT_EQ(providers_.read(currentUserIdProvider), bob_.userId);
    EXPECT_NE(providers_.read(matrixUserProvider), aliceBlocks);
    ASSERT_TRUE(test::waitUntil([&] { return railNames(bob_.localpart); }, 10s));

    // And back, from the avatar's right click.
    QTest::mouseClick(rail()->avatarButton(), Qt::RightButton);
    sheet = loadedSwitcher();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->cardFor(bob_.userId)->isActive());
    QTest::mouseClick(sheet->cardFor(alice_.userId), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return service.currentUserId() == alice_.userId && !sheet->isOpen(); }, 60s));
    EXPECT_EQ(providers_.read(currentUserIdProvider), alice_.userId);
    EXPECT_TRUE(test::waitUntil([&] { return railNames(alice_.localpart); }, 10s));
    // Alice's list comes back for her: her room is in it again.
    EXPECT_TRUE(test::waitUntil([&] { return controller().services()->room(aliceRoom_).has_value(); }, 30s));

    // The settings dashboard's entry opens the same switcher.
    QTest::mouseClick(rail()->itemFor(WebNavSection::settings), Qt::LeftButton);
    WebSettingsDashboard* dashboard = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dashboard = shown<WebSettingsDashboard>()) != nullptr; }, 10s));
    SettingsMenuItem* switchEntry = nullptr;
    for (SettingsMenuItem* item : dashboard->items()) {
        if (!item->entry().tab && item != dashboard->signOutItem())
            switchEntry = item;
    }
    ASSERT_NE(switchEntry, nullptr);
    QTest::mouseClick(switchEntry, Qt::LeftButton);
    sheet = loadedSwitcher();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->cards().size(), 2);
}

TEST_F(RailOverAccounts, RemovingAccountsSignsThemOutAtTheServerAndTheLastGoesToSignIn)
{
    MatrixService& service = signInBoth();
    QString bobToken;
    QString aliceToken;
    for (const MatrixAccountSession& account : test::runTask(service.getSavedAccounts(), 30s)) {
        if (account.userId == bob_.userId)
            bobToken = account.accessToken;
        if (account.userId == alice_.userId)
            aliceToken = account.accessToken;
    }
    ASSERT_FALSE(bobToken.isEmpty());
    ASSERT_TRUE(tokenWorks(bobToken));
    show(u"/"_s, QSize(1280, 800));

    AccountSwitcherSheet* sheet = openSwitcher();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->cardFor(bob_.userId)->signOutButton(), Qt::LeftButton);
    confirmRemoval();
    ASSERT_TRUE(test::waitUntil([&] { return sheet->cards().size() == 1; }, 60s));
    EXPECT_TRUE(sheet->isOpen());
    EXPECT_EQ(service.currentUserId(), alice_.userId);
    // The removal revoked Bob's session at the server.
    EXPECT_TRUE(test::waitUntil([&] { return !tokenWorks(bobToken); }, 30s));
    for (const MatrixAccountSession& account : test::runTask(service.getSavedAccounts(), 30s))
        EXPECT_NE(account.userId, bob_.userId);

    // The last account: signed out, and the application shows sign-in.
    QTest::mouseClick(sheet->cardFor(alice_.userId), Qt::LeftButton); // the active card only closes the sheet
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isOpen(); }, 5s));
    sheet = openSwitcher();
    ASSERT_NE(sheet, nullptr);
    sheet->removeAccount(alice_.userId);
    confirmRemoval();
    ASSERT_TRUE(test::waitUntil([&] { return location() == u"/login"_s; }, 60s));
    EXPECT_FALSE(service.isLoggedIn());
    EXPECT_TRUE(test::waitUntil([&] { return !tokenWorks(aliceToken); }, 30s));
}

TEST_F(RailOverAccounts, AnAccountAddedThroughSignInBecomesActiveAndSaved)
{
    alice_ = test::runTask(test::registerUser(u"rail-first"_s), 60s);
    bob_ = test::runTask(test::registerUser(u"rail-added"_s), 60s);
    MatrixService& service = signIn(alice_);
    // The sign-in screen offers the organisation's homeserver, which the process's service names.
    const QString organisation = MatrixService::instance().defaultHomeserverUrl();
    MatrixService::instance().setDefaultHomeserverUrl(test::homeserverUrl().toString());
    const auto restore = qScopeGuard([&] { MatrixService::instance().setDefaultHomeserverUrl(organisation); });
    show(u"/"_s, QSize(1280, 800));
    AccountSwitcherSheet* sheet = openSwitcher();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->addAccountButton(), Qt::LeftButton);

    sign_in::LoginScreen* login = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (login = shown<sign_in::LoginScreen>()) != nullptr; }, 10s));
    EXPECT_TRUE(login->isAddingAccount());
    EXPECT_EQ(login->titleLabel()->text(), u"Thêm tài khoản mới"_s);
    shoot(u"add-account-sign-in-dark"_s);
    login->userField()->lineEdit()->insert(bob_.localpart);
    login->passwordField()->lineEdit()->insert(bob_.password);
    QTest::mouseClick(login->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return service.currentUserId() == bob_.userId; }, 90s));
    // The page closes over the shell, which now shows the new account.
    EXPECT_TRUE(test::waitUntil([&] { return shown<sign_in::LoginScreen>() == nullptr; }, 10s));
    EXPECT_EQ(location(), u"/"_s);
    EXPECT_TRUE(test::waitUntil([&] { return railNames(bob_.localpart); }, 10s));
    QStringList saved;
    for (const MatrixAccountSession& account : test::runTask(service.getSavedAccounts(), 30s))
        saved << account.userId;
    EXPECT_TRUE(saved.contains(alice_.userId)) << saved.join(u", "_s).toStdString();
    EXPECT_TRUE(saved.contains(bob_.userId)) << saved.join(u", "_s).toStdString();
}

TEST_F(RailOverAccounts, BadgesCountTheServersInvitationsAndUnreadMessagesAndASpaceItsRooms)
{
    alice_ = test::runTask(test::registerUser(u"rail-badges"_s), 60s);
    bob_ = test::runTask(test::registerUser(u"rail-sender"_s), 60s);
    // Bob's space with one of his rooms in it; Alice joins both; an invitation to another room waits for her.
    const QString space = createRoomAs(bob_, {{"name", "Kỹ thuật"}, {"preset", "public_chat"},
                                              {"creation_content", {{"type", "m.space"}}}});
    const QString child = createRoomAs(bob_, {{"name", "Hạ tầng"}, {"preset", "public_chat"}});
    call(bob_, "PUT", {u"rooms"_s, space, u"state"_s, u"m.space.child"_s, child},
         nlohmann::json{{"via", nlohmann::json::array({"localhost"})}});
    const QString invited = createRoomAs(bob_, {{"name", "Lời mời"}, {"invite", nlohmann::json::array({alice_.userId.toStdString()})}});
    join(alice_, space);
    join(alice_, child);
    MatrixService& service = signIn(alice_);
    Q_UNUSED(service);
    show(u"/"_s, QSize(1280, 800));
    ASSERT_TRUE(test::waitUntil([&] {
        auto* shownRail = shown<WebNavigationRail>();
        return shownRail && shownRail->spaceButtons().size() == 1;
    }, 30s));
    // The workspace opens the first room of the list on its own, which may be the space's room: opening it would
    // read Bob's messages. The invitation is opened instead, so that they stay unread.
    auto* scaffold = shown<WebDesktopScaffold>();
    ASSERT_NE(scaffold, nullptr);
    scaffold->controller().onRoomSelected(invited);
    settle();
    for (int i = 1; i <= 2; ++i) {
        call(bob_, "PUT", {u"rooms"_s, child, u"send"_s, u"m.room.message"_s, u"badge-"_s + QString::number(i)},
             nlohmann::json{{"msgtype", "m.text"}, {"body", "Tin " + std::to_string(i)}});
    }
    ASSERT_TRUE(test::waitUntil([&] {
        auto* shownRail = shown<WebNavigationRail>();
        return shownRail && !shownRail->spaceButtons().isEmpty() && shownRail->spaceButtons().front()->badgeCount() == 2;
    }, 60s));
    WebNavigationRail* shownRail = rail();
    EXPECT_EQ(shownRail->spaceButtons().front()->spaceId(), space);
    EXPECT_EQ(shownRail->spaceButtons().front()->toolTip(), u"Không gian: Kỹ thuật"_s);
    // Two unread messages in a group and one invitation to a group.
    EXPECT_EQ(shownRail->itemFor(WebNavSection::allChats)->badgeCount(), 3);
    EXPECT_EQ(shownRail->itemFor(WebNavSection::groups)->badgeCount(), 3);
    EXPECT_EQ(shownRail->itemFor(WebNavSection::directMessages)->badgeCount(), 0);
    EXPECT_EQ(shownRail->itemFor(WebNavSection::contacts)->badgeCount(), 1);
    shoot(u"rail-badges-from-the-server-dark"_s);
}

TEST_F(RailOverAccounts, SpacesCreatedFromTheRailCarryTheirKindOnTheServer)
{
    alice_ = test::runTask(test::registerUser(u"rail-spaces"_s), 60s);
    signIn(alice_);
    show(u"/"_s, QSize(1280, 800));
    ASSERT_NE(rail(), nullptr);

    struct Case
    {
        bool isPublic;
        const char* name;
        const char* joinRule;
        const char* visibility;
    };
    for (const Case& c : {Case{true, "Cộng đồng mở", "public", "public"}, Case{false, "Đội Kỹ thuật", "invite", "private"}}) {
        SCOPED_TRACE(c.name);
        WebNavigationRail* shownRail = rail();
        ASSERT_NE(shownRail, nullptr);
        QPointer<CreateSpaceDialog> dialog = shownRail->showCreateSpaceDialog();
        ASSERT_FALSE(dialog.isNull());
        QTest::mouseClick(c.isPublic ? dialog->publicCard() : dialog->privateCard(), Qt::LeftButton);
        // The form opened over the window; the rail it came from may have been built anew meanwhile.
        QPointer<SpaceDetailsForm> form;
        ASSERT_TRUE(test::waitUntil([&] {
            for (SpaceDetailsForm* open : root_->findChildren<SpaceDetailsForm*>()) {
                if (open->isVisible())
                    form = open;
            }
            return !form.isNull();
        }, 10s)) << "the space details form never opened";
        form->nameEdit()->insert(QString::fromUtf8(c.name));
        form->topicEdit()->insert(u"  Nơi làm việc chung  "_s);
        QTest::mouseClick(form->createButton(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return controller().activeSpaceId().has_value() && !root_->findChild<SpaceDetailsForm*>(); }, 60s))
            << "the space was not created and selected: " << snackText().toStdString();
        const QString spaceId = *controller().activeSpaceId();
        EXPECT_EQ(controller().activeSection(), WebNavSection::allChats);

        const nlohmann::json create = stateOf(alice_, spaceId, u"m.room.create"_s);
        EXPECT_EQ(create.value("type", ""), "m.space") << create.dump();
        EXPECT_EQ(stateOf(alice_, spaceId, u"m.room.join_rules"_s).value("join_rule", ""), c.joinRule);
        EXPECT_EQ(stateOf(alice_, spaceId, u"m.room.name"_s).value("name", ""), c.name);
        EXPECT_EQ(stateOf(alice_, spaceId, u"m.room.topic"_s).value("topic", ""), "Nơi làm việc chung");
        const nlohmann::json levels = stateOf(alice_, spaceId, u"m.room.power_levels"_s);
        EXPECT_EQ(levels.value("events_default", -1), 0) << levels.dump();
        EXPECT_EQ(levels.value("state_default", -1), 50) << levels.dump();
        const nlohmann::json listed = call(alice_, "GET", {u"directory"_s, u"list"_s, u"room"_s, spaceId});
        EXPECT_EQ(listed.value("visibility", ""), c.visibility);

        // The rail lists the new space, selected.
        ASSERT_TRUE(test::waitUntil([&] {
            auto* shownRail = shown<WebNavigationRail>();
            if (!shownRail)
                return false;
            for (SpaceButton* button : shownRail->spaceButtons()) {
                if (button->spaceId() == spaceId)
                    return button->isSelectedLook();
            }
            return false;
        }, 30s)) << "the rail never showed the new space selected";
    }
    shoot(u"rail-with-spaces-dark"_s);
    setMode(ThemeMode::light);
    shoot(u"rail-with-spaces-light"_s);
    ASSERT_NE(rail(), nullptr);
    QTest::mouseClick(rail()->switchChip(), Qt::LeftButton);
    ASSERT_NE(loadedSwitcher(), nullptr);
    shoot(u"account-switcher-over-shell-light"_s);
}

} // namespace
} // namespace zv
