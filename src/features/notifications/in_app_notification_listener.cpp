#include "features/notifications/in_app_notification_listener.h"

#include "core/matrix/devices/security_alert_service.h"
#include "core/notifications/banners/in_app_notification_service.h"
#include "features/notifications/widgets/in_app_notification_banner.h"
#include "features/notifications/widgets/new_device_alert_dialogs.h"
#include "shared/widgets/session_auth_prompts.h"
#include "shared/widgets/snack_bar_overlay.h"

#include <QDebug>
#include <QDesktopServices>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>

#include <QCoro/QCoroTask>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

constexpr int kBannerTopGap = 10;
constexpr int kBannerSideGap = 16;

QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

void diagnostic(const QString& line)
{
    qDebug().noquote() << line;
}

void reportSignOut(QWidget* page, bool ok)
{
    SnackBarLook look;
    if (ok) {
        look.background = QColor(0x2E, 0x7D, 0x32);
        SnackBarOverlay::show(page, u"✅ Đã ngắt kết nối thiết bị lạ thành công!"_s, SnackBarOverlay::kDefaultDurationMs, look);
    } else {
        look.background = QColor(0xC6, 0x28, 0x28);
        SnackBarOverlay::show(page, u"❌ Không thể đăng xuất thiết bị"_s, SnackBarOverlay::kDefaultDurationMs, look);
    }
}

} // namespace

InAppNotificationListener::InAppNotificationListener(QWidget* inside, InAppNotificationService& bus,
                                                     Navigation navigation, SecurityAlertService* alerts,
                                                     QWidget* parent)
    : QWidget(parent), bus_(bus), navigation_(std::move(navigation)), alerts_(alerts), inside_(inside)
{
    setObjectName(u"InAppNotificationListener"_s);
    inside_->setParent(this);

    banner_ = new InAppNotificationBanner(this);
    banner_->hide();
    opacity_ = new QGraphicsOpacityEffect(banner_);
    banner_->setGraphicsEffect(opacity_);

    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kAnimationMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        placeBanner();
    });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        if (animation_->direction() == QAbstractAnimation::Backward) {
            shown_.reset();
            banner_->hide();
        }
    });

    autoDismiss_ = new QTimer(this);
    autoDismiss_->setSingleShot(true);
    autoDismiss_->setInterval(kShowMs);
    connect(autoDismiss_, &QTimer::timeout, this, &InAppNotificationListener::dismiss);

    connect(banner_, &InAppNotificationBanner::closeRequested, this, &InAppNotificationListener::dismiss);
    connect(banner_, &InAppNotificationBanner::tapped, this, [this] {
        if (shown_)
            handleTap(*shown_);
    });
    connect(banner_, &InAppNotificationBanner::hoverChanged, this, [this](bool inside) {
        if (inside)
            autoDismiss_->stop();
        else if (shown_)
            autoDismiss_->start();
    });
    // Delivered in a later turn than the post: the room on screen was judged when the item was posted.
    connect(&bus_, &InAppNotificationService::notificationPosted, this, &InAppNotificationListener::showItem,
            Qt::QueuedConnection);

    alertRetry_ = new QTimer(this);
    alertRetry_->setSingleShot(true);
    alertRetry_->setInterval(kAlertRetryMs);
    connect(alertRetry_, &QTimer::timeout, this, &InAppNotificationListener::showPendingAlerts);
    watchdog_ = new QTimer(this);
    watchdog_->setInterval(kAlertRetryMs);
    connect(watchdog_, &QTimer::timeout, this, &InAppNotificationListener::dropStaleAlertDialogs);
    if (alerts_) {
        connect(alerts_, &SecurityAlertService::newDeviceAlert, this, [this](const NewDeviceLoginAlert& alert) {
            alertAttempts_ = 0;
            presentAlert(alert);
        });
        watchdog_->start();
        QTimer::singleShot(0, this, &InAppNotificationListener::showPendingAlerts);
    }
}

InAppNotificationListener::~InAppNotificationListener()
{
    if (alerts_) {
        for (auto it = alertDialogs_.cbegin(); it != alertDialogs_.cend(); ++it) {
            if (alerts_->isCurrentAlert(it.value()))
                alerts_->releasePresentation(it.value());
        }
    }
}

bool InAppNotificationListener::autoDismissArmed() const
{
    return autoDismiss_->isActive();
}

void InAppNotificationListener::showItem(const InAppNotification& item)
{
    autoDismiss_->stop();
    shown_ = item;
    banner_->setItem(item);
    banner_->show();
    banner_->raise();
    animation_->stop();
    animation_->setDirection(QAbstractAnimation::Forward);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    progress_ = 0.0;
    placeBanner();
    animation_->start();
    autoDismiss_->start();
}

void InAppNotificationListener::dismiss()
{
    autoDismiss_->stop();
    if (!shown_)
        return;
    animation_->stop();
    animation_->setDirection(QAbstractAnimation::Backward);
    animation_->setEasingCurve(QEasingCurve::InCubic);
    animation_->setCurrentTime(static_cast<int>(progress_ * kAnimationMs));
    animation_->start();
}

void InAppNotificationListener::placeBanner()
{
    const int width = std::max(0, this->width() - 2 * kBannerSideGap) + 2 * InAppNotificationBanner::kShadow;
    const int height = std::min(banner_->sizeHint().height(), banner_->maximumHeight());
    const int top = kBannerTopGap - InAppNotificationBanner::kShadow;
    // Slides in from 1.2 banner heights above its place while it fades in.
    const int offset = static_cast<int>(std::lround((1.0 - progress_) * -1.2 * height));
    banner_->setGeometry(kBannerSideGap - InAppNotificationBanner::kShadow, top + offset, width, height);
    opacity_->setOpacity(std::clamp(progress_, 0.0, 1.0));
}

void InAppNotificationListener::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    inside_->setGeometry(rect());
    if (shown_)
        placeBanner();
}

bool InAppNotificationListener::wideWindow() const
{
    const QSize size = window()->size();
    return size.width() >= 768 || (size.width() >= 600 && size.width() > size.height());
}

void InAppNotificationListener::handleTap(const InAppNotification& item)
{
    dismiss();
    const QString route = item.route.value_or(QString()).trimmed();
    if (!route.isEmpty()) {
        try {
            if (route == u"/feed")
                navigation_.go(route);
            else
                navigation_.push(route);
            return;
        } catch (const std::exception& error) {
            diagnostic(u"Notification explicit route navigation error: %1"_s.arg(QString::fromUtf8(error.what())));
        }
    }
    const QString roomId = item.roomId.value_or(QString());
    if (roomId.isEmpty())
        return;
    try {
        if (item.type == InAppNotificationType::social) {
            static const QString kPostRoom = u"social_post:"_s;
            QString postId = item.postId.value_or(QString()).trimmed();
            if (postId.isEmpty() && roomId.startsWith(kPostRoom))
                postId = roomId.mid(kPostRoom.size()).trimmed();
            if (!postId.isEmpty() && postId != u"null") {
                QString location = u"/posts/"_s + encoded(postId);
                if (!roomId.startsWith(kPostRoom))
                    location += u"?roomId="_s + encoded(roomId);
                navigation_.push(location);
            } else {
                navigation_.go(u"/feed"_s);
            }
            return;
        }
        // The conversation reports itself as the room on screen once it is shown in the active window.
        if (navigation_.selectRoom)
            navigation_.selectRoom(roomId);
        if (wideWindow())
            navigation_.go(u"/chat/"_s + roomId);
        else
            navigation_.push(u"/chat/"_s + roomId);
    } catch (const std::exception& error) {
        diagnostic(u"Notification navigation error: %1"_s.arg(QString::fromUtf8(error.what())));
        try {
            if (navigation_.selectRoom)
                navigation_.selectRoom(roomId);
            navigation_.go(u"/chat/"_s + roomId);
        } catch (...) {
        }
    }
}

// ---- new-device sign-in alerts ----

void InAppNotificationListener::showPendingAlerts()
{
    if (!alerts_)
        return;
    for (const auto& alert : alerts_->pendingAlerts())
        presentAlert(alert);
}

void InAppNotificationListener::scheduleAlertRetry()
{
    ++alertAttempts_;
    if (alertAttempts_ < kMaxAlertAttempts && !alertRetry_->isActive())
        alertRetry_->start();
}

void InAppNotificationListener::presentAlert(const NewDeviceLoginAlert& alert)
{
    if (!alerts_ || !alerts_->claimPresentation(alert))
        return;
    // The window is not up yet: give the claim back and try again shortly.
    if (!window()->isVisible()) {
        alerts_->releasePresentation(alert);
        scheduleAlertRetry();
        return;
    }
    auto* dialog = new NewDeviceAlertDialog(alert, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    alertDialogs_.insert(dialog, alert);
    QPointer<InAppNotificationListener> self(this);
    connect(dialog, &QDialog::finished, this, [self, dialog, alert](int result) {
        if (!self)
            return;
        const bool tracked = self->alertDialogs_.remove(dialog) > 0;
        if (self->alerts_)
            self->alerts_->releasePresentation(alert);
        if (!tracked || !self->alerts_ || !self->alerts_->isCurrentAlert(alert))
            return;
        if (result == QDialog::Accepted) {
            if (!alert.deviceId.isEmpty()) {
                try {
                    self->navigation_.push(u"/verify-device/"_s + alert.deviceId);
                } catch (const std::exception& error) {
                    diagnostic(u"Lỗi mở màn xác minh thiết bị: %1"_s.arg(QString::fromUtf8(error.what())));
                }
            }
        } else {
            self->askSignOut(alert);
        }
        QTimer::singleShot(0, self, &InAppNotificationListener::showPendingAlerts);
    });
    dialog->open();
    // On screen: this device is known from now on.
    [](QPointer<SecurityAlertService> alerts, NewDeviceLoginAlert shown) -> QCoro::Task<void> {
        if (alerts)
            co_await alerts->markPresented(shown);
    }(alerts_, alert);
}

void InAppNotificationListener::askSignOut(const NewDeviceLoginAlert& alert)
{
    auto* confirm = new SignOutStrangeDeviceDialog(alert.displayName, alert.deviceId, window());
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    alertDialogs_.insert(confirm, alert);
    QPointer<InAppNotificationListener> self(this);
    connect(confirm, &QDialog::finished, this, [self, confirm, alert](int result) {
        if (!self)
            return;
        const bool tracked = self->alertDialogs_.remove(confirm) > 0;
        if (!tracked || result != QDialog::Accepted || !self->alerts_ || !self->alerts_->isCurrentAlert(alert))
            return;
        [](QPointer<InAppNotificationListener> listener, NewDeviceLoginAlert kicked) -> QCoro::Task<void> {
            QPointer<QWidget> page = listener->window();
            SecurityAlertService::KickAuthentication auth;
            auth.askPassword = [page]() -> QCoro::Task<std::optional<QString>> {
                if (!page)
                    co_return std::nullopt;
                co_return co_await SessionAuthPrompts::promptPassword(page, u"đăng xuất thiết bị lạ"_s);
            };
            auth.openFallback = [page](QUrl fallback) -> QCoro::Task<bool> {
                if (!page || !QDesktopServices::openUrl(fallback))
                    co_return false;
                co_return co_await SessionAuthPrompts::confirmBrowserStep(page);
            };
            QPointer<SecurityAlertService> service = listener->alerts_;
            bool ok = false;
            if (service)
                ok = co_await service->kickAlertDevice(kicked, std::move(auth));
            if (!listener || !page)
                co_return;
            reportSignOut(page, ok);
        }(self, alert);
    });
    confirm->open();
}

void InAppNotificationListener::dropStaleAlertDialogs()
{
    if (!alerts_)
        return;
    const auto dialogs = alertDialogs_.keys();
    for (QDialog* dialog : dialogs) {
        const NewDeviceLoginAlert alert = alertDialogs_.value(dialog);
        if (!alerts_->isCurrentAlert(alert)) {
            // Forgotten first, so that closing it answers nothing.
            alertDialogs_.remove(dialog);
            alerts_->releasePresentation(alert);
            dialog->hide();
            dialog->deleteLater();
        }
    }
}

} // namespace zv
