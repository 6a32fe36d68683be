#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace matrix {
class Client;
}

namespace zv {

// Changes to an account's ignore list ("m.ignored_user_list" account data), one at a time per account: a
// change waits for every earlier change of the same account (user id on its homeserver) to end, then reads the
// server's list, edits it and writes it back, so two quick changes both survive. A failed change does not stop
// the ones queued after it. The client's own copy follows each write at once.
class IgnoredUsersQueue
{
public:
    IgnoredUsersQueue() = delete;

    // Adds the user; a user already on the list is written again unchanged. Throws std::invalid_argument for an
    // id that is not a Matrix user id, MatrixServiceError "Matrix client not initialized" when the client went
    // away before the turn, and the server's error.
    static QCoro::Task<void> block(matrix::Client& client, QString userId);
    // Removes the user. Throws std::invalid_argument for an id that is not a Matrix user id or a user that is
    // not on the list (as the server had it when the turn came), else as block.
    static QCoro::Task<void> unblock(matrix::Client& client, QString userId);
    // The list as the server holds it now, read after the changes queued before this call; empty when the
    // account has none.
    static QCoro::Task<QStringList> blockedUsers(matrix::Client& client);

    // The key that keeps accounts apart: the user id and the homeserver.
    static QString accountKey(const matrix::Client& client);
};

} // namespace zv
