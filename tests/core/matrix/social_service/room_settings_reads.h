#pragma once

// What the server holds of an account's own settings for a room: whether the account mutes it (an override
// push rule named after the room) and the room's tags.

#include "platform/matrix/api/account_data_api.h"
#include "platform/matrix/api/matrix_exception.h"
#include "platform/matrix/client/client.h"
#include "tests/support/run_task.h"

#include <QStringList>

namespace zv::test {

inline bool isMutedOnServer(matrix::Client& client, const QString& roomId)
{
    try {
        runTask(client.request("GET", matrix::Api::clientPath({QStringLiteral("pushrules"), QStringLiteral("global"),
                                          QStringLiteral("override"), roomId})));
        return true;
    } catch (const matrix::MatrixException& error) {
        if (error.status() == 404)
            return false;
        throw;
    }
}

inline QStringList roomTagsOnServer(matrix::Client& client, const QString& roomId)
{
    QStringList names;
    for (const auto& tag : runTask(matrix::getRoomTags(client.api(), client.userId(), roomId)))
        names.append(tag.name);
    return names;
}

} // namespace zv::test
