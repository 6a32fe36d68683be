#pragma once

#include "features/chat_room/contact_card/contact_card.h"

#include <memory>

namespace zv {

class MatrixRoomService;
class MatrixService;

// The contact sheet's candidates over the process's Matrix service and room service: the signed-in user, the
// rooms of the room list and each held room's participants with the names the client library computes.
// Without a room service (not yet created) there are no rooms and no participants.
std::shared_ptr<ContactCardSource> makeContactCardSource(MatrixService& matrix, MatrixRoomService& rooms);

} // namespace zv
