#pragma once

#include "core/notifications/notification_settings.h"
#include "shared/widgets/draggable_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zv {

class DraggableSheet;
class InAppNotificationService;
class NotificationSettingsService;
class VanuAppBar;

// What the notification settings page uses of the rest of the application. An empty function is a service this
// build does not have: the page goes on without it.
struct NotificationSettingsScreenServices
{
    std::function<std::optional<QString>()> currentUserId;
    NotificationSettingsService* settings = nullptr;
    InAppNotificationService* banners = nullptr;
    std::function<QCoro::Task<bool>()> checkNotificationPermission;
    std::function<QCoro::Task<void>()> requestPermission;
    std::function<QCoro::Task<void>(QString title, QString body)> showNotification;
    std::function<QCoro::Task<QString>()> getToken;
    std::function<QCoro::Task<void>()> registerMatrixPusher;
    std::function<bool()> pusherRegistered;
    // The push gateway's notify address.
    std::function<QString()> gatewayNotifyUrl;
    std::function<QCoro::Task<void>(int count)> updateBadgeCount;
    // The ids of the rooms the room service holds, first room first.
    std::function<QStringList()> roomIds;
    std::function<QString()> serverName;
    std::function<void(const QString& key, bool value)> saveSocialPreference;
    std::function<void(const NotificationSettings& settings)> ensureSocialPushRules;
    // One sound file of the user's choice; none when cancelled.
    std::function<std::optional<QString>(QWidget* parent)> pickSoundFile;
    std::function<void()> goBack;
};

// "Thông báo & Âm thanh": the signed-in user's notification switches, the notification sound with a file of the
// user's own, and three diagnostic buttons (a system notification, an in-app bubble with the badge, the Matrix
// pusher). Each switch saves at once.
class NotificationSettingsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit NotificationSettingsScreen(NotificationSettingsScreenServices services, QWidget* parent = nullptr);
    ~NotificationSettingsScreen() override;

    bool isLoading() const { return loading_; }
    const NotificationSettings& settings() const { return settings_; }
    // The switch of a row by its title; null when the row is not shown.
    QAbstractButton* switchFor(const QString& title) const;
    // The tappable row by its title (the sound picker and the three diagnostics).
    QWidget* rowFor(const QString& title) const;
    DraggableSheet* soundSheet() const { return sheet_; }
    QWidget* soundRowFor(const QString& title) const;

    QCoro::Task<void> update(NotificationSettings next);
    void showSoundPicker();
    QCoro::Task<void> chooseCustomFile();
    QCoro::Task<void> testSystemNotification();
    QCoro::Task<void> testChatBubbleAndBadge();
    QCoro::Task<void> testMatrixPusherConnection();

signals:
    void loaded();

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> checkPermissions();
    void rebuild();
    void rebuildSheet();
    QWidget* section(const QString& caption, const QList<QWidget*>& rows);
    // A switch row that edits one flag of the settings.
    QWidget* switchRow(const QString& title, const QString& subtitle, bool NotificationSettings::*field);
    QWidget* tapRow(const QString& title, const QString& subtitle, std::function<void()> onTap,
                    const QString& subtitleColor = {}, bool boldSubtitle = false);
    void snack(const QString& text, const QColor& color, int ms);
    void showPusherDialog(const QString& token);
    QCoro::Task<void> choosePreset(NotificationSoundPreset preset);

    NotificationSettingsScreenServices services_;
    NotificationSettings settings_;
    bool loading_ = true;
    bool permission_ = true;
    VanuAppBar* appBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QHash<QString, QAbstractButton*> switches_;
    QHash<QString, QWidget*> rows_;
    QPointer<DraggableSheet> sheet_;
    QHash<QString, QWidget*> soundRows_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace zv
