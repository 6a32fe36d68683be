// The service-side construction of MessageBodies, apart so that the text rules build and test without the
// room service.
#include "core/matrix/rooms/message_bodies.h"

#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"

namespace zv {

MessageBodies::MessageBodies(MatrixRoomServiceImpl& service)
    : MessageBodies(Environment{
          .room = [&service](const QString& roomId) { return service.getRoomById(roomId); },
          .inferredPrevContent = {},
          .identities = &ViewerPeerIdentityStore::instance(),
          .localStore = {},
      })
{
}

} // namespace zv
