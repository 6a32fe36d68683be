#include "core/matrix/providers/matrix_user_provider.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "core/matrix/providers/matrix_session_providers.h"
#include "platform/json/qt_json.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room_list.h"

#include <QRegularExpression>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kIgnoredUsers = u"m.ignored_user_list"_s;

matrix::Client& requireClient(const QPointer<MatrixSessionAccess>& session)
{
    matrix::Client* client = session ? session->currentClient() : nullptr;
    if (!client || !client->isLogged())
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    return *client;
}

bool isMatrixUserId(const QString& userId)
{
    static const QRegularExpression pattern(u"^@[^:\\s]+:[^:\\s/]+(:[0-9]{1,5})?$"_s);
    return pattern.match(userId).hasMatch();
}

// The account's list as the server holds it; an empty object when it has none.
QCoro::Task<nlohmann::json> readIgnored(std::shared_ptr<matrix::Api> api, QString ownUserId)
{
    try {
        auto reading = matrix::getAccountData(*api, ownUserId, kIgnoredUsers);
        nlohmann::json content = co_await std::move(reading);
        if (content.is_object())
            co_return content;
    } catch (const matrix::MatrixException& error) {
        if (!error.is("M_NOT_FOUND"))
            throw;
    }
    co_return nlohmann::json::object();
}

QCoro::Task<void> writeIgnored(matrix::Client& client, nlohmann::json content)
{
    std::shared_ptr<matrix::Api> api = client.sharedApi();
    const QString me = client.userId();
    nlohmann::ordered_json body = content;
    auto writing = matrix::setAccountData(*api, me, kIgnoredUsers, body);
    co_await std::move(writing);
    // The library's copy follows at once instead of waiting for the next sync.
    client.rooms().setAccountData(kIgnoredUsers, std::move(content));
}

nlohmann::json& ignoredMap(nlohmann::json& content)
{
    auto& users = content["ignored_users"];
    if (!users.is_object())
        users = nlohmann::json::object();
    return users;
}

} // namespace

MatrixUserProvider::MatrixUserProvider(MatrixSessionAccess* session) : session_(session) {}

QCoro::Task<void> MatrixUserProvider::blockUser(QString userId)
{
    matrix::Client& client = requireClient(session_);
    if (!isMatrixUserId(userId))
        throw std::invalid_argument("not a Matrix user id: " + userId.toStdString());
    QPointer<matrix::Client> guard(&client);
    auto reading = readIgnored(client.sharedApi(), client.userId());
    nlohmann::json content = co_await std::move(reading);
    if (!guard)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    ignoredMap(content)[userId.toStdString()] = nlohmann::json::object();
    auto writing = writeIgnored(*guard, content);
    co_await std::move(writing);
}

QCoro::Task<void> MatrixUserProvider::unblockUser(QString userId)
{
    matrix::Client& client = requireClient(session_);
    if (!isMatrixUserId(userId))
        throw std::invalid_argument("not a Matrix user id: " + userId.toStdString());
    QPointer<matrix::Client> guard(&client);
    auto reading = readIgnored(client.sharedApi(), client.userId());
    nlohmann::json content = co_await std::move(reading);
    if (!guard)
        throw MatrixServiceError(u"Matrix client not initialized"_s);
    nlohmann::json& users = ignoredMap(content);
    if (users.erase(userId.toStdString()) == 0)
        throw std::invalid_argument("user is not blocked: " + userId.toStdString());
    auto writing = writeIgnored(*guard, content);
    co_await std::move(writing);
}

QCoro::Task<QStringList> MatrixUserProvider::getBlockedUsers()
{
    matrix::Client& client = requireClient(session_);
    auto reading = readIgnored(client.sharedApi(), client.userId());
    nlohmann::json content = co_await std::move(reading);
    QStringList blocked;
    for (const auto& item : ignoredMap(content).items())
        blocked.append(QString::fromStdString(item.key()));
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
