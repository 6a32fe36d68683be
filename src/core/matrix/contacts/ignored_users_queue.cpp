#include "core/matrix/contacts/ignored_users_queue.h"

#include "core/matrix/accounts/matrix_service_error.h"
#include "platform/async/shared_task.h"
#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/room_list.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

const QString kIgnoredUsers = u"m.ignored_user_list"_s;

bool isMatrixUserId(const QString& userId)
{
    static const QRegularExpression pattern(u"^@[^:\\s]+:[^:\\s/]+(:[0-9]{1,5})?$"_s);
    return pattern.match(userId).hasMatch();
}

[[noreturn]] void throwNoClient()
{
    throw MatrixServiceError(u"Matrix client not initialized"_s);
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

nlohmann::json& ignoredMap(nlohmann::json& content)
{
    auto& users = content["ignored_users"];
    if (!users.is_object())
        users = nlohmann::json::object();
    return users;
}

// The tail of each account's queue: the last change queued, which the next one waits for.
QHash<QString, platform::async::SharedTask<void>>& lanes()
{
    static QHash<QString, platform::async::SharedTask<void>> all;
    return all;
}

QCoro::Task<void> afterPrevious(platform::async::SharedTask<void> previous, std::function<QCoro::Task<void>()> work)
{
    if (previous.isValid()) {
        try {
            co_await previous;
        } catch (...) {
            // The earlier change reported its own failure to its caller; this one still runs.
        }
    }
    auto running = work();
    co_await std::move(running);
}

// Runs `work` in the account's turn and passes on its outcome.
QCoro::Task<void> inTurn(QString account, std::function<QCoro::Task<void>()> work)
{
    platform::async::SharedTask<void> previous = lanes().value(account);
    platform::async::SharedTask<void> mine(afterPrevious(std::move(previous), std::move(work)));
    lanes().insert(account, mine);
    co_await mine;
}

// One read-modify-write of the list inside the turn: `edit` changes the map of ignored users.
QCoro::Task<void> change(QPointer<matrix::Client> guard, std::function<void(nlohmann::json& users)> edit)
{
    if (!guard || !guard->isLogged())
        throwNoClient();
    std::shared_ptr<matrix::Api> api = guard->sharedApi();
    const QString me = guard->userId();
    auto reading = readIgnored(api, me);
    nlohmann::json content = co_await std::move(reading);
    if (!guard)
        throwNoClient();
    edit(ignoredMap(content));
    nlohmann::ordered_json body = content;
    auto writing = matrix::setAccountData(*api, me, kIgnoredUsers, body);
    co_await std::move(writing);
    // The library's copy follows at once instead of waiting for the next sync.
    if (guard)
        guard->rooms().setAccountData(kIgnoredUsers, std::move(content));
}

} // namespace

QString IgnoredUsersQueue::accountKey(const matrix::Client& client)
{
    return client.userId() + u'|' + client.homeserver().toString();
}

QCoro::Task<void> IgnoredUsersQueue::block(matrix::Client& client, QString userId)
{
    if (!client.isLogged())
        throwNoClient();
    if (!isMatrixUserId(userId))
        throw std::invalid_argument("not a Matrix user id: " + userId.toStdString());
    QPointer<matrix::Client> guard(&client);
    const std::string key = userId.toStdString();
    auto work = [guard, key]() {
        return change(guard, [key](nlohmann::json& users) { users[key] = nlohmann::json::object(); });
    };
    auto turn = inTurn(accountKey(client), work);
    co_await std::move(turn);
}

QCoro::Task<void> IgnoredUsersQueue::unblock(matrix::Client& client, QString userId)
{
    if (!client.isLogged())
        throwNoClient();
    if (!isMatrixUserId(userId))
        throw std::invalid_argument("not a Matrix user id: " + userId.toStdString());
    QPointer<matrix::Client> guard(&client);
    const std::string key = userId.toStdString();
    auto work = [guard, key]() {
        return change(guard, [key](nlohmann::json& users) {
            if (users.erase(key) == 0)
                throw std::invalid_argument("user is not blocked: " + key);
        });
    };
    auto turn = inTurn(accountKey(client), work);
    co_await std::move(turn);
}

QCoro::Task<QStringList> IgnoredUsersQueue::blockedUsers(matrix::Client& client)
{
    if (!client.isLogged())
        throwNoClient();
    QPointer<matrix::Client> guard(&client);
    auto blocked = std::make_shared<QStringList>();
    auto work = [guard, blocked]() -> QCoro::Task<void> {
        if (!guard || !guard->isLogged())
            throwNoClient();
        auto reading = readIgnored(guard->sharedApi(), guard->userId());
        nlohmann::json content = co_await std::move(reading);
        for (const auto& item : ignoredMap(content).items())
            blocked->append(QString::fromStdString(item.key()));
    };
    auto turn = inTurn(accountKey(client), work);
    co_await std::move(turn);
    co_return *blocked;
}

} // namespace zv
