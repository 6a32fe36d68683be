#include "core/matrix/devices/security_alert_service.h"
#include "core/notifications/banners/in_app_notification_service.h"
#include "features/notifications/in_app_notification_listener.h"
#include "features/notifications/widgets/new_device_alert_dialogs.h"
#include "platform/matrix/api/auth_api.h"
#include "platform/matrix/api/device_api.h"
#include "shared/widgets/snack_bar_overlay.h"
#include "tests/core/matrix/signed_in_clients.h"
#include "tests/support/homeserver.h"
#include "tests/support/run_task.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zv {
namespace {

using test::runTask;
using test::waitUntil;

class FixedGeneration : public AlertSession
{
public:
    qint64 sessionGeneration() const override { return 3; }
};

template <class T>
T* shown(const QString& objectName = {})
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible()
            && (objectName.isEmpty() || found->objectName() == objectName))
            return found;
    }
    return nullptr;
}

class NewDeviceAlertSynapse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        user_ = runTask(test::registerUser(u"newdev"_s));
        client_ = clients_.open(&user_);
        service_ = std::make_unique<SecurityAlertService>(std::make_shared<FixedGeneration>(), clients_.preferences());
        // The first check on this machine learns the devices there are.
        runTask(service_->checkNewDevices(client_));

        InAppNotificationListener::Navigation navigation;
        navigation.push = [this](const QString& location) { pushed_.append(location); };
        navigation.go = [this](const QString& location) { pushed_.append(u"go "_s + location); };
        listener_ = std::make_unique<InAppNotificationListener>(new QFrame, bus_, navigation, service_.get());
        listener_->resize(900, 640);
        listener_->show();
    }

    void TearDown() override
    {
        listener_.reset();
        service_.reset();
    }

    QString signInElsewhere(const QString& name)
    {
        matrix::Api api(nullptr, test::homeserverUrl());
        matrix::LoginDevice device;
        device.initialDisplayName = name;
        return runTask(matrix::loginWithPassword(api, user_.localpart, user_.password, device)).deviceId;
    }

    QStringList serverDevices()
    {
        QStringList ids;
        for (const auto& device : runTask(matrix::getDevices(client_->api())))
            ids << device.deviceId;
        return ids;
    }

    test::SignedInClients clients_;
    test::TestUser user_;
    matrix::Client* client_ = nullptr;
    std::unique_ptr<SecurityAlertService> service_;
    InAppNotificationService bus_;
    std::unique_ptr<InAppNotificationListener> listener_;
    QStringList pushed_;
};

TEST_F(NewDeviceAlertSynapse, ItsMeOpensVerificationAndTheDeviceIsNotAlertedAgain)
{
    const QString device = signInElsewhere(u"Máy tính bảng"_s);
    runTask(service_->checkNewDevices(client_));
    NewDeviceAlertDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shown<NewDeviceAlertDialog>()) != nullptr; }));
    EXPECT_EQ(dialog->alert().deviceId, device);
    EXPECT_EQ(dialog->alert().displayName, u"Máy tính bảng"_s);
    QTest::mouseClick(dialog->itsMeButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return pushed_ == QStringList{u"/verify-device/"_s + device}; }));

    runTask(service_->checkNewDevices(client_));
    QTest::qWait(200);
    EXPECT_EQ(shown<NewDeviceAlertDialog>(), nullptr);
    EXPECT_TRUE(service_->pendingAlerts().isEmpty());
}

TEST_F(NewDeviceAlertSynapse, NoSignsTheDeviceOutAfterConfirmationAndThePassword)
{
    const QString device = signInElsewhere(u"Chrome trên Windows"_s);
    ASSERT_TRUE(serverDevices().contains(device));
    runTask(service_->checkNewDevices(client_));
    NewDeviceAlertDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = shown<NewDeviceAlertDialog>()) != nullptr; }));
    QTest::mouseClick(alert->noButton(), Qt::LeftButton);

    SignOutStrangeDeviceDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = shown<SignOutStrangeDeviceDialog>()) != nullptr; }));
    EXPECT_TRUE(confirm->text().contains(device));
    QTest::mouseClick(confirm->signOutButton(), Qt::LeftButton);

    QDialog* prompt = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (prompt = shown<QDialog>(u"UiaPasswordPrompt"_s)) != nullptr; }));
    auto* field = prompt->findChild<QLineEdit*>(u"UiaPasswordField"_s);
    ASSERT_NE(field, nullptr);
    field->setText(user_.password);
    prompt->accept();

    EXPECT_TRUE(waitUntil([&] { return !serverDevices().contains(device); }, std::chrono::seconds(30)));
    EXPECT_TRUE(waitUntil([&] {
        auto* snack = SnackBarOverlay::current(listener_->window());
        return snack && snack->currentText() == u"✅ Đã ngắt kết nối thiết bị lạ thành công!"_s;
    }));
    EXPECT_TRUE(pushed_.isEmpty());
}

TEST_F(NewDeviceAlertSynapse, AlertRaisedBeforeTheWindowIsUpShowsOnceItIs)
{
    listener_->hide();
    const QString device = signInElsewhere(u"Điện thoại"_s);
    runTask(service_->checkNewDevices(client_));
    QTest::qWait(250);
    EXPECT_EQ(shown<NewDeviceAlertDialog>(), nullptr);
    // The alert is still pending, not taken by a dialog nobody saw.
    ASSERT_EQ(service_->pendingAlerts().size(), 1);
    listener_->show();
    NewDeviceAlertDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shown<NewDeviceAlertDialog>()) != nullptr; }));
    EXPECT_EQ(dialog->alert().deviceId, device);
}

} // namespace
} // namespace zv
