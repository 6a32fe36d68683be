#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zv {

// What the account vault asks of the notifications subsystem when the active account changes or the saved
// session is cleared: the push request store (which remembers the active user for the background push
// handler) and the notification context database. None of these fails towards the caller.
class AccountNotificationStores
{
public:
    virtual ~AccountNotificationStores() = default;

    // Remembers the active user for the background context; none or an empty id forgets it.
    virtual void rememberActiveUser(const std::optional<QString>& userId) = 0;
    // Empties the push request store: its pending requests and alert claims.
    virtual void clearPushRequests() = 0;
    // Empties the notification context database, dropping any batch not yet written.
    virtual QCoro::Task<void> clearNotificationContext() = 0;
};

} // namespace zv
