#pragma once

#include "features/contacts/user_profile_view.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zv {

namespace platform::state {
class ProviderContainer;
}
namespace platform::router {
class Router;
}

class UserProfilePage;

// What the profile hosts are opened with; the app shell installs it once its services exist.
struct UserProfileHostServices
{
    platform::state::ProviderContainer* providers = nullptr;
    QPointer<platform::router::Router> router;
    UserProfileServices profile;
    // Shows a page built by `build` over the window of `context` (a page of the app with its back bar) and
    // returns the page; it calls `close` on the page to leave it. Without it the page does not open.
    std::function<UserProfilePage*(QWidget* context, const UserProfileView::Arguments& arguments)> presentPage;
};

// The profile of a user in a dialog: the view (with its close button) in a frame with rounded top corners,
// at most 560 wide. Every screen opens a person's profile through show().
class UserProfileModal : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kDialogWindowWidth = 1024;
    static constexpr int kMaxWidth = 560;

    UserProfileModal(platform::state::ProviderContainer& providers, platform::router::Router* router,
                     UserProfileServices services, const QString& userId, const std::optional<QString>& displayName,
                     const std::optional<QString>& avatarUrl, const std::optional<QString>& roomId,
                     QWidget* parent = nullptr);

    UserProfileView* view() const { return view_; }
    QSize sizeHint() const override;

    // Opens the profile of `userId` from `context`: a dialog over the window when it is at least 1024 wide,
    // else a page. The dialog or page shown; null when nothing could open (no services, no context, no id).
    static QWidget* show(QWidget* context, const QString& userId, const std::optional<QString>& displayName = {},
                         const std::optional<QString>& avatarUrl = {}, const std::optional<QString>& roomId = {});

    static void install(UserProfileHostServices services);
    static void uninstall();
    static bool isInstalled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UserProfileView* view_;
};

// The profile of a user as a page: the view without a close button; its actions leave the page first.
class UserProfilePage : public QWidget
{
    Q_OBJECT

public:
    UserProfilePage(platform::state::ProviderContainer& providers, platform::router::Router* router,
                    UserProfileServices services, UserProfileView::Arguments arguments, QWidget* parent = nullptr);

    UserProfileView* view() const { return view_; }
    // How the page is left (the back bar's close of the page that holds it).
    void setCloseRoute(std::function<void()> close);

private:
    UserProfileView* view_;
};

} // namespace zv
