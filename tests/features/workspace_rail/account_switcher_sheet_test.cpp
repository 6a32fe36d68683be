// The account switcher sheet on Qt's offscreen platform over saved accounts and switch outcomes a test sets: the
// cards, the switch and its failures (a fallback to a third account included), removal and adding an account.
#include "features/workspace_rail/account_switcher_sheet.h"
#include "shared/widgets/glyph_button.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/workspace_rail/rail_fakes.h"
#include "tests/shared/widgets/scaffold/workspace_test_support.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv {
namespace {

using test::FakeAccountServices;
using test::savedAccount;
using test::WorkspaceEnvironment;

const QString kAn = u"@an:company.vn"_s;
const QString kBinh = u"@binh:company.vn"_s;
const QString kChi = u"@chi:company.vn"_s;

class SwitcherTest : public ::testing::Test
{
protected:
    AccountSwitcherSheet* open()
    {
        if (!window) {
            window = std::make_unique<QWidget>();
            window->resize(900, 700);
            window->show();
        }
        sheet = AccountSwitcherSheet::show(window.get(), services);
        test::waitUntil([&] { return sheet && !sheet->isLoading(); }, 2s);
        return sheet;
    }

    QString snackText() const
    {
        SnackBarOverlay* overlay = SnackBarOverlay::current(window.get());
        return overlay ? overlay->text() : QString();
    }

    // The removal's confirmation while it is shown; null otherwise.
    static QDialog* confirmation()
    {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog && dialog->objectName() == u"SessionRemovalConfirm"_s && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    // Answers the removal's confirmation once it shows.
    void answerConfirmation(bool yes)
    {
        ASSERT_TRUE(test::waitUntil([&] { return confirmation() != nullptr; }, 2s));
        QDialog* dialog = confirmation();
        if (yes)
            QTest::mouseClick(dialog->findChild<QAbstractButton*>(u"SessionRemovalConfirmButton"_s), Qt::LeftButton);
        else
            dialog->reject();
    }

    WorkspaceEnvironment env;
    std::shared_ptr<FakeAccountServices> services = std::make_shared<FakeAccountServices>();
    std::unique_ptr<QWidget> window;
    QPointer<AccountSwitcherSheet> sheet;
};

TEST_F(SwitcherTest, CardsMarkTheActiveAccountAndOfferSignOutForTheOthers)
{
    services->current = kAn;
    services->saved = {savedAccount(kAn, u"An Nguyễn"_s), savedAccount(u"@alpha:hs"_s, std::nullopt, u"http://hs.example/"_s)};
    services->profile = RailProfile{.displayName = u"An (hồ sơ)"_s, .avatarUrl = std::nullopt};
    open();
    ASSERT_EQ(sheet->cards().size(), 2);
    AccountCard* active = sheet->cardFor(kAn);
    EXPECT_TRUE(active->isActive());
    EXPECT_EQ(active->trailing(), AccountCard::Trailing::check);
    EXPECT_EQ(active->signOutButton(), nullptr);
    // The signed-in user's card carries the profile's name.
    EXPECT_EQ(active->account().shortName(), u"An (hồ sơ)"_s);
    AccountCard* other = sheet->cardFor(u"@alpha:hs"_s);
    EXPECT_FALSE(other->isActive());
    EXPECT_EQ(other->account().shortName(), u"alpha"_s);
    EXPECT_EQ(other->homeserverPill()->text(), u"hs.example"_s);
    EXPECT_EQ(other->userIdLabel()->textFormat(), Qt::PlainText);
    ASSERT_NE(other->signOutButton(), nullptr);
    EXPECT_EQ(other->signOutButton()->toolTip(), u"Đăng xuất tài khoản này"_s);
}

TEST_F(SwitcherTest, AnEmptyVaultStillListsTheSignedInAccountForDisplay)
{
    services->current = kAn;
    open();
    ASSERT_EQ(sheet->cards().size(), 1);
    EXPECT_TRUE(sheet->cards().front()->isActive());
    EXPECT_EQ(sheet->cards().front()->account().shortName(), u"an"_s);
    EXPECT_EQ(sheet->cards().front()->signOutButton(), nullptr);

    services->current.reset();
    open();
    EXPECT_TRUE(sheet->cards().isEmpty());
    EXPECT_TRUE(sheet->emptyLabel()->isVisible());
    EXPECT_EQ(sheet->emptyLabel()->text(), u"Chưa có tài khoản nào được lưu"_s);
}

struct SwitchCase
{
    const char* name;
    QString chosen;
    std::optional<QString> landsOn;
    std::optional<MatrixServiceError> failure;
    // Expected:
    int switchCalls;
    int resets;
    bool sheetOpen;
    QString snack;
};

void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class SwitchOutcomes : public SwitcherTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchOutcomes, ResetOnEveryChangeOfUserAndReportOnlyARealSuccess)
{
    const SwitchCase& c = GetParam();
    services->current = kAn;
    services->saved = {savedAccount(kAn), savedAccount(kBinh), savedAccount(kChi)};
    services->landsOn = c.landsOn;
    services->switchFailure = c.failure;
    open();
    QTest::mouseClick(sheet->cardFor(c.chosen), Qt::LeftButton);
    test::waitUntil([&] { return !sheet || !sheet->isOpen() || !snackText().isEmpty(); }, 2s);
    EXPECT_EQ(services->switches.size(), c.switchCalls);
    EXPECT_EQ(services->resets, c.resets);
    EXPECT_EQ(sheet && sheet->isOpen(), c.sheetOpen);
    EXPECT_EQ(snackText(), c.snack);
    if (c.sheetOpen) {
        EXPECT_FALSE(sheet->switchingUserId().has_value());
        // Another choice is possible again.
        services->switchFailure.reset();
        services->landsOn.reset();
        QTest::mouseClick(sheet->cardFor(kBinh), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return services->current == kBinh; }, 2s));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwitchOutcomes,
    ::testing::Values(
        SwitchCase{"the_active_account_closes", kAn, std::nullopt, std::nullopt, 0, 0, false, QString()},
        SwitchCase{"a_switch", kBinh, std::nullopt, std::nullopt, 1, 1, false, u"Đã chuyển sang tài khoản @binh:company.vn"_s},
        // The service fell back to a third account: a failure, but the state of the previous account still goes.
        SwitchCase{"a_fallback", kBinh, kChi, std::nullopt, 1, 1, true,
                   u"Lỗi khi chuyển tài khoản: Chuyển tài khoản không thành công (đang hoạt động: @chi:company.vn)"_s},
        SwitchCase{"a_refusal", kBinh, std::nullopt,
                   MatrixServiceError(u"Không thể khôi phục phiên cho @binh:company.vn. Vui lòng thử lại."_s), 1, 0,
                   true,
                   u"Lỗi khi chuyển tài khoản: MatrixServiceError: Không thể khôi phục phiên cho @binh:company.vn. Vui lòng thử lại."_s}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwitcherTest, RemovalAsksFirstReportsAFailureAndTheLastOneGoesToSignIn)
{
    services->current = kAn;
    services->saved = {savedAccount(kAn), savedAccount(kBinh)};
    open();
    QTest::mouseClick(sheet->cardFor(kBinh)->signOutButton(), Qt::LeftButton);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = confirmation()) != nullptr; }, 2s));
    const QStringList texts = [&] {
        QStringList all;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            all << label->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains(u"Bạn có chắc muốn đăng xuất tài khoản @binh:company.vn khỏi thiết bị này?"_s))
        << texts.join(u" | "_s).toStdString();
    answerConfirmation(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(services->removals.isEmpty());

    // A refused removal says so and shows the list as it is now.
    services->removeFailure = u"Không xoá được kho khoá"_s;
    const int loadsBefore = services->loads;
    QTest::mouseClick(sheet->cardFor(kBinh)->signOutButton(), Qt::LeftButton);
    answerConfirmation(true);
    ASSERT_TRUE(test::waitUntil([&] { return services->loads > loadsBefore; }, 2s));
    EXPECT_EQ(snackText(), u"Lỗi: Không xoá được kho khoá"_s);
    EXPECT_TRUE(sheet->isOpen());

    services->removeFailure.reset();
    ASSERT_NE(sheet->cardFor(kBinh), nullptr);
    QTest::mouseClick(sheet->cardFor(kBinh)->signOutButton(), Qt::LeftButton);
    answerConfirmation(true);
    ASSERT_TRUE(test::waitUntil([&] { return sheet->cards().size() == 1; }, 2s));
    EXPECT_EQ(services->resets, 0);
    EXPECT_EQ(services->loginRoutes, 0);

    // The active and last account: the fake service signs out as the real one does.
    services->current.reset();
    services->saved.clear();
    services->saved = {savedAccount(kAn)};
    services->current = kAn;
    open();
    ASSERT_EQ(sheet->cards().size(), 1);
    sheet->removeAccount(kAn);
    answerConfirmation(true);
    ASSERT_TRUE(test::waitUntil([&] { return services->loginRoutes == 1; }, 2s));
    EXPECT_FALSE(sheet && sheet->isOpen());
}

TEST_F(SwitcherTest, RemovalThatFailedAfterEndingTheSessionGoesToSignIn)
{
    services->current = kAn;
    services->saved = {savedAccount(kAn), savedAccount(kBinh)};
    services->fallbackFailure = u"Không kết nối được máy chủ"_s;
    open();
    sheet->removeAccount(kAn);
    answerConfirmation(true);
    ASSERT_TRUE(test::waitUntil([&] { return services->loginRoutes == 1; }, 2s));
    EXPECT_FALSE(services->current.has_value());
    EXPECT_FALSE(sheet && sheet->isOpen());
}

TEST_F(SwitcherTest, AddAccountClosesTheSheetAndOpensSignInOverTheCaller)
{
    services->current = kAn;
    services->saved = {savedAccount(kAn)};
    open();
    EXPECT_EQ(sheet->addAccountButton()->text(), u"Thêm tài khoản Matrix / SSO khác"_s);
    QSignalSpy finished(sheet.data(), &AccountSwitcherSheet::finished);
    QTest::mouseClick(sheet->addAccountButton(), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.front().front().toString(), u"add_account"_s);
    EXPECT_EQ(services->addAccountOver, QList<QWidget*>{window.get()});

    // Closing without a choice opens nothing.
    open();
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_EQ(services->addAccountOver.size(), 1);
}

TEST_F(SwitcherTest, SheetInBothThemes)
{
    services->current = kAn;
    services->saved = {savedAccount(kAn, u"An Nguyễn"_s), savedAccount(kBinh, u"Bình Trần"_s, u"https://chat.partner.vn//"_s),
                       savedAccount(u"@alpha:hs"_s)};
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        env.setThemeMode(mode);
        window.reset();
        open();
        QCoreApplication::processEvents();
        EXPECT_TRUE(WorkspaceEnvironment::screenshot(*window, mode == ThemeMode::dark ? u"account-switcher-dark"_s
                                                                                      : u"account-switcher-light"_s));
    }
}

} // namespace
} // namespace zv
