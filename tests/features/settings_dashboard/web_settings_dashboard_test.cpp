#include "features/settings_dashboard/logout_confirm_dialog.h"
#include "features/settings_dashboard/settings_dashboard_services.h"
#include "features/settings_dashboard/web_settings_dashboard.h"
#include "platform/router/router.h"
#include "shared/widgets/scaffold/web_workspace_controller.h"

#include "tests/shared/widgets/scaffold/workspace_test_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::WorkspaceEnvironment;

// The session as a test sets it; a failing sign-out can be asked for.
class TestDashboardServices : public SettingsDashboardServices
{
public:
    QString signedInUserId() const override { return userId; }
    QCoro::Task<bool> hasKeyBackup() override
    {
        const bool value = keyBackup;
        co_return value;
    }
    QCoro::Task<void> logout() override
    {
        ++logoutCalls;
        // Like the Matrix service, whose local sign-out goes on when the server cannot be reached.
        if (failureSignsOut)
            userId.clear();
        if (logoutFails)
            throw std::runtime_error("server unreachable");
        co_return;
    }
    void showAccountSwitcher(QWidget* context) override { switcherShownOver.append(context); }

    QString userId;
    bool keyBackup = true;
    bool logoutFails = false;
    bool failureSignsOut = false;
    int logoutCalls = 0;
    QList<QWidget*> switcherShownOver;
};

const QStringList kAllTitles{
    u"Thông tin cá nhân & Tên hiển thị"_s, u"Chuyển đổi / Thêm tài khoản"_s, u"Giao diện & Font chữ"_s,
    u"Kho giao diện (Themes)"_s, u"Ngôn ngữ (Language)"_s, u"Cài đặt dịch thuật"_s, u"Phím tắt bàn phím"_s,
    u"Tuỳ chọn"_s, u"Thông báo & Âm thanh"_s, u"Trợ lý AI & Tự động hóa"_s, u"Mã hóa E2EE & Khóa bảo mật"_s,
    u"Thiết bị & Phiên đăng nhập"_s, u"Quyền riêng tư Mạng xã hội"_s, u"Đổi mật khẩu"_s, u"Bộ nhớ & Dọn dẹp Cache"_s,
    u"Sao lưu & Khôi phục"_s, u"Thông tin ứng dụng"_s, u"Trợ giúp & Góp ý"_s, u"Dadu vu & Developer Logs"_s};

// Types `text` into `field` key by key, as a keyboard with Vietnamese input gives it.
void typeText(QLineEdit* field, const QString& text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(field, &release);
    }
}

class DashboardTest : public ::testing::Test
{
protected:
    DashboardTest()
    {
        platform::router::RouterConfig config;
        for (const QString& path : {u"/"_s, u"/settings"_s, u"/login"_s})
            config.routes.push_back({.path = path, .builder = [](const auto&) { return nullptr; }});
        config.initialLocation = u"/settings"_s;
        router = std::make_unique<platform::router::Router>(config);
        controller = std::make_unique<WebWorkspaceController>(*env.container, nullptr, env.preferences(), std::nullopt);
    }

    std::unique_ptr<WebSettingsDashboard> showDashboard(SettingsDashboardServices* services)
    {
        auto dashboard = std::make_unique<WebSettingsDashboard>(*controller, services, router.get(),
                                                                [this](WebSettingsTab tab) -> QWidget* {
                                                                    pagesBuilt.append(tab);
                                                                    return new QLabel(toString(tab));
                                                                });
        dashboard->resize(1100, 760);
        dashboard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dashboard.get()));
        return dashboard;
    }

    static QStringList visibleCaptions(const WebSettingsDashboard& dashboard)
    {
        QStringList captions;
        for (const QLabel* caption : dashboard.groupCaptions()) {
            if (!caption->isHidden())
                captions << caption->text();
        }
        return captions;
    }

    // The sign-out dialog once it is open.
    static LogoutConfirmDialog* openDialog()
    {
        LogoutConfirmDialog* found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<LogoutConfirmDialog*>(widget); dialog && dialog->isVisible())
                    found = dialog;
            }
            return found != nullptr;
        }));
        return found;
    }

    WorkspaceEnvironment env;
    std::unique_ptr<platform::router::Router> router;
    std::unique_ptr<WebWorkspaceController> controller;
    QList<WebSettingsTab> pagesBuilt;
};

struct SearchCase
{
    const char* name;
    QString typed;
    QStringList titles;
    bool everything; // an empty search: every entry and every caption
};

void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsSearch : public DashboardTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SettingsSearch, ListsWhatTheTitleOrSubtitleContains)
{
    auto dashboard = showDashboard(nullptr);
    typeText(dashboard->searchField(), GetParam().typed);
    EXPECT_EQ(dashboard->visibleTitles(), GetParam().everything ? kAllTitles : GetParam().titles);
    EXPECT_EQ(visibleCaptions(*dashboard).size(), GetParam().everything ? 6 : 0);
    EXPECT_TRUE(dashboard->signOutItem()->isVisible());
    // Searching never changes the page.
    EXPECT_EQ(controller->selectedSettingsTab(), WebSettingsTab::profile);
    EXPECT_EQ(pagesBuilt, QList<WebSettingsTab>{WebSettingsTab::profile});
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsSearch,
    ::testing::Values(
        SearchCase{"CapitalsAndBlanksAreTrimmedAndLowered", u"  MẬT KHẨU  "_s, {u"Đổi mật khẩu"_s}, false},
        SearchCase{"AccountWordsFindTheSwitcherByItsFixedText", u"tài khoản"_s, {u"Chuyển đổi / Thêm tài khoản"_s}, false},
        SearchCase{"WithoutDiacriticsNothingMatches", u"mat khau"_s, {}, false},
        SearchCase{"SubtitleMatches", u"popup"_s, {u"Thông báo & Âm thanh"_s}, false},
        SearchCase{"SharedWordMatchesSeveral", u"e2ee"_s,
                   {u"Mã hóa E2EE & Khóa bảo mật"_s, u"Sao lưu & Khôi phục"_s}, false},
        SearchCase{"OnlyBlanksListEverything", u"   "_s, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DashboardTest, ClearingTheSearchBringsEverythingBack)
{
    auto dashboard = showDashboard(nullptr);
    typeText(dashboard->searchField(), u"mật khẩu"_s);
    dashboard->searchField()->clear();
    EXPECT_EQ(dashboard->visibleTitles(), kAllTitles);
    EXPECT_EQ(visibleCaptions(*dashboard),
              (QStringList{u"TÀI KHOẢN & HỒ SƠ CÁ NHÂN"_s, u"GIAO DIỆN & TRẢI NGHIỆM"_s, u"TIN NHẮN & THÔNG BÁO"_s,
                           u"BẢO MẬT & TÀI KHOẢN"_s, u"DỮ LIỆU & LƯU TRỮ"_s, u"THÔNG TIN & HỆ THỐNG"_s}));
}

TEST_F(DashboardTest, PageAndSearchSurviveLeavingTheSection)
{
    TestDashboardServices services;
    auto dashboard = showDashboard(&services);
    SettingsMenuItem* shortcuts = nullptr;
    SettingsMenuItem* switcher = nullptr;
    for (SettingsMenuItem* item : dashboard->items()) {
        if (item->entry().tab == WebSettingsTab::shortcuts)
            shortcuts = item;
        if (!item->entry().tab)
            switcher = item;
    }
    ASSERT_TRUE(shortcuts && switcher);
    QTest::mouseClick(shortcuts, Qt::LeftButton, {}, shortcuts->rect().center());
    EXPECT_EQ(controller->selectedSettingsTab(), WebSettingsTab::shortcuts);
    EXPECT_TRUE(shortcuts->isSelected());
    EXPECT_EQ(qobject_cast<QLabel*>(dashboard->page())->text(), u"shortcuts"_s);

    QTest::mouseClick(switcher, Qt::LeftButton, {}, switcher->rect().center());
    EXPECT_EQ(services.switcherShownOver, QList<QWidget*>{dashboard.get()});
    EXPECT_EQ(controller->selectedSettingsTab(), WebSettingsTab::shortcuts);

    typeText(dashboard->searchField(), u"Phím"_s);
    dashboard.reset();
    auto again = showDashboard(&services);
    EXPECT_EQ(again->searchField()->text(), u"phím"_s);
    EXPECT_EQ(again->visibleTitles(), QStringList{u"Phím tắt bàn phím"_s});
    EXPECT_EQ(qobject_cast<QLabel*>(again->page())->text(), u"shortcuts"_s);
}

struct MessageCase
{
    const char* name;
    QString userId;
    bool hasBackup;
    QStringList contains;
    QStringList lacks;
};

void PrintTo(const MessageCase& c, std::ostream* os)
{
    *os << c.name;
}

class LogoutMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(LogoutMessage, NamesTheAccountAndTellsWhatHappensToTheKeys)
{
    const QString message = LogoutConfirmDialog::message(GetParam().userId, GetParam().hasBackup);
    for (const QString& part : GetParam().contains)
        EXPECT_TRUE(message.contains(part)) << message.toStdString() << " lacks " << part.toStdString();
    for (const QString& part : GetParam().lacks)
        EXPECT_FALSE(message.contains(part)) << message.toStdString() << " has " << part.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogoutMessage,
    ::testing::Values(
        MessageCase{"AccountWithBackup", u"@an:example.org"_s, true,
                    {u"Bạn có chắc chắn muốn đăng xuất khỏi tài khoản @an:example.org?\n\n"_s, u"khóa khôi phục"_s,
                     u"bản sao lưu khóa"_s},
                    {u"lưu an toàn"_s, u"Cảnh báo"_s}},
        MessageCase{"AccountWithoutBackupIsWarned", u"@an:example.org"_s, false,
                    {u"@an:example.org"_s, u"Cảnh báo: tài khoản chưa có bản sao lưu khóa"_s}, {u"lưu an toàn"_s}},
        MessageCase{"NoAccount", QString(), false,
                    {u"Bạn có chắc chắn muốn đăng xuất khỏi phiên làm việc hiện tại?"_s}, {u"tài khoản"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DashboardTest, ConfirmedSignOutGoesToLogin)
{
    TestDashboardServices services;
    services.userId = u"@an:example.org"_s;
    services.keyBackup = false;
    auto dashboard = showDashboard(&services);
    QSignalSpy signedOut(dashboard.get(), &WebSettingsDashboard::signedOut);
    QTest::mouseClick(dashboard->signOutItem(), Qt::LeftButton, {}, dashboard->signOutItem()->rect().center());
    LogoutConfirmDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), u"Đăng xuất tài khoản?"_s);
    EXPECT_EQ(dialog->messageLabel()->text(), LogoutConfirmDialog::message(u"@an:example.org"_s, false));
    EXPECT_EQ(dialog->cancelButton()->text(), u"Hủy"_s);
    EXPECT_EQ(dialog->confirmButton()->text(), u"Đăng xuất"_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(signedOut.wait(2000));
    EXPECT_EQ(services.logoutCalls, 1);
    EXPECT_EQ(router->location(), u"/login"_s);
}

TEST_F(DashboardTest, WithoutAClientTheSignOutStillRunsAndGoesToLogin)
{
    TestDashboardServices services;
    auto dashboard = showDashboard(&services);
    QSignalSpy signedOut(dashboard.get(), &WebSettingsDashboard::signedOut);
    dashboard->showLogoutConfirmDialog();
    LogoutConfirmDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->messageLabel()->text(), u"Bạn có chắc chắn muốn đăng xuất khỏi phiên làm việc hiện tại?"_s);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(signedOut.wait(2000));
    EXPECT_EQ(services.logoutCalls, 1);
    EXPECT_EQ(router->location(), u"/login"_s);
}

enum class Dismissal { cancelButton, escapeKey };

void PrintTo(Dismissal way, std::ostream* os)
{
    *os << (way == Dismissal::cancelButton ? "Cancel" : "Escape");
}

class LogoutDismissed : public DashboardTest, public ::testing::WithParamInterface<Dismissal> {};

TEST_P(LogoutDismissed, KeepsTheUserSignedInAndOnSettings)
{
    TestDashboardServices services;
    services.userId = u"@an:example.org"_s;
    auto dashboard = showDashboard(&services);
    dashboard->showLogoutConfirmDialog();
    LogoutConfirmDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QPointer<LogoutConfirmDialog> watched = dialog;
    if (GetParam() == Dismissal::cancelButton)
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    else
        QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(services.logoutCalls, 0);
    EXPECT_EQ(router->location(), u"/settings"_s);
}

INSTANTIATE_TEST_SUITE_P(Ways, LogoutDismissed, ::testing::Values(Dismissal::cancelButton, Dismissal::escapeKey),
                         [](const auto& info) {
                             return std::string(info.param == Dismissal::cancelButton ? "Cancel" : "Escape");
                         });

struct FailedSignOutCase
{
    const char* name;
    bool sessionEnded; // the failure came after the session had ended on this device
    const char* location; // where the user is afterwards
};

class FailedSignOut : public DashboardTest, public ::testing::WithParamInterface<FailedSignOutCase> {};

TEST_P(FailedSignOut, GoesToLoginOnlyWhenNobodyIsSignedIn)
{
    TestDashboardServices services;
    services.userId = u"@an:example.org"_s;
    services.logoutFails = true;
    services.failureSignsOut = GetParam().sessionEnded;
    auto dashboard = showDashboard(&services);
    QSignalSpy signedOut(dashboard.get(), &WebSettingsDashboard::signedOut);
    dashboard->showLogoutConfirmDialog();
    LogoutConfirmDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return services.logoutCalls == 1; }));
    if (GetParam().sessionEnded)
        ASSERT_TRUE(signedOut.count() == 1 || signedOut.wait(2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(signedOut.count(), GetParam().sessionEnded ? 1 : 0);
    EXPECT_EQ(router->location(), QString::fromUtf8(GetParam().location));
}

INSTANTIATE_TEST_SUITE_P(Table, FailedSignOut,
                         ::testing::Values(FailedSignOutCase{"SessionKept", false, "/settings"},
                                           FailedSignOutCase{"SessionEnded", true, "/login"}),
                         [](const auto& info) { return std::string(info.param.name); });

class DashboardScreenshot : public DashboardTest, public ::testing::WithParamInterface<ThemeMode> {};

TEST_P(DashboardScreenshot, MenuWithSelection)
{
    env.setThemeMode(GetParam());
    controller->setSelectedSettingsTab(WebSettingsTab::appearance);
    auto dashboard = showDashboard(nullptr);
    QCoreApplication::processEvents();
    const QString name = GetParam() == ThemeMode::dark ? u"settings-dashboard-dark"_s : u"settings-dashboard-light"_s;
    EXPECT_TRUE(WorkspaceEnvironment::screenshot(*dashboard, name));
}

TEST_P(DashboardScreenshot, SignOutQuestion)
{
    env.setThemeMode(GetParam());
    LogoutConfirmDialog dialog(u"@an.nguyen:example.org"_s, false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QString name = GetParam() == ThemeMode::dark ? u"sign-out-dialog-dark"_s : u"sign-out-dialog-light"_s;
    EXPECT_TRUE(WorkspaceEnvironment::screenshot(dialog, name));
}

INSTANTIATE_TEST_SUITE_P(Themes, DashboardScreenshot, ::testing::Values(ThemeMode::light, ThemeMode::dark),
                         [](const auto& info) { return std::string(info.param == ThemeMode::dark ? "dark" : "light"); });

} // namespace
} // namespace zv
