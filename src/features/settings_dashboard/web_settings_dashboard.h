#pragma once

#include "features/settings_dashboard/settings_menu.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zv {

namespace platform::router {
class Router;
}

class SettingsDashboardServices;
class WebWorkspaceController;

// One clickable row of the settings menu: icon, title and a one-line subtitle; highlighted when selected.
class SettingsMenuItem : public QWidget
{
    Q_OBJECT

public:
    SettingsMenuItem(const SettingsMenuEntry& entry, bool destructive, QWidget* parent = nullptr);

    const SettingsMenuEntry& entry() const { return entry_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    SettingsMenuEntry entry_;
    bool destructive_ = false;
    bool selected_ = false;
    bool hovered_ = false;
};

// The settings section of the wide-window shell: a 320 px menu column (header, search, grouped entries, the
// account switcher and, always in view, the sign-out entry) and the page of the selected entry beside it.
// The selected page and the search text live in the workspace controller, so they survive leaving the section.
class WebSettingsDashboard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMenuWidth = 320;
    using PageSlot = std::function<QWidget*(WebSettingsTab)>;

    // `services` and `router` may be null. A page the slot does not build leaves the page area empty.
    WebSettingsDashboard(WebWorkspaceController& controller, SettingsDashboardServices* services,
                         platform::router::Router* router, PageSlot pages, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    const QList<SettingsMenuItem*>& items() const { return items_; }
    const QList<QLabel*>& groupCaptions() const { return captions_; }
    SettingsMenuItem* signOutItem() const { return signOut_; }
    QWidget* page() const { return page_; }
    // Titles of the entries listed now, in order.
    QStringList visibleTitles() const;

    // The sign-out confirmation and, on yes, the sign-out and the way to "/login".
    QCoro::Task<void> showLogoutConfirmDialog();

signals:
    // The sign-out finished and the location was replaced (tests wait on it).
    void signedOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildMenu();
    QWidget* buildHeader(QWidget* parent);
    void buildSelectedSettingsScreen();
    void applyFilter();
    void applySelection();
    void applyTheme();
    void onItemClicked(SettingsMenuItem* item);
    static QCoro::Task<void> runLogout(QPointer<WebSettingsDashboard> self);

    WebWorkspaceController& controller_;
    SettingsDashboardServices* services_ = nullptr;
    QPointer<platform::router::Router> router_;
    PageSlot pages_;
    QWidget* menu_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLineEdit* search_ = nullptr;
    QList<SettingsMenuItem*> items_;
    QList<QLabel*> captions_;
    SettingsMenuItem* signOut_ = nullptr;
    QWidget* pageHost_ = nullptr;
    QWidget* page_ = nullptr;
    std::optional<WebSettingsTab> pageTab_;
};

// The settings section content as the shell's section slot builds it.
QWidget* createWebSettingsDashboard(WebWorkspaceController& controller, SettingsDashboardServices* services,
                                    platform::router::Router* router, WebSettingsDashboard::PageSlot pages);

} // namespace zv
