#pragma once

#include "features/social/notifications/social_notification_rules.h"
#include "features/social/widgets/wheel_pull.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QListView;
class QStackedWidget;

namespace zv {

class ListAvatarPainter;
class SocialNotificationDelegate;
class SocialNotificationListModel;
class SocialNotificationsPanel;

namespace platform::state {
class ProviderContainer;
}

// What the activity list needs of the application besides the feed's state holder (read from feedProvider).
struct SocialNotificationsDependencies
{
    platform::state::ProviderContainer* providers = nullptr;
    // Opens what an entry points to (its post, or the actor's profile) from the view `context` is in.
    std::function<void(QWidget* context, const SocialNotificationTarget& target)> open;
    // The notification settings; empty: the control is left out.
    std::function<void(QWidget* context)> openSettings;
    // The full screen on "/notifications/social"; empty: the popover's links to it are left out.
    std::function<void(QWidget* context)> openFullScreen;
    SocialNotificationPeople people;
    // Milliseconds since the epoch the times count to; empty: the wall clock.
    std::function<qint64()> nowMs;
};

// The shared body of the screen and of the popover's panel: the header, the two filter pills, then the painted
// list of tiles (or the empty state) over the feed's notifications. It follows every new feed state; the
// unread-only switch lives as long as the view.
class SocialNotificationsView : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { screen, panel };

    SocialNotificationsView(Mode mode, SocialNotificationsDependencies dependencies, QWidget* parent = nullptr);
    ~SocialNotificationsView() override;

    bool unreadOnly() const { return unreadOnly_; }
    void setUnreadOnly(bool unreadOnly);
    QListView* list() const { return list_; }
    SocialNotificationListModel* model() const { return model_; }
    SocialNotificationDelegate* delegate() const { return delegate_; }
    QAbstractButton* allPill() const { return allPill_; }
    QAbstractButton* unreadPill() const { return unreadPill_; }
    QAbstractButton* readAllButton() const { return readAll_; }
    QAbstractButton* settingsButton() const { return settings_; }
    QAbstractButton* fullScreenButton() const { return fullScreen_; }
    QAbstractButton* footerLink() const { return footer_; }
    QAbstractButton* refreshButton() const { return refresh_; }
    // The count pill beside the title ("3 mới" on the screen, "3" in the panel); empty when hidden.
    QString countPillText() const;
    bool showsEmptyState() const;
    QString emptyTitle() const;
    // Opens an entry as a tap does: marks it read, then (in the panel, after closing the popover) opens it.
    void openEntry(const SocialNotificationItem& item);
    // The view that receives the pages the panel opens (the popover's opener); unset: this view.
    void setOpener(QWidget* opener) { opener_ = opener; }
    QWidget* navigationContext() const;
    // The panel's content height for the list as it is now (header, pills, rows up to the limit, footer).
    int contentHeight(int maxHeight) const;

signals:
    // The panel asks its popover to close before it navigates.
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(class QVBoxLayout* column);
    void buildPills(class QVBoxLayout* column);
    void applyState();
    void openProfile(const QString& userId);
    void refreshFeed();

    Mode mode_;
    SocialNotificationsDependencies deps_;
    QPointer<QWidget> opener_;
    bool unreadOnly_ = false;
    WheelPull pull_;
    QLabel* countPill_ = nullptr;
    QAbstractButton* readAll_ = nullptr;
    QAbstractButton* refresh_ = nullptr;
    QAbstractButton* settings_ = nullptr;
    QAbstractButton* fullScreen_ = nullptr;
    QAbstractButton* footer_ = nullptr;
    QAbstractButton* allPill_ = nullptr;
    QAbstractButton* unreadPill_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyIcon_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyText_ = nullptr;
    ListAvatarPainter* avatars_ = nullptr;
    SocialNotificationListModel* model_ = nullptr;
    SocialNotificationDelegate* delegate_ = nullptr;
    QListView* list_ = nullptr;
};

// The full screen "Thông báo Dadu vu" (route "/notifications/social"), content at most 680 wide.
class SocialNotificationsScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 680;
    explicit SocialNotificationsScreen(SocialNotificationsDependencies dependencies, QWidget* parent = nullptr);
    SocialNotificationsView* view() const { return view_; }

private:
    SocialNotificationsView* view_;
};

// The popover over the window: a barrier at 16 % black ("Đóng thông báo Dadu vu"; a tap on it closes), the
// panel placed under its anchor, fading in over 160 ms while it grows from 96 % about its top-right corner.
class SocialNotificationsPopover : public QWidget
{
    Q_OBJECT

public:
    // Shows the panel under `anchor` (null or hidden: the default place) over the window of `context`.
    static SocialNotificationsPopover* show(QWidget* context, QWidget* anchor,
        SocialNotificationsDependencies dependencies);
    // From 760 px wide the popover, narrower the full screen (through openFullScreen). The popover when it was
    // shown, else null.
    static SocialNotificationsPopover* openOrNavigate(QWidget* context, QWidget* anchor,
        SocialNotificationsDependencies dependencies);

    SocialNotificationsView* panel() const { return panel_; }
    const SocialNotificationsPlacement& placement() const { return placement_; }
    void close();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SocialNotificationsPopover(QWidget* window, QWidget* anchor, SocialNotificationsDependencies dependencies);
    void place();

    QPointer<QWidget> anchor_;
    QWidget* frame_ = nullptr;
    SocialNotificationsView* panel_ = nullptr;
    SocialNotificationsPlacement placement_;
    bool closing_ = false;
};

} // namespace zv
