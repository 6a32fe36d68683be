#pragma once

#include "features/workspace_rail/account_switcher_services.h"

#include <QPointer>

#include <functional>

namespace zv {

class FeedBadgeSource;
class MatrixService;

namespace platform::state {
class ProviderContainer;
}

// The account switcher's operations over the process's Matrix service and providers. After a change of the
// active user it resets what a completed sign-in resets (the room service and the session, room, user and
// authentication providers), then the user search, the blocked-users holder and the social feed.
class MatrixAccountSwitcherServices final : public AccountSwitcherServices
{
public:
    struct Hooks
    {
        // The sign-in page in its add-another-account mode over `context`'s window.
        std::function<void(QWidget* context)> openAddAccount;
        // Goes to the sign-in route.
        std::function<void()> goToLogin;
    };

    // `feed` may be null.
    MatrixAccountSwitcherServices(MatrixService& matrix, platform::state::ProviderContainer& providers,
                                  FeedBadgeSource* feed, Hooks hooks);

    QCoro::Task<QList<MatrixAccountSession>> getSavedAccounts() override;
    std::optional<QString> currentUserId() const override;
    std::optional<MatrixAccountSession> currentSessionEntry() const override;
    QCoro::Task<std::optional<RailProfile>> currentUserProfile() override;
    QCoro::Task<void> switchAccount(QString userId) override;
    QCoro::Task<void> removeSavedAccount(QString userId) override;
    void resetAfterAccountChange() override;
    void openAddAccount(QWidget* context) override;
    void goToLogin() override;

private:
    MatrixService& matrix_;
    platform::state::ProviderContainer& providers_;
    QPointer<FeedBadgeSource> feed_;
    Hooks hooks_;
};

// The own profile as the session's providers read it; none while signed out or when it cannot be read.
QCoro::Task<std::optional<RailProfile>> readOwnProfile(platform::state::ProviderContainer& providers);

} // namespace zv
