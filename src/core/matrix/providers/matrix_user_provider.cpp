#include "core/matrix/providers/matrix_user_provider.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/contacts/ignored_users_queue.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/matrix/client/client.h"

using namespace Qt::StringLiterals;

namespace zv {

namespace {

matrix::Client& requireClient(const QPointer<MatrixSessionAccess>& session)
{
    matrix::Client* client = session ? session->currentClient() : nullptr;
    if (!client || !client->isLogged())
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    return *client;
}

} // namespace

MatrixUserProvider::MatrixUserProvider(MatrixSessionAccess* session) : session_(session) {}

QCoro::Task<void> MatrixUserProvider::blockUser(QString userId)
{
    matrix::Client& client = requireClient(session_);
    auto change = IgnoredUsersQueue::block(client, std::move(userId));
    co_await std::move(change);
}

QCoro::Task<void> MatrixUserProvider::unblockUser(QString userId)
{
    matrix::Client& client = requireClient(session_);
    auto change = IgnoredUsersQueue::unblock(client, std::move(userId));
    co_await std::move(change);
}

QCoro::Task<QStringList> MatrixUserProvider::getBlockedUsers()
{
    matrix::Client& client = requireClient(session_);
    auto reading = IgnoredUsersQueue::blockedUsers(client);
    QStringList blocked = co_await std::move(reading);
    co_return blocked;
}

UserSearchNotifier::UserSearchNotifier()
    : StateHolder(platform::state::AsyncValue<QList<MatrixProfile>>::data({}))
{
}

void UserSearchNotifier::clear()
{
    set(platform::state::AsyncValue<QList<MatrixProfile>>::data({}));
}

const platform::state::Provider<std::shared_ptr<MatrixUserProvider>> matrixUserProvider(
    [](platform::state::Ref& ref) { return std::make_shared<MatrixUserProvider>(ref.watch(matrixServiceProvider)); });

const platform::state::NotifierProvider<UserSearchNotifier> userSearchProvider([](platform::state::Ref& ref) {
    ref.watch(matrixUserProvider);
    return std::make_unique<UserSearchNotifier>();
});

} // namespace zv
