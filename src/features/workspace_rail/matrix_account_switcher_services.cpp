#include "features/workspace_rail/matrix_account_switcher_services.h"

#include "core/matrix/providers/matrix_session_providers.h"
#include "core/matrix/providers/matrix_user_provider.h"
#include "core/matrix/session/matrix_service.h"
#include "core/sign_in/sign_in_completion.h"
#include "platform/state/provider_container.h"

#include <QDateTime>

namespace zv {

MatrixAccountSwitcherServices::MatrixAccountSwitcherServices(MatrixService& matrix,
                                                             platform::state::ProviderContainer& providers,
                                                             FeedBadgeSource* feed, Hooks hooks)
    : matrix_(matrix), providers_(providers), feed_(feed), hooks_(std::move(hooks))
{
}

QCoro::Task<QList<MatrixAccountSession>> MatrixAccountSwitcherServices::getSavedAccounts()
{
    return matrix_.getSavedAccounts();
}

std::optional<QString> MatrixAccountSwitcherServices::currentUserId() const
{
    return matrix_.currentUserId();
}

std::optional<MatrixAccountSession> MatrixAccountSwitcherServices::currentSessionEntry() const
{
    const std::optional<QString> userId = matrix_.currentUserId();
    if (!userId)
        return std::nullopt;
    MatrixAccountSession entry;
    entry.userId = *userId;
    entry.homeserver = matrix_.homeserverUrl().value_or(matrix_.defaultHomeserverUrl());
    // For display only: the sheet neither stores nor reads the session's token, which stays with the session.
    entry.deviceId = matrix_.deviceId().value_or(QString());
    entry.displayName = MatrixAccountSession::localPartOf(*userId);
    entry.lastActive = QDateTime::currentDateTime();
    return entry;
}

QCoro::Task<std::optional<RailProfile>> MatrixAccountSwitcherServices::currentUserProfile()
{
    return readOwnProfile(providers_);
}

QCoro::Task<void> MatrixAccountSwitcherServices::switchAccount(QString userId)
{
    return matrix_.switchAccount(std::move(userId));
}

QCoro::Task<void> MatrixAccountSwitcherServices::removeSavedAccount(QString userId)
{
    return matrix_.removeSavedAccount(std::move(userId));
}

void MatrixAccountSwitcherServices::resetAfterAccountChange()
{
    SignInCompletion::resetAccountState(providers_);
    providers_.invalidate(userSearchProvider);
    providers_.invalidate(matrixUserProvider);
    if (feed_)
        feed_->resetForAccount();
}

void MatrixAccountSwitcherServices::openAddAccount(QWidget* context)
{
    if (hooks_.openAddAccount)
        hooks_.openAddAccount(context);
}

void MatrixAccountSwitcherServices::goToLogin()
{
    if (hooks_.goToLogin)
        hooks_.goToLogin();
}

QCoro::Task<std::optional<RailProfile>> readOwnProfile(platform::state::ProviderContainer& providers)
{
    QPointer<MatrixSessionAccess> session(providers.read(matrixServiceProvider));
    if (!session || !session->isLoggedIn())
        co_return std::nullopt;
    std::optional<matrix::Profile> profile;
    try {
        auto reading = session->getCurrentProfile();
        profile = co_await std::move(reading);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!profile)
        co_return std::nullopt;
    RailProfile own;
    if (!profile->displayName.isEmpty())
        own.displayName = profile->displayName;
    if (!profile->avatarUrl.isEmpty())
        own.avatarUrl = profile->avatarUrl;
    co_return own;
}

} // namespace zv
