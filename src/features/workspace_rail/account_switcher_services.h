#pragma once

#include "core/matrix/accounts/matrix_account_session.h"
#include "features/workspace_rail/workspace_rail_services.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace zv {

// The account operations of the session as the account switcher uses them, and what the application does
// around them (the account-bound state, the sign-in page, the sign-in route).
class AccountSwitcherServices
{
public:
    virtual ~AccountSwitcherServices() = default;

    // The saved accounts in vault order.
    virtual QCoro::Task<QList<MatrixAccountSession>> getSavedAccounts() = 0;
    // The current client's user id; none while nobody is signed in.
    virtual std::optional<QString> currentUserId() const = 0;
    // The signed-in session as an entry for display only (the client's homeserver, or the default one without
    // it, its device; the local part as the name); none while nobody is signed in. Never stored.
    virtual std::optional<MatrixAccountSession> currentSessionEntry() const = 0;
    // The own profile; none while signed out.
    virtual QCoro::Task<std::optional<RailProfile>> currentUserProfile() = 0;
    // Makes a saved account the active one; may fall back to another saved account.
    virtual QCoro::Task<void> switchAccount(QString userId) = 0;
    // Removes a saved account from this device, signing it out at its server.
    virtual QCoro::Task<void> removeSavedAccount(QString userId) = 0;
    // After the active user changed: the state every account-bound holder kept for the previous account goes.
    virtual void resetAfterAccountChange() = 0;
    // The sign-in page in its add-another-account mode, over `context`'s window.
    virtual void openAddAccount(QWidget* context) = 0;
    // The sign-in route, once no account is left.
    virtual void goToLogin() = 0;
};

} // namespace zv
