#include "app/composer_typing_calls.h"

#include "core/services/app_log_service.h"
#include "platform/matrix/api/receipt_api.h"
#include "platform/matrix/client/client.h"
#include "platform/matrix/model/member.h"
#include "platform/matrix/model/room.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace zv {

namespace {

// A typing user the server named without an id.
const QString kUnknownTypist = u"@unknown:unknown"_s;

} // namespace

QCoro::Task<bool> sendTypingNotice(matrix::Client& client, QString roomId, bool typing)
{
    if (!client.isLogged())
        co_return false;
    const QString userId = client.userId();
    if (userId.isEmpty())
        co_return false;
    QString failure;
    try {
        auto request = matrix::setTyping(client.api(), roomId, userId, typing, matrix::kDefaultTypingTimeout);
        co_await std::move(request);
        co_return true;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = u"unknown error"_s;
    }
    // Not retried: the next keystroke decides again.
    AppLogService::debug(u"Typing notice not accepted: "_s + failure, u"CHAT"_s);
    co_return false;
}

std::vector<ComposerTypist> roomTypists(const matrix::Client& client, const QString& roomId)
{
    std::vector<ComposerTypist> typists;
    if (!client.isLogged())
        return typists;
    const std::shared_ptr<matrix::Room> room = client.room(roomId);
    if (!room)
        return typists;
    const QString ownUserId = client.userId();
    for (const QString& typingId : room->typingUserIds()) {
        const QString userId = typingId.isEmpty() ? kUnknownTypist : typingId;
        if (userId == ownUserId)
            continue;
        typists.push_back({.userId = userId, .displayName = room->memberOrBare(userId).displayName()});
    }
    return typists;
}

} // namespace zv
