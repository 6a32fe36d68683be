// The session screens' views when the session or the device list is missing, and the unverified-device picker
// over a scripted device list, on Qt's offscreen platform.
#include "core/theme/app_theme.h"
#include "features/security_sessions/device_verification_screen.h"
#include "features/security_sessions/session_management_screen.h"
#include "features/security_sessions/session_widgets.h"
#include "shared/widgets/vanu_app_bar.h"
#include "tests/features/security_sessions/session_shots.h"
#include "tests/support/shown_text.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::shoot;
using test::waitUntil;

QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

QAbstractButton* buttonWithText(const QWidget* root, const QString& text)
{
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

TEST(SessionManagementScreenWithoutSession, ShowsTheErrorViewInsteadOfLoadingForever)
{
    for (const bool dark : {false, true}) {
        qApp->setPalette((dark ? AppTheme::dark() : AppTheme::light()).palette());
        SessionManagementServices services;
        services.currentClient = [] { return nullptr; };
        SessionManagementScreen screen(services);
        screen.resize(820, 620);
        screen.show();
        ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
        ASSERT_TRUE(screen.loadError().has_value());
        EXPECT_EQ(*screen.loadError(), u"Không thể tải danh sách thiết bị: MatrixServiceError: Matrix client not initialized"_s);
        EXPECT_EQ(screen.body()->objectName(), u"SessionsError"_s);
        EXPECT_TRUE(labelTexts(screen.body()).contains(*screen.loadError()));
        EXPECT_EQ(screen.appBar()->title(), u"Quản lý thiết bị & Phiên đăng nhập"_s);
        QAbstractButton* retry = buttonWithText(screen.body(), u"Thử lại"_s);
        ASSERT_NE(retry, nullptr);
        QSignalSpy loads(&screen, &SessionManagementScreen::loadFinished);
        QTest::mouseClick(retry, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return loads.count() == 1; }));
        EXPECT_EQ(screen.body()->objectName(), u"SessionsError"_s);
        shoot(screen, u"sessions_error"_s, dark);
    }
    qApp->setPalette(QPalette());
}

TEST(SessionManagementScreenTitle, FollowsTheCatalogueLanguage)
{
    struct Case {
        L10n::Language language;
        const char* title;
    };
    for (const Case& c : {Case{L10n::Language::vi, "Quản lý thiết bị & Phiên đăng nhập"},
             Case{L10n::Language::en, "Device & Session Management"}, Case{L10n::Language::zh, "设备与登录会话管理"},
             Case{L10n::Language::km, "ការគ្រប់គ្រងឧបករណ៍ និងសម័យចូល"}}) {
        SessionManagementServices services;
        services.language = c.language;
        SessionManagementScreen screen(services);
        EXPECT_EQ(screen.appBar()->title(), QString::fromUtf8(c.title));
    }
}

// The picker over a device list the test scripts: each load takes the next answer.
class DeviceVerificationScreenTest : public ::testing::Test
{
protected:
    struct Answer {
        std::vector<UnverifiedDevice> devices;
        std::optional<QString> failure;
    };

    std::unique_ptr<DeviceVerificationScreen> open()
    {
        DeviceVerificationScreen::Services services;
        services.refreshDevices = [this]() -> QCoro::Task<std::vector<UnverifiedDevice>> {
            Answer answer = answers_.value(loads_, answers_.last());
            ++loads_;
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            if (answer.failure)
                throw std::runtime_error(answer.failure->toStdString());
            co_return answer.devices;
        };
        services.push = [this](const QString& location, const QVariant& extra) {
            pushed_.append(location + u" | "_s + extra.toString());
        };
        services.back = [] {};
        auto screen = std::make_unique<DeviceVerificationScreen>(services);
        screen->resize(720, 600);
        screen->show();
        return screen;
    }

    static bool settled(DeviceVerificationScreen& screen, int loads, QSignalSpy& spy)
    {
        return waitUntil([&] { return spy.count() >= loads && !screen.isLoading(); });
    }

    QList<Answer> answers_;
    int loads_ = 0;
    QStringList pushed_;
};

TEST_F(DeviceVerificationScreenTest, FailedFirstRefreshShowsTheErrorAndCheckAgainLoadsTheList)
{
    answers_ = {Answer{{}, u"Máy chủ không phản hồi"_s},
        Answer{{UnverifiedDevice{u"PHONE1"_s, u"Chrome trên Android"_s}, UnverifiedDevice{u"NONAME"_s, {}},
            UnverifiedDevice{{}, u"Máy cũ"_s}}, {}},
        Answer{{}, u"Hết thời gian chờ"_s}};
    auto screen = open();
    QSignalSpy loads(screen.get(), &DeviceVerificationScreen::loadFinished);
    ASSERT_TRUE(settled(*screen, 1, loads));
    // Not the all-verified view: no list was obtained.
    EXPECT_EQ(screen->body()->objectName(), u"DeviceVerificationError"_s);
    EXPECT_TRUE(labelTexts(screen->body()).contains(u"Không thể tải danh sách thiết bị: Máy chủ không phản hồi"_s));
    EXPECT_FALSE(labelTexts(screen->body()).contains(u"Tất cả thiết bị đã xác minh"_s));

    QTest::mouseClick(buttonWithText(screen->body(), u"Kiểm tra lại"_s), Qt::LeftButton);
    ASSERT_TRUE(settled(*screen, 2, loads));
    EXPECT_TRUE(labelTexts(screen->body()).contains(u"Thiết bị chưa xác minh"_s));
    UnverifiedDeviceList* list = screen->deviceList();
    ASSERT_NE(list, nullptr);
    QStringList shown;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        shown << index.data().toString() + u" / "_s + index.data(UnverifiedDeviceList::IdLineRole).toString();
    }
    EXPECT_EQ(shown, (QStringList{u"Chrome trên Android / ID: PHONE1"_s, u"Thiết bị không tên / ID: NONAME"_s,
        u"Máy cũ / ID: Unknown"_s}));

    auto clickRow = [&](int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
            list->visualRect(list->model()->index(row, 0)).topLeft() + QPoint(40, 30));
    };
    clickRow(0);
    // A record without an id does nothing when tapped.
    clickRow(2);
    EXPECT_EQ(pushed_, QStringList{u"/verify-device/PHONE1 | PHONE1"_s});

    // A later failure keeps the list that was obtained.
    screen->loadDevices();
    ASSERT_TRUE(settled(*screen, 3, loads));
    EXPECT_NE(screen->deviceList(), nullptr);
    EXPECT_EQ(screen->devices().size(), 3U);
}

TEST_F(DeviceVerificationScreenTest, ViewsInBothThemes)
{
    answers_ = {Answer{{}, u"Máy chủ không phản hồi"_s}, Answer{{}, {}},
        Answer{{UnverifiedDevice{u"PHONE1"_s, u"Chrome trên Android"_s}, UnverifiedDevice{u"TABLET"_s, u"iPad"_s},
            UnverifiedDevice{u"NONAME"_s, {}}, UnverifiedDevice{u"LINUXPC"_s, u"Linux Desktop"_s}}, {}}};
    for (const bool dark : {false, true}) {
        qApp->setPalette((dark ? AppTheme::dark() : AppTheme::light()).palette());
        loads_ = 0;
        auto screen = open();
        QSignalSpy loads(screen.get(), &DeviceVerificationScreen::loadFinished);
        ASSERT_TRUE(settled(*screen, 1, loads));
        shoot(*screen, u"device_verification_error"_s, dark);
        screen->loadDevices();
        ASSERT_TRUE(settled(*screen, 2, loads));
        EXPECT_EQ(screen->body()->objectName(), u"AllDevicesVerified"_s);
        EXPECT_TRUE(labelTexts(screen->body()).contains(u"Tất cả thiết bị đã xác minh"_s));
        shoot(*screen, u"device_verification_all_verified"_s, dark);
        screen->loadDevices();
        ASSERT_TRUE(settled(*screen, 3, loads));
        shoot(*screen, u"device_verification_list"_s, dark);
    }
    qApp->setPalette(QPalette());
}

// A device's name is set by whoever named the session, on any client: the card's label and its tooltip show it
// as written, markup included.
TEST(SessionNameLabel, ShowsTheNameAndItsTooltipLiterally)
{
    for (const QString& name : {u"<b>x</b>"_s, u"<i>Máy</i> & <a href=\"https://a.vn\">link</a>"_s,
             u"R&D &amp; QA"_s, u"Laptop Công Ty"_s}) {
        QWidget host;
        auto* label = new SessionNameLabel(name, &host);
        host.resize(600, 40);
        label->resize(560, 30);
        host.show();
        EXPECT_EQ(test::shownText(label->text(), label->textFormat()), name) << name.toStdString();
        EXPECT_EQ(test::shownText(label->toolTip(), Qt::AutoText), name) << name.toStdString();
    }
}

} // namespace
} // namespace zv
