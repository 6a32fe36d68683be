#include "features/notifications/app_badge_synchronizer.h"

#include "core/notifications/alerts/app_badge_service.h"
#include "core/notifications/settings/notification_settings_service.h"

#include <QGuiApplication>
#include <QTimer>

#include <QCoro/QCoroTask>

namespace zv {

AppBadgeSynchronizer::AppBadgeSynchronizer(QWidget* inside, AppBadgeService& badge,
                                           NotificationSettingsService& settings, Sources sources, QWidget* parent)
    : QWidget(parent), inside_(inside), badge_(badge), settings_(&settings), sources_(std::move(sources))
{
    setObjectName(QStringLiteral("AppBadgeSynchronizer"));
    inside_->setParent(this);
    connect(&settings, &NotificationSettingsService::changed, this, [this] { sync(true); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            sync(true);
    });
    // After the first frame.
    QTimer::singleShot(0, this, [this] { sync(false); });
}

void AppBadgeSynchronizer::sync(bool force)
{
    std::optional<QString> userId;
    if (sources_.userId)
        userId = sources_.userId();
    const bool enabled = settings_ ? settings_->getSettingsForUser(userId).enableAppBadge : true;
    const bool loggedIn = sources_.loggedIn && sources_.loggedIn();
    const int count = loggedIn && sources_.unreadCount ? sources_.unreadCount() : 0;
    // Not awaited: the service coalesces bursts and skips unchanged counts.
    badge_.updateBadgeCount(count, enabled, force);
}

void AppBadgeSynchronizer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    inside_->setGeometry(rect());
}

} // namespace zv
