#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

class AppBadgeService;
class NotificationSettingsService;

// The root layer that keeps the application's unread badge (on the desktop: the window switcher's label) on
// the number of unread chats, 0 while signed out or with the badge switched off for the signed-in user. It
// shows what it wraps unchanged. Main thread only.
class AppBadgeSynchronizer : public QWidget
{
    Q_OBJECT

public:
    struct Sources
    {
        std::function<bool()> loggedIn;
        std::function<int()> unreadCount;
        // The signed-in user; none without a client.
        std::function<std::optional<QString>()> userId;
    };

    AppBadgeSynchronizer(QWidget* inside, AppBadgeService& badge, NotificationSettingsService& settings,
                         Sources sources, QWidget* parent = nullptr);

    // Hands the current count to the badge service; `force` applies it even when unchanged.
    void sync(bool force = false);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* inside_;
    AppBadgeService& badge_;
    QPointer<NotificationSettingsService> settings_;
    Sources sources_;
};

} // namespace zv
