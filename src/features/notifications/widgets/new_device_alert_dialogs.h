#pragma once

#include "core/matrix/devices/new_device_login_alert.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace zv {

// "Đăng nhập mới. Đây có phải là bạn không?": a device of the account this machine has not seen, with its name,
// last activity, address and id, and the answers "Không" (rejected) and "Đó là tôi" (accepted). Only the two
// answers close it.
class NewDeviceAlertDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewDeviceAlertDialog(const NewDeviceLoginAlert& alert, QWidget* parent = nullptr);

    // "Chưa xác thực · Hoạt động cuối <HH:mm or Vừa xong>[ · <ip>] · <device id>".
    static QString detailLine(const NewDeviceLoginAlert& alert);

    const NewDeviceLoginAlert& alert() const { return alert_; }
    QPushButton* noButton() const { return no_; }
    QPushButton* itsMeButton() const { return yes_; }

protected:
    void reject() override {}
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();

    NewDeviceLoginAlert alert_;
    QLabel* badge_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* detail_ = nullptr;
    QPushButton* no_ = nullptr;
    QPushButton* yes_ = nullptr;
};

// "Đăng xuất thiết bị lạ?": accepted by "Đăng xuất ngay", rejected by "Hủy" or closing.
class SignOutStrangeDeviceDialog : public QDialog
{
    Q_OBJECT

public:
    SignOutStrangeDeviceDialog(const QString& deviceName, const QString& deviceId, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* signOutButton() const { return signOut_; }
    QString text() const;

private:
    QLabel* text_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* signOut_ = nullptr;
};

} // namespace zv
