#pragma once

#include "core/matrix/devices/new_device_login_alert.h"
#include "core/notifications/in_app_notification_sink.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QTimer;
class QVariantAnimation;

namespace zv {

class InAppNotificationBanner;
class InAppNotificationService;
class SecurityAlertService;

// The root layer that shows in-app banners over everything inside it, and presents the new-device sign-in
// alerts of the security alert service. One banner at a time: a later item replaces the one shown, which stays
// five seconds (held while the pointer is over it). Main thread only.
class InAppNotificationListener : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kShowMs = 5000;
    static constexpr int kAnimationMs = 350;
    static constexpr int kAlertRetryMs = 100;
    static constexpr int kMaxAlertAttempts = 40;

    // Where a tap leads: the router's push and go, and the wide-window workspace's selected room.
    struct Navigation
    {
        std::function<void(const QString& location)> push;
        std::function<void(const QString& location)> go;
        std::function<void(const QString& roomId)> selectRoom;
    };

    InAppNotificationListener(QWidget* inside, InAppNotificationService& bus, Navigation navigation,
                              SecurityAlertService* alerts = nullptr, QWidget* parent = nullptr);
    ~InAppNotificationListener() override;

    InAppNotificationBanner* banner() const { return banner_; }
    std::optional<InAppNotification> shownItem() const { return shown_; }
    bool autoDismissArmed() const;

    // What a tap on the item does (also used by the banner's own click).
    void handleTap(const InAppNotification& item);
    void dismiss();

    // Shows every pending new-device alert that can be shown now.
    void showPendingAlerts();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showItem(const InAppNotification& item);
    void placeBanner();
    void presentAlert(const NewDeviceLoginAlert& alert);
    void askSignOut(const NewDeviceLoginAlert& alert);
    void scheduleAlertRetry();
    void dropStaleAlertDialogs();
    bool wideWindow() const;

    InAppNotificationService& bus_;
    Navigation navigation_;
    QPointer<SecurityAlertService> alerts_;
    QWidget* inside_ = nullptr;
    InAppNotificationBanner* banner_ = nullptr;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    QTimer* autoDismiss_ = nullptr;
    QTimer* alertRetry_ = nullptr;
    QTimer* watchdog_ = nullptr;
    std::optional<InAppNotification> shown_;
    double progress_ = 0.0;
    int alertAttempts_ = 0;
    QHash<QDialog*, NewDeviceLoginAlert> alertDialogs_;
};

} // namespace zv
