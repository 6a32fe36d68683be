// The session list of an account on the local homeserver, with the account's other sessions as real clients
// of the same user: this device first, renames, and the sign-out of another session through the server's
// password prompt.
#include "tests/core/matrix/crypto/gate/engine_devices.h"

#include "core/theme/app_theme.h"
#include "features/security_sessions/session_management_screen.h"
#include "features/security_sessions/session_widgets.h"
#include "platform/matrix/api/device_api.h"
#include "platform/matrix/e2ee/olm_library.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/features/security_sessions/session_shots.h"
#include "tests/support/wait_until.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zv::test {
namespace {

QDialog* shownDialog(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->objectName() == objectName)
            return dialog;
    }
    return nullptr;
}

class SessionManagementSynapse : public EngineDevicesFixture
{
protected:
    void TearDown() override
    {
        screen_.reset();
        qApp->setPalette(QPalette());
        EngineDevicesFixture::TearDown();
    }

    SessionManagementScreen& open(EngineDevice& me, std::chrono::milliseconds loadLimit = 10s, bool wait = true)
    {
        SessionManagementServices services;
        services.currentClient = [&me] { return me.current; };
        services.crypto = me.engine.get();
        services.isSsoSession = [](QString) -> QCoro::Task<bool> { co_return false; };
        services.push = [this](QString location) -> QCoro::Task<void> {
            pushed_.append(location);
            co_return;
        };
        services.openUrl = [](const QUrl&) { return false; };
        services.defaultHomeserver = u"https://matrix.example.vn"_s;
        services.encryptionImplementation = u"libolm "_s + matrix::e2ee::olmLibraryVersion();
        services.loadLimit = loadLimit;
        screen_ = std::make_unique<SessionManagementScreen>(services);
        screen_->resize(900, 1000);
        screen_->show();
        if (wait)
            waitForList();
        return *screen_;
    }

    void waitForList()
    {
        ASSERT_TRUE(waitUntil([&] { return !screen_->isLoading() && screen_->snapshots().devices(); }, 40s));
        QTest::qWait(20);
    }

    QStringList serverDevices(EngineDevice& me)
    {
        QStringList ids;
        for (const auto& device : runTask(matrix::getDevices(*me.client->sharedApi())))
            ids << device.deviceId;
        return ids;
    }

    // Clicks an action of another session's card; false when the card does not offer it.
    bool clickCard(const QString& deviceId, SessionCardAction action)
    {
        OtherSessionsList* list = screen_->otherSessionsList();
        const std::optional<QRect> box = list ? list->actionRect(deviceId, action) : std::nullopt;
        if (!box)
            return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box->center());
        return true;
    }

    // Picks an entry of the screen's bulk sign-out menu by its value; false when the menu does not offer it.
    bool chooseBulkAction(const QString& value)
    {
        QMenu* menu = screen_ ? screen_->bulkActionsMenu() : nullptr;
        if (!menu)
            return false;
        for (QAction* action : menu->actions()) {
            if (action->data().toString() == value) {
                action->trigger();
                return true;
            }
        }
        return false;
    }

    bool listed(const QString& deviceId) const
    {
        return screen_->otherSessionsList() && screen_->otherSessionsList()->session(deviceId);
    }

    QString snackText() const
    {
        auto* snack = SnackBarOverlay::current(screen_.get());
        return snack ? snack->currentText() : QString();
    }

    QString displayNameOf(const QString& deviceId) const
    {
        for (const DeviceSessionInfo& row : screen_->sessions()) {
            if (row.deviceId == deviceId)
                return row.displayName;
        }
        return {};
    }

    std::unique_ptr<SessionManagementScreen> screen_;
    QStringList pushed_;
};

TEST_F(SessionManagementSynapse, SignOutOfAnotherSessionAsksAgainAfterAWrongPassword)
{
    const TestUser user = runTask(registerUser(u"sessions-screen"_s));
    EngineDevice& me = openDevice(user);
    EngineDevice& other = openDevice(user, true);
    const QString otherId = other.client->deviceId();
    SessionManagementScreen& screen = open(me);

    // This device first, with its id, account, server and the Olm library in use.
    ASSERT_EQ(screen.sessions().size(), 2U);
    EXPECT_EQ(screen.sessions().front().deviceId, user.deviceId);
    QWidget* mine = screen.cardOf(user.deviceId);
    ASSERT_NE(mine, nullptr);
    auto* badge = mine->findChild<SessionBadge*>(u"CurrentDeviceBadge"_s);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), u"Thiết bị này ("_s + user.deviceId + u")"_s);
    QStringList texts;
    for (const QLabel* label : mine->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(u"Tài khoản: "_s + user.userId));
    EXPECT_TRUE(texts.contains(u"Mã hóa E2EE: libolm "_s + matrix::e2ee::olmLibraryVersion()
        + u" Megolm v1 (Chia sẻ tất cả)"_s));
    auto* banner = screen.body()->findChild<QLabel*>(u"UnverifiedBannerText"_s);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->text(), u"Có 1 thiết bị chưa xác thực bảo mật"_s);

    const QString name = displayNameOf(otherId);
    // "Xác thực" opens the device's verification and loads the list again when it returns.
    QSignalSpy loads(&screen, &SessionManagementScreen::loadFinished);
    ASSERT_TRUE(clickCard(otherId, SessionCardAction::verify));
    EXPECT_EQ(pushed_, QStringList{u"/verify-device/"_s + otherId});
    ASSERT_TRUE(waitUntil([&] { return loads.count() == 1; }, 20s));
    waitForList();

    // Two quick presses open one confirmation.
    ASSERT_TRUE(clickCard(otherId, SessionCardAction::signOut));
    clickCard(otherId, SessionCardAction::signOut);
    QDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = shownDialog(u"SessionRemovalConfirm"_s)) != nullptr; }));
    QTest::qWait(50);
    int confirmations = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        confirmations += widget->objectName() == u"SessionRemovalConfirm"_s && widget->isVisible();
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(confirm->windowTitle(), u"Đăng xuất \""_s + name + u"\"?"_s);
    confirm->findChild<QAbstractButton*>(u"SessionRemovalConfirmButton"_s)->click();

    QDialog* first = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (first = shownDialog(u"UiaPasswordPrompt"_s)) != nullptr; }, 20s));
    first->findChild<QLineEdit*>(u"UiaPasswordField"_s)->setText(user.password + u"-wrong"_s);
    first->accept();
    QDialog* second = nullptr;
    // The first prompt closed on its answer: a prompt shown now is the server asking again.
    ASSERT_TRUE(waitUntil([&] { return (second = shownDialog(u"UiaPasswordPrompt"_s)) != nullptr; }, 20s));
    EXPECT_TRUE(second->findChild<QLineEdit*>(u"UiaPasswordField"_s)->text().isEmpty());
    EXPECT_TRUE(serverDevices(me).contains(otherId));
    second->findChild<QLineEdit*>(u"UiaPasswordField"_s)->setText(user.password);
    second->accept();

    ASSERT_TRUE(waitUntil([&] { return !screen.removalInProgress(); }, 40s));
    EXPECT_FALSE(listed(otherId));
    EXPECT_EQ(screen.sessions().size(), 1U);
    EXPECT_EQ(snackText(), u"Đã đăng xuất thiết bị \""_s + name + u"\" thành công."_s);
    EXPECT_EQ(serverDevices(me), QStringList{user.deviceId});
}

TEST_F(SessionManagementSynapse, RenameIsStoredOnTheServerAndShownAfterTheReload)
{
    const TestUser user = runTask(registerUser(u"sessions-rename"_s));
    EngineDevice& me = openDevice(user);
    EngineDevice& other = openDevice(user, true, false);
    const QString otherId = other.client->deviceId();
    open(me);

    struct RenameCase {
        QString typed;
        QString shown; // what the list shows afterwards
        QString snack; // empty: no server call and no message
    };
    const QString original = displayNameOf(otherId);
    for (const RenameCase& c : {RenameCase{u"   "_s, original, {}}, RenameCase{original, original, {}},
             RenameCase{u"  Laptop Công Ty  "_s, u"Laptop Công Ty"_s, u"Đã đổi tên thiết bị thành \"Laptop Công Ty\""_s}}) {
        SnackBarOverlay* before = SnackBarOverlay::current(screen_.get());
        if (before)
            before->hideCurrent();
        const int renames = me.requests->count(u"/devices/"_s + otherId);
        ASSERT_TRUE(clickCard(otherId, SessionCardAction::rename));
        QDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog(u"SessionRenameDialog"_s)) != nullptr; }));
        auto* field = dialog->findChild<QLineEdit*>(u"SessionNameField"_s);
        EXPECT_EQ(field->text(), displayNameOf(otherId));
        field->setText(c.typed);
        dialog->accept();
        if (c.snack.isEmpty()) {
            QTest::qWait(150);
            EXPECT_EQ(me.requests->count(u"/devices/"_s + otherId), renames) << c.typed.toStdString();
            EXPECT_TRUE(snackText().isEmpty());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return snackText() == c.snack; }, 20s));
        waitForList();
        EXPECT_EQ(displayNameOf(otherId), c.shown);
    }
    for (const auto& device : runTask(matrix::getDevices(*me.client->sharedApi()))) {
        if (device.deviceId == otherId)
            EXPECT_EQ(device.displayName, u"Laptop Công Ty"_s);
    }

    // A session that signed out meanwhile: the server refuses, the list stays as it was.
    runTask(other.client->logout());
    ASSERT_TRUE(clickCard(otherId, SessionCardAction::rename));
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog(u"SessionRenameDialog"_s)) != nullptr; }));
    dialog->findChild<QLineEdit*>(u"SessionNameField"_s)->setText(u"Máy đã đăng xuất"_s);
    dialog->accept();
    ASSERT_TRUE(waitUntil([&] { return snackText().startsWith(u"Lỗi đổi tên: "_s); }, 20s));
    EXPECT_GT(snackText().size(), QString(u"Lỗi đổi tên: "_s).size());
    EXPECT_EQ(displayNameOf(otherId), u"Laptop Công Ty"_s);
}

TEST_F(SessionManagementSynapse, KeyUploadReportsAndReloadsAndTheKeySheetCopiesEverything)
{
    const TestUser user = runTask(registerUser(u"sessions-keys"_s));
    EngineDevice& me = openDevice(user);
    SessionManagementScreen& screen = open(me);
    AppLogService::clear();
    QSignalSpy loads(&screen, &SessionManagementScreen::loadFinished);
    auto* sync = screen.body()->findChild<QAbstractButton*>(u"SyncKeysButton"_s);
    ASSERT_NE(sync, nullptr);
    QTest::mouseClick(sync, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return loads.count() == 1; }, 20s));
    EXPECT_EQ(snackText(), u"Đã đồng bộ và đăng tải khóa mã hóa (OTKs) lên máy chủ Matrix thành công!"_s);
    EXPECT_EQ(logLines(u"SESSION"_s, u"keys/OTKs"_s).size(), 1);
    EXPECT_EQ(screen.body()->findChild<QAbstractButton*>(u"SyncKeysButton"_s)->text(), u"Đồng bộ khóa (OTKs)"_s);

    const DeviceSessionInfo mine = screen.sessions().front();
    ASSERT_TRUE(mine.curve25519Key && mine.ed25519Key);
    QTest::mouseClick(screen.cardButton(user.deviceId, u"Xem mã khóa E2EE"_s), Qt::LeftButton);
    QAbstractButton* copyAll = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (copyAll = screen.window()->findChild<QAbstractButton*>(u"KeyCopyAll"_s)) != nullptr;
    }));
    const QPointer<QWidget> sheet = screen.window()->findChild<QWidget*>(u"SessionKeySheet"_s);
    ASSERT_FALSE(sheet.isNull());
    copyAll->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Device ID: "_s + user.deviceId + u"\nCurve25519: "_s
        + *mine.curve25519Key + u"\nEd25519: "_s + *mine.ed25519Key);
    EXPECT_EQ(snackText(), u"Đã sao chép toàn bộ thông tin khóa mã hóa!"_s);
    EXPECT_TRUE(waitUntilDeleted(sheet));
}

TEST_F(SessionManagementSynapse, ADeviceListThatHangsGivesTheLocallyKnownDevices)
{
    const TestUser user = runTask(registerUser(u"sessions-slow"_s));
    // Signed in elsewhere first: its keys are known here before the server stops answering.
    EngineDevice& other = openDevice(user, true);
    EngineDevice& me = openDevice(user);
    me.requests->holdFor = 1500ms;
    me.requests->held = {u"/_matrix/client/v3/devices"_s};
    SessionManagementScreen& screen = open(me, 300ms);
    // Rows from the keys keep the keys' order; this device still has its own card.
    ASSERT_EQ(screen.sessions().size(), 2U);
    EXPECT_NE(screen.cardOf(user.deviceId), nullptr);
    ASSERT_TRUE(listed(other.client->deviceId()));
    EXPECT_EQ(sessionCardTexts(*screen.otherSessionsList()->session(other.client->deviceId())).at(3),
        u"Hoạt động: Chưa có thông tin"_s);
    EXPECT_FALSE(screen.sessions().back().lastSeenIp.has_value());
    // The engine's own wait for the held list ends before the devices go.
    QTest::qWait(1700);
}

TEST_F(SessionManagementSynapse, SelectedThenUnverifiedSessionsAreSignedOutAfterThePassword)
{
    const TestUser user = runTask(registerUser(u"sessions-bulk"_s));
    EngineDevice& me = openDevice(user);
    const QString first = openDevice(user, true, false).client->deviceId();
    const QString second = openDevice(user, true, false).client->deviceId();
    const QString third = openDevice(user, true, false).client->deviceId();
    SessionManagementScreen& screen = open(me);
    auto toolbarButton = [&](const QString& name) {
        return screen.body()->findChild<QAbstractButton*>(name);
    };
    auto answerPassword = [&] {
        QDialog* prompt = nullptr;
        if (!waitUntil([&] { return (prompt = shownDialog(u"UiaPasswordPrompt"_s)) != nullptr; }, 20s))
            return false;
        prompt->findChild<QLineEdit*>(u"UiaPasswordField"_s)->setText(user.password);
        prompt->accept();
        return true;
    };

    ASSERT_TRUE(chooseBulkAction(u"select"_s));
    ASSERT_TRUE(screen.selectionMode());
    QTest::mouseClick(toolbarButton(u"SelectAll"_s), Qt::LeftButton);
    EXPECT_EQ(screen.snapshots().selectedIds(), (QSet<QString>{first, second, third}));
    EXPECT_EQ(toolbarButton(u"SelectAll"_s)->text(), u"Bỏ chọn tất cả"_s);
    QTest::mouseClick(toolbarButton(u"SelectAll"_s), Qt::LeftButton);
    EXPECT_TRUE(screen.snapshots().selectedIds().isEmpty());
    EXPECT_FALSE(toolbarButton(u"SignOutSelected"_s)->isEnabled());
    ASSERT_TRUE(clickCard(first, SessionCardAction::toggle));
    ASSERT_TRUE(clickCard(second, SessionCardAction::toggle));
    EXPECT_EQ(screen.body()->findChild<QLabel*>(u"SelectedCount"_s)->text(), u"Đã chọn 2"_s);

    QTest::mouseClick(toolbarButton(u"SignOutSelected"_s), Qt::LeftButton);
    QDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = shownDialog(u"SessionRemovalConfirm"_s)) != nullptr; }));
    EXPECT_EQ(confirm->windowTitle(), u"Đăng xuất 2 thiết bị đã chọn?"_s);
    confirm->findChild<QAbstractButton*>(u"SessionRemovalConfirmButton"_s)->click();
    ASSERT_TRUE(answerPassword());
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Đã đăng xuất 2 thiết bị đã chọn."_s; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !screen.removalInProgress(); }, 20s));
    EXPECT_FALSE(screen.selectionMode());
    EXPECT_EQ(screen.otherSessions().size(), 1U);
    EXPECT_TRUE(listed(third));

    ASSERT_TRUE(chooseBulkAction(u"unverified"_s));
    ASSERT_TRUE(waitUntil([&] { return (confirm = shownDialog(u"SessionRemovalConfirm"_s)) != nullptr; }));
    EXPECT_EQ(confirm->windowTitle(), u"Đăng xuất 1 thiết bị chưa xác thực?"_s);
    confirm->findChild<QAbstractButton*>(u"SessionRemovalConfirmButton"_s)->click();
    ASSERT_TRUE(answerPassword());
    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Đã đăng xuất 1 thiết bị chưa xác thực."_s; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !screen.removalInProgress(); }, 20s));
    EXPECT_EQ(serverDevices(me), QStringList{user.deviceId});
    // Only this device is left: no bulk control, the empty box.
    EXPECT_EQ(screen.body()->findChild<QLabel*>(u"OtherSessionsHeader"_s)->text(), u"CÁC PHIÊN ĐĂNG NHẬP KHÁC (0)"_s);
    EXPECT_EQ(screen.bulkActionsMenu(), nullptr);
    EXPECT_NE(screen.body()->findChild<QWidget*>(u"NoOtherSessions"_s), nullptr);
    EXPECT_EQ(screen.body()->findChild<QWidget*>(u"UnverifiedBanner"_s), nullptr);
}

TEST_F(SessionManagementSynapse, AllOtherSessionsAreSignedOutAfterThePasswordAndThisOneStays)
{
    const TestUser user = runTask(registerUser(u"sessions-all"_s));
    EngineDevice& me = openDevice(user);
    openDevice(user, true);
    openDevice(user, true, false);
    SessionManagementScreen& screen = open(me);
    ASSERT_EQ(screen.otherSessions().size(), 2U);

    ASSERT_TRUE(chooseBulkAction(u"all"_s));
    QDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = shownDialog(u"SessionRemovalConfirm"_s)) != nullptr; }));
    confirm->findChild<QAbstractButton*>(u"SessionRemovalConfirmButton"_s)->click();
    QDialog* prompt = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (prompt = shownDialog(u"UiaPasswordPrompt"_s)) != nullptr; }, 20s));
    prompt->findChild<QLineEdit*>(u"UiaPasswordField"_s)->setText(user.password);
    prompt->accept();

    ASSERT_TRUE(waitUntil([&] { return snackText() == u"Đã đăng xuất thành công 2 thiết bị khác."_s; }, 30s))
        << snackText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !screen.removalInProgress(); }, 20s));
    EXPECT_EQ(serverDevices(me), QStringList{user.deviceId});
    EXPECT_TRUE(screen.otherSessions().empty());
    ASSERT_FALSE(screen.sessions().empty());
    EXPECT_EQ(screen.sessions().front().deviceId, user.deviceId);
}

TEST_F(SessionManagementSynapse, ConfirmationAnsweredAfterARefreshRemovesNothing)
{
    const TestUser user = runTask(registerUser(u"sessions-stale"_s));
    EngineDevice& me = openDevice(user);
    EngineDevice& other = openDevice(user, true, false);
    SessionManagementScreen& screen = open(me);

    ASSERT_TRUE(chooseBulkAction(u"all"_s));
    QDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = shownDialog(u"SessionRemovalConfirm"_s)) != nullptr; }));
    EXPECT_EQ(confirm->windowTitle(), u"Đăng xuất tất cả thiết bị khác?"_s);
    screen.loadSessions();
    waitForList();
    confirm->findChild<QAbstractButton*>(u"SessionRemovalConfirmButton"_s)->click();
    QTest::qWait(300);
    EXPECT_EQ(shownDialog(u"UiaPasswordPrompt"_s), nullptr);
    EXPECT_EQ(me.requests->count(u"delete_devices"_s), 0);
    EXPECT_TRUE(snackText().isEmpty());
    EXPECT_TRUE(serverDevices(me).contains(other.client->deviceId()));
    EXPECT_FALSE(screen.removalInProgress());
}

TEST_F(SessionManagementSynapse, ScreensAndDialogsInBothThemes)
{
    const TestUser user = runTask(registerUser(u"sessions-shots"_s));
    EngineDevice& me = openDevice(user);
    EngineDevice& verified = openDevice(user, true);
    openDevice(user, true, false);
    runTask(me.engine->updateDeviceDisplayName(me.client.get(), verified.client->deviceId(), u"Chrome trên Windows"_s));
    for (const bool dark : {false, true}) {
        qApp->setPalette((dark ? AppTheme::dark() : AppTheme::light()).palette());
        // While the server holds the device list back, the loading view.
        me.requests->holdFor = 400ms;
        me.requests->held = {u"/_matrix/client/v3/devices"_s};
        SessionManagementScreen& screen = open(me, 10s, false);
        ASSERT_TRUE(waitUntil([&] { return screen.body()->objectName() == u"SessionsLoading"_s; }));
        screen.grab().save(QDir(sessionShotsFolder()).filePath(dark ? u"sessions_loading_dark.png"_s
                                                                     : u"sessions_loading_light.png"_s));
        waitForList();
        me.requests->held.clear();
        screen.loadSessions();
        waitForList();
        shoot(screen, u"sessions_list"_s, dark);

        ASSERT_TRUE(clickCard(verified.client->deviceId(), SessionCardAction::keys));
        QTest::qWait(350);
        shoot(screen, u"sessions_key_sheet"_s, dark);
        auto* sheetClose = screen.window()->findChild<QAbstractButton*>(u"SessionKeySheetClose"_s);
        ASSERT_NE(sheetClose, nullptr);
        sheetClose->click();
        QTest::qWait(300);

        QMenu* menu = screen.bulkActionsMenu();
        menu->popup(screen.mapToGlobal(QPoint(600, 480)));
        QTest::qWait(100);
        shoot(*menu, u"sessions_bulk_menu"_s, dark);
        menu->hide();
        for (QAction* action : menu->actions()) {
            if (action->data().toString() == u"select"_s)
                action->trigger();
        }
        ASSERT_TRUE(screen.selectionMode());
        ASSERT_TRUE(clickCard(verified.client->deviceId(), SessionCardAction::toggle));
        EXPECT_EQ(screen.snapshots().selectedIds(), QSet<QString>{verified.client->deviceId()});
        shoot(screen, u"sessions_selection"_s, dark);
        auto* signOutSelected = screen.body()->findChild<QAbstractButton*>(u"SignOutSelected"_s);
        ASSERT_NE(signOutSelected, nullptr);
        QTest::mouseClick(signOutSelected, Qt::LeftButton);
        QDialog* confirm = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (confirm = shownDialog(u"SessionRemovalConfirm"_s)) != nullptr; }));
        EXPECT_EQ(confirm->windowTitle(), u"Đăng xuất 1 thiết bị đã chọn?"_s);
        shoot(*confirm, u"sessions_confirm_dialog"_s, dark);
        confirm->findChild<QAbstractButton*>(u"SessionRemovalConfirmButton"_s)->click();
        QDialog* prompt = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (prompt = shownDialog(u"UiaPasswordPrompt"_s)) != nullptr; }, 20s));
        prompt->findChild<QLineEdit*>(u"UiaPasswordField"_s)->setText(u"secret"_s);
        shoot(*prompt, u"sessions_password_prompt"_s, dark);
        // Cancelling ends the sign-out silently; the list stays.
        prompt->reject();
        ASSERT_TRUE(waitUntil([&] { return !screen.removalInProgress(); }, 20s));
        EXPECT_TRUE(screen.selectionMode());
        EXPECT_TRUE(snackText().isEmpty());

        QTest::mouseClick(screen.cardButton(me.client->deviceId(), u"Đổi tên thiết bị"_s), Qt::LeftButton);
        QDialog* rename = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (rename = shownDialog(u"SessionRenameDialog"_s)) != nullptr; }));
        shoot(*rename, u"sessions_rename_dialog"_s, dark);
        rename->reject();
        QTest::qWait(50);
        screen_.reset();
    }
    EXPECT_EQ(serverDevices(me).size(), 3);
}

} // namespace
} // namespace zv::test
