// The service-side construction of MessageBodies, apart so that the text rules build and test without the
// room service.
#include "core/matrix/rooms/message_bodies.h"

#include "core/matrix/accounts/viewer_peer_identity_store.h"
#include "core/matrix/rooms/matrix_room_service_impl.h"
#include "core/matrix/rooms/room_service_hooks.h"

// The in-memory store of decrypted bodies belongs to the timeline side; until it is built the caches stand
// alone.
#if __has_include("core/matrix/sync/local_decrypted_message_store.h")
#include "core/matrix/sync/local_decrypted_message_store.h"
#define ZV_BODIES_HAVE_LOCAL_STORE 1
#endif

namespace zv {

namespace {

MessageBodies::LocalBodyStore signedInUsersStore()
{
#ifdef ZV_BODIES_HAVE_LOCAL_STORE
    return MessageBodies::LocalBodyStore{
        .get = [](const QString& eventId) { return LocalDecryptedMessageStore::instance().getDecryptedBody(eventId); },
        .save = [](const QString& eventId, const QString& body) {
            LocalDecryptedMessageStore::instance().saveDecryptedBody(eventId, body);
        },
        .remove = [](const QString& eventId) { LocalDecryptedMessageStore::instance().removeDecryptedBody(eventId); },
    };
#else
    return {};
#endif
}

} // namespace

MessageBodies::MessageBodies(MatrixRoomServiceImpl& service)
    : MessageBodies(Environment{
          .room = [&service](const QString& roomId) { return service.getRoomById(roomId); },
          // Read at each use: the timeline part fills this hook after the bodies exist.
          .inferredPrevContent = [&service](const QString& roomId,
                                     const QString& eventId) -> std::optional<nlohmann::json> {
              const auto& inferred = service.hooks().inferredPrevContent;
              if (!inferred)
                  return std::nullopt;
              return inferred(roomId, eventId);
          },
          .identities = &ViewerPeerIdentityStore::instance(),
          .localStore = signedInUsersStore(),
      })
{
    RoomServiceHooks& hooks = service.hooks();
    hooks.onAccountReset.push_back([this] { reset(); });
    hooks.cachedDecryptedBody = [this](const QString& eventId) { return cachedBody(eventId); };
}

} // namespace zv
