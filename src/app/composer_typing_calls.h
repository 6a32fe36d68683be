#pragma once

#include "features/chat_room/composer_text/composer_access.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <vector>

namespace matrix {
class Client;
}

namespace zv {

// The typing call of the client for its own user in the room: a start lasts 30 s unless renewed or stopped.
// True when the server accepted it; a client without a session or user id, a request error or a network failure
// give false (logged, never thrown).
QCoro::Task<bool> sendTypingNotice(matrix::Client& client, QString roomId, bool typing);

// The members the client's last sync listed as typing in the room, with the names the room state gives them,
// the signed-in user left out; empty when the client holds no session or no such room.
std::vector<ComposerTypist> roomTypists(const matrix::Client& client, const QString& roomId);

} // namespace zv
