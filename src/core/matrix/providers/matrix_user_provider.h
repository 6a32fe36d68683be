#pragma once

#include "core/matrix/accounts/matrix_profile.h"
#include "core/matrix/providers/matrix_session_access.h"
#include "platform/state/async_value.h"
#include "platform/state/notifier_provider.h"
#include "platform/state/provider.h"
#include "platform/state/state_holder.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

namespace zv {

// Blocking for the screens: the account's ignored-users list ("m.ignored_user_list" account data), changed one
// change at a time per account through IgnoredUsersQueue, so two quick changes both reach the server.
// Every operation fails with MatrixServiceError "Matrix client not initialized" without a client.
class MatrixUserProvider
{
public:
    explicit MatrixUserProvider(MatrixSessionAccess* session);

    // Throws std::invalid_argument for an id that is not a Matrix user id.
    QCoro::Task<void> blockUser(QString userId);
    // Throws std::invalid_argument for a user that is not blocked.
    QCoro::Task<void> unblockUser(QString userId);
    // The blocked user ids; empty when the account has no such list.
    QCoro::Task<QStringList> getBlockedUsers();

private:
    QPointer<MatrixSessionAccess> session_;
};

// The holder of a user-search result; starts as data with an empty list.
class UserSearchNotifier final
    : public platform::state::StateHolder<platform::state::AsyncValue<QList<MatrixProfile>>>
{
public:
    UserSearchNotifier();
    void clear();
};

extern const platform::state::Provider<std::shared_ptr<MatrixUserProvider>> matrixUserProvider;
extern const platform::state::NotifierProvider<UserSearchNotifier> userSearchProvider;

} // namespace zv
